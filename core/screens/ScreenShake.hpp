#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarnveil {

class World;

// RUMBLE n (1…127 a jitter of that amplitude), RUMBLE MOVE x y xp yp (a fixed displacement), RUMBLE or
// RUMBLE 0 (still and recentred), with the statement's words and numbers.
void rumble(World& world, const std::vector<std::string>& strings, const std::vector<std::int64_t>& ints);
// One step of the jitter: a spring pull toward rest and a random kick of one pixel on each axis.
void stepRumble(World& world);

} // namespace tarnveil
