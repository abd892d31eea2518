/*
 * Turns a list of running tasks into the encoded kernel table of a save. Records start as copies
 * of slots from the game's start state, gathered by readShippedGamedat, and are then overwritten
 * field by field. buildTaskTable works in passes: it gives every task a slot, turns handles into
 * slot pairs and caller slots, writes the records, and last rebuilds the counts and lists that
 * depend on the finished slots. The slot plan has to come first, because a task may point at one
 * that stands later in the list. Script sources are scanned on the way, since a process stores its
 * nesting depth and takes its class from its block's opener.
 */
#include "core/save/TaskTable.hpp"

#include <algorithm>
#include <cstdio>

#include "core/data/GameText.hpp"
#include "core/save/Proc.hpp"
#include "core/save/SaveBytes.hpp"
#include "core/save/ScriptBlocks.hpp"

namespace tarnveil::SaveWrite {

namespace {

constexpr std::uint16_t kWait = 0x6677, kRamp = 0x2EA0, kMotion = 0x46F5, kMissile = 0x47A9, kProc = 0x3031,
                        kProcBracket = 0x307F;
// Slots 6 to 99 leave room for 94 objects, counting tasks, reserved wait slots and motion
// processes alike.
constexpr std::int64_t kFirstTaskSlot = 6, kLastSlot = 99;
constexpr std::uint16_t kListHead = 0x408;

[[noreturn]] void tooManyTasks() { throw FormatError("more tasks than kernel slots"); }

// Keeps the low 16 bits and writes the low byte first: 0x2007 goes out as 07 20.
void appendU16(Bytes& out, std::int64_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

std::string hexClass(std::uint16_t cls) {
    char text[8];
    std::snprintf(text, sizeof text, "%x", unsigned(cls));
    return text;
}

// A process template must be a clean one: no lists, no locals, at depth 1, its caller fields clear.
bool cleanProcess(const Slot& slot) {
    const std::optional<Proc> proc = slot.proc();
    if (!proc || !proc->l1.empty() || !proc->l2.empty()) return false;
    // These are the offsets buildTaskTable fills for a process: 112 holds the number of locals, 65
    // the depth.
    if (readU8(112, slot.a) != 0 || readU8(65, slot.a) != 1) return false;
    for (std::int64_t k = 117; k <= 126; ++k)
        if (readU8(k, slot.a) != 0) return false;
    return true;
}

struct Links {
    std::vector<std::uint16_t> l1;
    std::vector<std::uint16_t> l2;
};

// Builds both lists of slot s from the (from, to) pairs. The first list names the slots s points
// at; the second names those pointing at s, marked 0x4000, then again those s points at, marked
// 0x2000. With the single pair (6, 7), slot 6 gets {0x408, 7} and {0x408, 0x2007}, while slot 7
// gets an empty first list and {0x408, 0x4006}.
Links linksOf(std::int64_t s, const std::vector<std::pair<std::int64_t, std::int64_t>>& pairs) {
    Links links;
    links.l1.push_back(kListHead);
    links.l2.push_back(kListHead);
    for (const auto& [from, to] : pairs)
        if (from == s) links.l1.push_back(static_cast<std::uint16_t>(to));
    for (const auto& [from, to] : pairs)
        if (to == s) links.l2.push_back(static_cast<std::uint16_t>(from | 0x4000));
    for (const auto& [from, to] : pairs)
        if (from == s) links.l2.push_back(static_cast<std::uint16_t>(to | 0x2000));
    // A list holding just its head counts as empty, so the length and the flag in record A both
    // become 0.
    if (links.l1.size() == 1) links.l1.clear();
    if (links.l2.size() == 1) links.l2.clear();
    return links;
}

// The stored lengths include the head entry, so a single link gives 2. Bytes 32 and 33, between
// the two headers, keep what the template had.
void putListHeaders(Bytes& a, const Links& links) {
    putLE(a, 24, std::int64_t(links.l1.size()), 2);
    putLE(a, 26, 0, 2);
    putLE(a, 28, 0, 2);
    putLE(a, 30, links.l1.empty() ? 0 : 1, 2);
    putLE(a, 34, std::int64_t(links.l2.size()), 2);
    putLE(a, 36, 0, 2);
    putLE(a, 38, 0, 2);
    putLE(a, 40, links.l2.empty() ? 0 : 1, 2);
}

// Nothing in record B marks where one list ends and the next begins; the lengths from
// putListHeaders do that, so both functions must be given the same links.
Bytes taskRecordB(const Links& links, std::int64_t owner) {
    Bytes b;
    for (std::uint16_t v : links.l1) appendU16(b, v);
    for (std::uint16_t v : links.l2) appendU16(b, v);
    appendU16(b, owner);
    return b;
}

// A script's source and its block openers, read once per table.
struct ScriptSource {
    bool found = false;
    std::string text;
    std::vector<ScriptOpener> openers;
};

// A script that can't be resolved or read yields a source with found unset instead of an
// exception, and depthIn then answers with depth 1 and no bracket.
ScriptSource readSource(const GameFolder& game, const std::string& script) {
    ScriptSource source;
    if (!game.resolve("SCRIPT/" + script)) return source;
    try {
        source.text = decodeLatin1(game.read("SCRIPT/" + script));
    } catch (const std::exception&) {
        return source;
    }
    source.found = true;
    source.openers = scanBlockOpeners(source.text);
    return source;
}

// Counts the braces between the block's opener and the offset, skipping closed strings and //
// comments. In "{ a { b } c", counted from the first brace, an offset at b gives 2 and one at c
// gives 2 - 1 = 1. An unknown block gives the default, and the result never falls below 1.
BlockDepth depthIn(const ScriptSource& source, std::int64_t block, std::int64_t offset) {
    if (!source.found || block < 1 || block > std::int64_t(source.openers.size())) return {};
    const ScriptOpener& opener = source.openers[std::size_t(block - 1)];
    const std::string& text = source.text;
    const std::size_t end = std::size_t(std::clamp<std::int64_t>(offset, 0, std::int64_t(text.size())));
    // The loop counts only curly braces, so a block opened by "[" has to bring its own level
    // along.
    std::int64_t opens = opener.opener == '[' ? 1 : 0, closes = 0;
    std::size_t at = opener.start;
    while (at < end) {
        const char c = text[at];
        if (c == '"') {
            const std::size_t close = text.find('"', at + 1);
            // A string that is still open at the offset is not skipped: the quote passes as a
            // plain character and the braces after it count.
            if (close != std::string::npos && close < end) {
                at = close + 1;
                continue;
            }
        } else if (c == '/' && at + 1 < end && text[at + 1] == '/') {
            const std::size_t lineEnd = text.find('\n', at);
            at = lineEnd == std::string::npos ? end : std::min(lineEnd, end);
            continue;
        } else if (c == '{') {
            ++opens;
        } else if (c == '}') {
            ++closes;
        }
        ++at;
    }
    return {std::max<std::int64_t>(1, opens - closes), opener.opener == '['};
}

std::int64_t numberOf(const std::map<std::string, std::int64_t>& numbers, const std::string& name) {
    const auto it = numbers.find(name);
    return it == numbers.end() ? 0 : it->second;
}

// Counts go into 16-bit fields: 70000 is stored as 65535 instead of wrapping to 4464, and a
// negative count as 0.
std::int64_t clampCount(std::int64_t value) { return std::clamp<std::int64_t>(value, 0, 65535); }

} // namespace

// Walks the slots once with two different rules for repeated classes: the name pair is
// overwritten, so the last slot wins, while the template is kept from the first slot that
// qualifies. Slots below 6 give a name pair but no template, and a process that fails cleanProcess
// is passed over in favour of a later one.
ShippedGamedat readShippedGamedat(const SaveState& gamedat) {
    ShippedGamedat shipped;
    for (const Slot& slot : gamedat.script.slots) {
        const std::uint16_t cls = readU16LE(0, slot.a);
        if (slot.index >= 0 && slot.index < std::int64_t(gamedat.script.namePtrs.size()))
            shipped.namePtrs[cls] = gamedat.script.namePtrs[std::size_t(slot.index)];
        if (shipped.templates.count(cls) || slot.index < kFirstTaskSlot) continue;
        if (slot.kind() == SlotKind::proc && !cleanProcess(slot)) continue;
        shipped.templates.emplace(cls, slot);
    }
    return shipped;
}

ShippedGamedat readShippedGamedat(const GameFolder& game) {
    const auto folder = game.gamedat();
    if (!folder) throw FormatError("GAMEDAT not found next to " + game.url().string());
    return readShippedGamedat(SaveState::load(*folder));
}

// Reads and scans the script anew on each call; buildTaskTable goes through depthIn with its own
// map of sources instead.
BlockDepth blockDepth(const GameFolder& game, const std::string& script, std::int64_t block, std::int64_t offset) {
    return depthIn(readSource(game, script), block, offset);
}

namespace {

// The counter is picked by the low five bits of byte 8, so 0x23 counts under 3. It has to run
// after the last change to the slots.
void countClasses(ScriptDat& out) {
    out.classCounts.assign(32, 0);
    for (const Slot& slot : out.slots) ++out.classCounts[readU8(8, slot.a) & 31];
}

void setLiveTasks(ScriptDat& out) { putLE(out.kernel, 16, std::int64_t(out.slots.size()), 2); }

} // namespace

// The counts in the copy still describe the full template, so they are redone for the slots kept.
Bytes systemScriptDat(const ScriptDat& templ) {
    ScriptDat out = templ;
    out.slots.clear();
    for (const Slot& slot : templ.slots)
        if (slot.index < kFirstTaskSlot) out.slots.push_back(slot);
    countClasses(out);
    setLiveTasks(out);
    return out.encode();
}

TaskTable buildTaskTable(const ScriptDat& templ, const GameFolder& game, const std::vector<TaskState>& tasks,
                         const std::map<std::string, std::int64_t>& numbers,
                         const std::map<std::string, std::string>& motions, const ShippedGamedat* shipped) {
    // Declared outside the branch because shipped, and through it the template references, point
    // into it until the function ends.
    ShippedGamedat own;
    if (!shipped) {
        own = readShippedGamedat(game);
        shipped = &own;
    }
    const auto templateOf = [&](std::uint16_t cls) -> const Slot& {
        const auto it = shipped->templates.find(cls);
        if (it == shipped->templates.end())
            throw FormatError("the shipped GAMEDAT has no task of class 0x" + hexClass(cls));
        return it->second;
    };
    const auto namePtrOf = [&](std::uint16_t cls) {
        const auto it = shipped->namePtrs.find(cls);
        return it == shipped->namePtrs.end() ? std::pair<std::uint16_t, std::uint16_t>{} : it->second;
    };

    ScriptDat out = templ;
    out.slots.clear();
    for (const Slot& slot : templ.slots)
        if (slot.index < kFirstTaskSlot) out.slots.push_back(slot);
    // Later writes index namePtrs by slot number, so the table must have its full length first.
    if (out.namePtrs.size() < std::size_t(ScriptDat::nSlots)) out.namePtrs.resize(ScriptDat::nSlots);

    // Slot plan.
    std::vector<std::int64_t> taskSlot(tasks.size()), waitSlot(tasks.size(), 0);
    std::int64_t counter = kFirstTaskSlot;
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        if (counter > kLastSlot) tooManyTasks();
        taskSlot[i] = counter++;
        if (tasks[i].wait != 0) {
            if (counter > kLastSlot) tooManyTasks();
            waitSlot[i] = counter++;
        }
    }

