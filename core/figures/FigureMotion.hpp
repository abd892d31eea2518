#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <utility>

#include "core/figures/Figure.hpp"
#include "core/render/Mat3.hpp"

namespace tarnveil {

class World;

// Motion names the motion controller, player control and the movement code share.
inline constexpr std::array<std::string_view, 5> forwardBackMotions{"WALK", "WALK_BACK", "RUN", "ATK_M8", "ATK_M2"};
inline constexpr std::array<std::string_view, 10> recoveryMotions{
    "LAND_HARD",   "LAND_MEDIUM", "LAND_SOFT",   "WHOAH_FORWARD", "WHOAH_BACKWARD",
    "WHOAH_LEFT",  "WHOAH_RIGHT", "MANTLE_3",    "MANTLE_6",      "MANTLE_9"};
inline constexpr std::array<std::string_view, 4> turnMotions{"TURN_RIGHT", "TURN_LEFT", "TURN_RIGHT_FAST",
                                                             "TURN_LEFT_FAST"};
inline constexpr std::array<std::string_view, 13> locomotionMotions{
    "WALK",   "RUN",    "WALK_BACK", "SIDESTEP_LEFT", "SIDESTEP_RIGHT", "ATK_M1", "ATK_M2",
    "ATK_M3", "ATK_M4", "ATK_M6",    "ATK_M7",        "ATK_M8",         "ATK_M9"};
// DOS scan code of a turning key and its direction (-1 left, +1 right).
inline constexpr std::array<std::pair<std::int64_t, int>, 4> turnKeyDirections{
    {{75, -1}, {71, -1}, {77, +1}, {73, +1}}};
// The collision box of a figure whose type has no extents.
inline constexpr Vec3 defaultFigureExtents{10.0, 10.0, 10.0};

inline bool inMotionSet(std::span<const std::string_view> set, std::string_view name) {
    return std::find(set.begin(), set.end(), name) != set.end();
}

// The length of one frame of the figure's current motion in frame-clock units (512 a tick), from its speed,
// the difficulty and, for the player's figure, how often the same combo attack was repeated; cached for the
// motion. May be below 1 (a wrapped combo term, a large difficulty): a clock must not count frames on it.
std::int64_t motionDuration(World& world, Figure& figure);

// Moves the figure one frame on: wraps a looping motion (or a walking one under a GO task), finishes a
// one-shot on its last frame, and gathers the root motion of the frame change.
void advanceFrame(World& world, Figure& figure);

// What a script process waiting for a GO walk asks: true once the figure is gone or walks another task.
std::function<bool()> goWaitPredicate(const std::shared_ptr<Figure>& figure, std::shared_ptr<Go> go);
// What a process waiting for a motion asks: true once the figure is gone, the motion finished, or it was
// replaced or stopped; false while it waits for a GO walk to arrive.
std::function<bool()> motionWaitPredicate(const std::shared_ptr<Figure>& figure, std::shared_ptr<MotionToken> token);

} // namespace tarnveil
