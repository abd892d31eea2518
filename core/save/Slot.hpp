#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/data/Bytes.hpp"
#include "core/save/Proc.hpp"

namespace tarnveil {

enum class SlotKind { handler, task, proc, unknown };

std::string rawValue(SlotKind kind);
std::optional<SlotKind> slotKindFromRawValue(const std::string& text);

// One used slot of "SCRIPT.DAT": a task-kernel object (record A) and its data (record B).
struct Slot {
    struct Task {
        std::vector<std::uint16_t> l1;
        std::vector<std::uint16_t> l2;
        std::uint16_t owner = 0;

        bool operator==(const Task&) const = default;
    };

    std::int64_t index = 0; // 0 to 99
    Bytes a;
    Bytes b;
    std::optional<std::string> className; // from the game's executable, when it was at hand

    // Fields of record A; 0 when the record is too short to hold them.
    std::uint16_t vtable() const;
    std::uint16_t group() const;
    std::uint16_t type() const;
    std::uint32_t serial() const;

    SlotKind kind() const;
    std::string note() const;

    // The lists and the owner that start record B of a task.
    Task task() const;
    // Record B decoded, for a script process; none for any other kind, without reading B.
    std::optional<Proc> proc() const;

    bool operator==(const Slot&) const = default;
};

} // namespace tarnveil
