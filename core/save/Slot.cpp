/*
 * Interprets a slot's two raw records on demand; nothing is cached, so a change to a or b shows at
 * the next call. The first word of record A decides the rest: the class table maps it to a kind
 * and a note, and proc decodes record B only when that kind is proc. Kinds also convert to and
 * from text names.
 */
#include "core/save/Slot.hpp"

#include <array>
#include <cstdio>
#include <string_view>

#include "core/save/SaveBytes.hpp"

namespace tarnveil {

namespace {

struct KnownClass {
    std::uint16_t vtable;
    SlotKind kind;
    std::string_view note;
};

// Fixed at compile time: nothing to initialise, nothing shared to guard.
constexpr std::array<KnownClass, 12> kClasses{{
    {0x9AA6, SlotKind::handler, "StdIntHandler (FUN_1240_099f, 72 bytes)"},
    {0x9A46, SlotKind::handler, "BiosTimer (64 bytes)"},
    {0x8373, SlotKind::handler, "device handler (56 bytes)"},
    {0x8347, SlotKind::handler, "device handler (56 bytes)"},
    {0x1A3A, SlotKind::handler, "device handler (56 bytes)"},
    {0x7381, SlotKind::handler, "Music handler (56 bytes)"},
    {0x6677, SlotKind::task, "Wait task (68 bytes, type 0x102); owner = awaited task"},
    {0x2EA0, SlotKind::task, "task type 0x10e (85 bytes)"},
    {0x46F5, SlotKind::task, "task type 0x108 (77 bytes)"},
    {0x47A9, SlotKind::task,
     "missile task (86 bytes, type 0x10c, FUN_10e0_0440); B = lists, owner, the owner figure and missile item ids"},
    {0x3031, SlotKind::proc, "script process (3746 bytes, type 0x10a, FUN_10c0_0840)"},
    {0x307F, SlotKind::proc, "script process subclass (3754 bytes, type 0x10a)"},
}};

// Null means the class is not in the table; kind and note then fall back to their unknown answers.
const KnownClass* known(std::uint16_t vtable) {
    for (const KnownClass& c : kClasses)
        if (c.vtable == vtable) return &c;
    return nullptr;
}


} // namespace

std::string rawValue(SlotKind kind) {
    switch (kind) {
    case SlotKind::handler: return "handler";
    case SlotKind::task: return "task";
    case SlotKind::proc: return "proc";
    case SlotKind::unknown: return "unknown";
    }
    // Reached only by a value outside the enumerators.
    return "unknown";
}

// Compares against rawValue, so both directions share one set of names. The match is exact, letter
// case included, and a new kind must be added to this list as well.
std::optional<SlotKind> slotKindFromRawValue(const std::string& text) {
    for (SlotKind kind : {SlotKind::handler, SlotKind::task, SlotKind::proc, SlotKind::unknown})
        if (rawValue(kind) == text) return kind;
    return std::nullopt;
}

std::uint16_t Slot::vtable() const { return static_cast<std::uint16_t>(readLEOrZero(a, 0, 2)); }
std::uint16_t Slot::group() const { return static_cast<std::uint16_t>(readLEOrZero(a, 4, 2)); }
std::uint16_t Slot::type() const { return static_cast<std::uint16_t>(readLEOrZero(a, 6, 2)); }
// A record A of 56 bytes ends just before this field, so its serial is 0.
std::uint32_t Slot::serial() const { return static_cast<std::uint32_t>(readLEOrZero(a, 56, 4)); }

SlotKind Slot::kind() const {
    const KnownClass* c = known(vtable());
    return c ? c->kind : SlotKind::unknown;
}

std::string Slot::note() const {
    if (const KnownClass* c = known(vtable())) return std::string(c->note);
    char text[32];
    std::snprintf(text, sizeof text, "unknown class 0x%x", unsigned(vtable()));
    return text;
}

// Record A holds the two list lengths, and record B holds the lists one after the other with the
// owner behind them. With lengths 2 and 1, l1 is read at 0 and 2, l2 at 4 and the owner at 6. The
// kind is not checked here, so the caller must know that the slot is a task.
Slot::Task Slot::task() const {
    const std::uint16_t m = readU16LE(24, a);
    const std::uint16_t n = readU16LE(34, a);
    Task t;
    std::int64_t at = 0;
    for (int i = 0; i < m; ++i, at += 2) t.l1.push_back(readU16LE(at, b));
    for (int i = 0; i < n; ++i, at += 2) t.l2.push_back(readU16LE(at, b));
    t.owner = readU16LE(at, b);
    return t;
}

std::optional<Proc> Slot::proc() const {
    if (kind() != SlotKind::proc) return std::nullopt;
    return Proc::parse(a, b);
}

} // namespace tarnveil