    // New handles start above the greatest task handle, so tasks 3 and 9 make the first new one
    // 10. If two tasks share a handle, the first keeps it in the map, since emplace doesn't
    // replace.
    std::int64_t nextHandle = 1;
    std::map<std::int64_t, std::int64_t> slotOfHandle;
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        nextHandle = std::max(nextHandle, tasks[i].handle + 1);
        slotOfHandle.emplace(tasks[i].handle, taskSlot[i]);
    }
    // Only script processes get a wait object; the slot reserved for any other kind stays empty.
    const auto isProcess = [](const TaskState& t) { return !t.missile && !t.timed && !t.ramp; };
    // Each pair runs from the blocked task to what blocks it. Handles that belong to no task in
    // the list are dropped.
    std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        for (std::int64_t h : tasks[i].blockers)
            if (const auto it = slotOfHandle.find(h); it != slotOfHandle.end()) pairs.emplace_back(taskSlot[i], it->second);
        if (waitSlot[i] && isProcess(tasks[i])) pairs.emplace_back(taskSlot[i], waitSlot[i]);
    }
    // Maps a called task's slot to its caller's slot. When several tasks name the same callee, the
    // first in list order stays.
    std::map<std::int64_t, std::int64_t> callerOf;
    for (std::size_t i = 0; i < tasks.size(); ++i)
        for (std::int64_t h : tasks[i].calls)
            if (const auto it = slotOfHandle.find(h); it != slotOfHandle.end()) callerOf.emplace(it->second, taskSlot[i]);

    TaskTable table;
    std::map<std::string, ScriptSource> sources;
    // Files a finished record under its slot, along with the class's name pair and the handle.
    const auto place = [&](std::int64_t slot, std::uint16_t cls, Bytes a, Bytes b, std::int64_t handle) {
        out.namePtrs[std::size_t(slot)] = namePtrOf(cls);
        table.serials[slot] = handle;
        out.slots.push_back({slot, std::move(a), std::move(b), std::nullopt});
    };
    // Replaces the slot, handle and list headers that came along with the template.
    const auto common = [&](Bytes& a, std::int64_t slot, std::int64_t handle, const Links& links) {
        putLE(a, 2, slot, 2);
        putLE(a, 56, handle, 4);
        putListHeaders(a, links);
    };

    for (std::size_t i = 0; i < tasks.size(); ++i) {
        const TaskState& task = tasks[i];
        const std::int64_t slot = taskSlot[i];
        const Links links = linksOf(slot, pairs);
        // The order of the tests decides the kind: a missile comes before a timed wait, and a ramp
        // is reached only when neither is set.
        if (task.missile) {
            const Slot& motion = templateOf(kMotion);
            // copy_n does no bounds check of its own, so the 56 bytes it takes must be confirmed
            // first.
            checkRange(0, 56, motion.a);
            Bytes a(86, 0);
            std::copy_n(motion.a.begin(), 56, a.begin());
            putLE(a, 0, kMissile, 2);
            putLE(a, 6, 0x10C, 2);
            common(a, slot, task.handle, links);
            const std::int64_t owner = numberOf(numbers, GameText::upper(task.missile->owner.value_or("")));
            const std::int64_t item = numberOf(numbers, GameText::upper(task.missile->item));
            // An owner or item without a number is written as 0 in record B, and its flag at 68 or
            // 82 is then 0 as well.
            putLE(a, 60, 0, 4);
            putLE(a, 64, 0, 4);
            putLE(a, 68, owner ? 1 : 0, 4);
            putLE(a, 72, task.missile->range, 4);
            for (std::size_t k = 0; k < 3; ++k)
                putLE(a, 76 + 2 * std::int64_t(k), k < task.missile->spin.size() ? task.missile->spin[k] : 0, 2);
            putLE(a, 82, item ? 1 : 0, 4);
            Bytes b = taskRecordB(links, 0);
            appendU16(b, owner);
            appendU16(b, item);
            // A missile borrows the name pair of kMotion although its class is kMissile, so it
            // can't go through place, which looks the pair up by class.
            out.namePtrs[std::size_t(slot)] = namePtrOf(kMotion);
            table.serials[slot] = task.handle;
            out.slots.push_back({slot, std::move(a), std::move(b), std::nullopt});
        } else if (task.timed) {
            Bytes a = templateOf(kWait).a;
            common(a, slot, task.handle, links);
            putLE(a, 64, clampCount(*task.timed), 2);
            putLE(a, 66, clampCount(*task.timed), 2);
            putLE(a, 60, 0, 2);
            putLE(a, 62, 0, 2);
            place(slot, kWait, std::move(a), taskRecordB(links, 0), task.handle);
        } else if (!task.ramp) {
            const std::string script = GameText::upper(task.script);
            auto source = sources.find(script);
            // Tasks running the same script share one read and one scan; the key is the upper-case
            // name.
            if (source == sources.end()) source = sources.emplace(script, readSource(game, script)).first;
            const BlockDepth depth = depthIn(source->second, task.block, task.pc);
            const std::uint16_t cls = depth.bracket ? kProcBracket : kProc;
            Bytes a = templateOf(cls).a;
            common(a, slot, task.handle, links);
            // The count is stored in a single byte, hence the limit of 255. An explicit nlocals
            // takes precedence over the number of values given.
            const std::int64_t n = std::clamp<std::int64_t>(task.nlocals.value_or(std::int64_t(task.locals.size())), 0, 255);
            const std::int64_t caller = callerOf.count(slot) ? callerOf.at(slot) : 0;
            checkRange(14, 2, a);
            // Only the lowest bit is replaced, by the suspended state; the other 15 come from the
            // template.
            putLE(a, 14, (readU16LE(14, a) & ~1) | (task.suspended ? 1 : 0), 2);
            putLE(a, 60, 0, 4);
            putLE(a, 64, 255, 1);
            putLE(a, 65, depth.depth & 0xFF, 1);
            putLE(a, 66, task.figIndex, 2);
            putLE(a, 68, 0, 2);
            putLE(a, 70, task.cameras.empty() ? 0 : 1, 1);
            putLE(a, 71, 0, 4);
            putLE(a, 108, n ? 1 : 0, 4);
            putLE(a, 112, n, 1);
            putLE(a, 113, caller, 2);
            putLE(a, 115, 0, 2);
            // Clears bytes 117 to 3706, so that nothing of the template's own process stays in
            // that range.
            putBytes(a, 117, Bytes(3707 - 117, 0));
            Proc proc;
            proc.l1 = links.l1;
            proc.l2 = links.l2;
            proc.objA = proc.curObj = static_cast<std::uint16_t>(numberOf(numbers, task.cur));
            proc.waitSlot = static_cast<std::uint16_t>(caller);
            proc.block = static_cast<std::uint16_t>(task.block);
            // Cutting the name to 12 before padding it to 13 leaves room for a closing zero.
            proc.scriptRaw = zeroPadded(latin1Bytes(script.substr(0, 12)), 13);
            proc.fileIdx = 1000;
            proc.pc = static_cast<std::uint32_t>(task.pc);
            proc.pc0 = static_cast<std::uint32_t>(task.pc0);
            // Brings the list to exactly n entries: with nlocals 4 and two values, two zeros
            // follow; values past n are left out.
            for (std::int64_t k = 0; k < n; ++k)
                proc.locals.push_back(k < std::int64_t(task.locals.size()) ? static_cast<std::uint32_t>(task.locals[std::size_t(k)]) : 0);
            for (const std::string& camera : task.cameras)
                if (const auto it = numbers.find(camera); it != numbers.end())
                    proc.objs.push_back(static_cast<std::uint16_t>(it->second));
            place(slot, cls, std::move(a), proc.encode(), task.handle);

            if (task.wait != 0) {
                const std::int64_t wslot = waitSlot[i];
                const Links wlinks = linksOf(wslot, pairs);
                // The wait object is no task of the list, so it takes a fresh handle. Its owner
                // field names the process's slot, and the pair made earlier links the two.
                const std::int64_t handle = nextHandle++;
                Bytes w = templateOf(kWait).a;
                common(w, wslot, handle, wlinks);
                putLE(w, 64, clampCount(task.wait), 2);
                putLE(w, 66, clampCount(task.wait), 2);
                putLE(w, 60, 0, 2);
                putLE(w, 62, 1, 2);
                place(wslot, kWait, std::move(w), taskRecordB(wlinks, slot), handle);
            }
        } else {
            // A ramp is written with empty lists, so its record B is just the two-byte owner, 0.
            const Links none;
            Bytes a = templateOf(kRamp).a;
            common(a, slot, task.handle, none);
            putLE(a, 69, task.ramp->cur, 4);
            putLE(a, 73, task.ramp->step, 2);
            putLE(a, 75, task.ramp->end, 2);
            putLE(a, 77, task.ramp->start, 2);
            putLE(a, 79, task.ramp->period, 2);
            putLE(a, 81, task.ramp->left, 2);
            Bytes b;
            appendU16(b, 0);
            place(slot, kRamp, std::move(a), std::move(b), task.handle);
        }
    }

    // Motion processes continue the slot and handle counters after the tasks, in the map's order
    // by figure name. A figure without a number is skipped before it uses up a slot.
    for (const auto& [figure, motion] : motions) {
        const auto number = numbers.find(figure);
        if (number == numbers.end()) continue;
        if (counter > kLastSlot) tooManyTasks();
        const std::int64_t slot = counter++;
        const std::int64_t handle = nextHandle++;
        Bytes a = templateOf(kMotion).a;
        common(a, slot, handle, Links{});
        // At most 24 bytes of name padded to 25 fill 50 to 74, ending just before the byte set
        // next.
        putBytes(a, 50, zeroPadded(latin1Bytes(GameText::lower(motion).substr(0, 24)), 25));
        putLE(a, 75, 1, 1);
        putLE(a, 76, 0, 1);
        Bytes b;
        appendU16(b, number->second);
        place(slot, kMotion, std::move(a), std::move(b), handle);
        table.motionSlots[figure] = slot;
    }

    // The active list is taken from the slots in order, so they are sorted before it is built.
    std::sort(out.slots.begin(), out.slots.end(), [](const Slot& x, const Slot& y) { return x.index < y.index; });
    setLiveTasks(out);
    out.activeList.clear();
    for (const Slot& slot : out.slots) out.activeList.push_back(readU16LE(4, slot.a));
    // The bitmap is cleared and redone from the active list, one bit per value: 13 sets bit 5 of
    // byte 1. Equal values set the same bit, and values past its end are ignored.
    std::fill(out.bitmap.begin(), out.bitmap.end(), 0);
    for (std::uint16_t v : out.activeList)
        if (std::size_t(v / 8) < out.bitmap.size()) out.bitmap[v / 8] |= std::uint8_t(1u << (v % 8));
    countClasses(out);
    table.scriptDat = out.encode();
    table.nextHandle = nextHandle;
    return table;
}

} // namespace tarnveil::SaveWrite
