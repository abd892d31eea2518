#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tarnveil {

// A PHYS volume at run time: state 0 open space, 1 solid, other values neither. Its index is the index of
// its level record.
struct PhysBox {
    std::string name;
    std::int64_t state = 0;
    std::array<std::int64_t, 3> lo{};
    std::array<std::int64_t, 3> hi{};

    bool operator==(const PhysBox&) const = default;
};

// The boxes near one open box (the anchor, itself a member), ascending.
struct PhysArea {
    std::int64_t anchor = 0;
    std::vector<std::int64_t> members;

    bool operator==(const PhysArea&) const = default;
};

} // namespace tarnveil
