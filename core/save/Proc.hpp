#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/data/Bytes.hpp"
#include "core/data/GameFolder.hpp"

namespace tarnveil {

// Record B of a kernel slot that holds a script process, field by field in stored order.
struct Proc {
    std::vector<std::uint16_t> l1; // length: 16 bits at 24 of record A
    std::vector<std::uint16_t> l2; // length: 16 bits at 34 of record A
    std::uint16_t owner = 0;
    std::uint16_t objA = 0;
    std::uint16_t objB = 0;
    std::uint16_t curObj = 0;
    std::uint16_t waitSlot = 0;
    std::uint16_t block = 0; // 1-based block number in the script file
    Bytes scriptRaw;         // 13 bytes, NUL-padded
    std::uint16_t label2 = 0;
    std::uint16_t fileIdx = 0;
    std::uint32_t pc = 0;
    std::uint32_t pc0 = 0;
    std::vector<std::uint32_t> locals; // count: byte 112 of record A
    std::vector<std::uint16_t> objs;

    static Proc parse(ByteView a, ByteView b);
    // Record B; the counts in record A are the caller's to keep in step.
    Bytes encode() const;

    std::string script() const;
    std::optional<std::string> blockName(const GameFolder& game) const;

    bool operator==(const Proc&) const = default;
};

} // namespace tarnveil
