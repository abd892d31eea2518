#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/data/Bytes.hpp"
#include "core/save/ClassNames.hpp"
#include "core/save/SaveFlex.hpp"
#include "core/save/Slot.hpp"

namespace tarnveil {

// "SCRIPT.DAT": the game's task kernel, its 100 object slots and its bookkeeping, in a container
// of 210 entries with bare index records.
struct ScriptDat {
    static constexpr int nSlots = 100;
    static constexpr int entryCount = 10 + 2 * nSlots;

    SaveFlex flex; // its header is written back; its entries are rebuilt from the fields
    std::string ident;
    Bytes kernel;
    std::vector<std::uint16_t> activeList;
    std::vector<std::uint16_t> sizes; // length of each slot's record A
    Bytes bitmap;
    Bytes idFlags;
    std::vector<std::uint16_t> classCounts;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> namePtrs;
    std::vector<Slot> slots; // used slots in slot order

    static ScriptDat parse(ByteView bytes, const ClassNames* classNames = nullptr);
    static ScriptDat fromFlex(SaveFlex flex, const ClassNames* classNames = nullptr);

    Bytes encode() const;

    const Slot* slot(std::int64_t j) const;
    Slot* slot(std::int64_t j);
    // "slot_count", "live_tasks", "scan_cursor", "pit_divisor", "tick_accum", "active_list_count".
    std::map<std::string, std::int64_t> kernelFields() const;
    // "Defines=<hex> Id=<text>" of the ident.
    std::optional<std::pair<std::int64_t, std::string>> defines() const;

    bool operator==(const ScriptDat&) const = default;
};

} // namespace tarnveil
