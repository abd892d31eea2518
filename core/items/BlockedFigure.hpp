#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/render/Mat3.hpp"

// What becomes of a figure whose move ended blocked: landing, stepping up, sliding, climbing, bumping or
// bouncing.
namespace tarnveil {

class Figure;
class World;

// The solid box the figure presses into most, else its area's anchor box.
struct ContactBox {
    std::int64_t index = 0;
    std::array<std::int64_t, 3> lo{};
    std::array<std::int64_t, 3> hi{};
};

// old: the position before the move; blocked: where it ended; lastGood: its last free position.
void resolveBlockedFigure(World& world, Figure& figure, const Vec3& old, const Vec3& blocked, const Vec3& lastGood);
std::optional<ContactBox> contactBox(World& world, Figure& figure);
// Whether the figure stands squarely enough before the ledge to climb it; squares its heading when it does.
bool canMantle(World& world, Figure& figure, const std::array<std::int64_t, 3>& boxLo,
               const std::array<std::int64_t, 3>& boxHi);
// Ends a fall and bounces the figure off what it hit.
void startFigureBounce(World& world, Figure& figure, const Vec3& old);
// Backs the figure out along the first axis set that frees it and reflects and damps its velocity there.
void bounceFigure(World& world, Figure& figure);

} // namespace tarnveil
