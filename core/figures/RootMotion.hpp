#pragma once

#include <cstdint>
#include <utility>

namespace tarnveil {

class Figure;
class World;

// Frame changes split their offset over at most this many ticks, whatever the frame duration.
inline constexpr std::int64_t kMaxRootMotionTicks = 65536;

// In the first tick of a new motion: adds the first frame's root offset, turned by the heading, to rootDelta.
void startRootMotion(World& world, Figure& figure);

// The root motion of a change from frame i to frame j (0 after a wrap), gathered in rootDelta; a GO walk whose
// target lies within its radius sets arriving instead. Part of advanceFrame.
void frameChangeRootMotion(World& world, Figure& figure, std::int64_t i, std::int64_t j);

// A ground offset split into `ticks` integer shares that add up to it, each turned by the heading and
// truncated on its own, summed in world axes; (0, 0) for no ticks.
std::pair<double, double> rotatedRootDelta(const World& world, const Figure& figure, std::int64_t dx, std::int64_t dy,
                                           std::int64_t ticks);

} // namespace tarnveil
