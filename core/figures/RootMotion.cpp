/*
 * Turns the positions stored in motion frames into ground movement and steers walking figures
 * towards their target. startRootMotion handles the offset of a motion's first frame, and
 * frameChangeRootMotion the step between two frames; both rotate it by the heading and add it to
 * rootDelta, with rootMoved as the signal. Once the figure is within the target's radius, arriving
 * is set and steering stops.
 */
#include "core/figures/RootMotion.hpp"

#include <cmath>
#include <numbers>

#include "core/figures/Figure.hpp"
#include "core/figures/FigureMotion.hpp"
#include "core/items/FigureHull.hpp"
#include "core/script/ScriptProcess.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

namespace {

// a / b rounded down, b > 0, without overflow for any 64-bit a.
std::int64_t floorDivPositive(__int128 a, __int128 b) {
    __int128 q = a / b;
    // Division truncates towards zero, so a negative result with a remainder is one too high: -7 /
    // 2 gives -3 and is lowered to -4.
    if (a % b != 0 && a < 0) --q;
    return static_cast<std::int64_t>(q);
}

// Ticks frame i lasts at the given duration: at least 1 and bounded, so no duration can spin the split.
std::int64_t frameTicks(std::int64_t i, std::int64_t duration) {
    const __int128 d = duration;
    // Taking the difference of two running totals keeps rounding from piling up: at duration 1000
    // the totals are 1, 3 and 5, so frames 0, 1 and 2 last 1, 2 and 2 ticks.
    const __int128 ticks = __int128{floorDivPositive((i + 1) * d, 512)} - floorDivPositive(i * d, 512);
    if (ticks < 1) return 1;
    return ticks > kMaxRootMotionTicks ? kMaxRootMotionTicks : static_cast<std::int64_t>(ticks);
}

bool walks(const World& world, const Figure& figure) {
    if (figure.go) return true;
    if (figure.aiProc && !figure.aiProc->done && figure.pos) return true;
    return figure.manualControl && figure.motion && inMotionSet(locomotionMotions, *figure.motion) &&
           world.player().get() == &figure;
}

void addRoot(Figure& figure, std::pair<double, double> delta) {
    figure.rootDelta.first += delta.first;
    figure.rootDelta.second += delta.second;
    figure.rootMoved = true;
}

} // namespace

std::pair<double, double> rotatedRootDelta(const World& world, const Figure& figure, std::int64_t dx, std::int64_t dy,
                                           std::int64_t ticks) {
    if (ticks <= 0) return {0, 0};
    const IMat3 m = headingMatrix(world, figure);
    double x = 0;
    double y = 0;
    // The step is split into whole parts that add up exactly: 10 over 3 ticks gives 3, 3 and 4.
    // Each part is rotated and rounded down by itself, so the sum can differ from one rotation:
    // with a factor of 181 the parts give 2 + 2 + 2 = 6, while 10 at once would give 7.
    for (std::int64_t k = 0; k < ticks; ++k) {
        const std::int64_t ax =
            floorDivPositive(__int128{dx} * (k + 1), ticks) - floorDivPositive(__int128{dx} * k, ticks);
        const std::int64_t ay =
            floorDivPositive(__int128{dy} * (k + 1), ticks) - floorDivPositive(__int128{dy} * k, ticks);
        x += static_cast<double>((__int128{m[0][0]} * ax + __int128{m[1][0]} * ay) >> 8);
        y += static_cast<double>((__int128{m[0][1]} * ax + __int128{m[1][1]} * ay) >> 8);
    }
    return {x, y};
}

void startRootMotion(World& world, Figure& figure) {
    // Cleared before the checks, so a start that adds no movement is not tried again.
    figure.rootStart = false;
    if (figure.frozen || figure.arriving || !figure.frames || figure.frames->empty()) return;
    const IVec3& first = figure.frames->front().pos;
    if (first[0] == 0 && first[1] == 0) return;
    addRoot(figure, rotatedRootDelta(world, figure, first[0], first[1], 1));
}

void frameChangeRootMotion(World& world, Figure& figure, std::int64_t i, std::int64_t j) {
    if (!figure.frames || figure.frames->empty()) return;
    const auto& frames = *figure.frames;
    const auto last = static_cast<std::int64_t>(frames.size()) - 1;
    if (i < 0 || i > last || j < 0 || j > last) return;
    const IVec3& from = frames[static_cast<std::size_t>(i)].pos;
    const IVec3& to = frames[static_cast<std::size_t>(j)].pos;
    const std::int64_t ticks = frameTicks(i, motionDuration(world, figure));

    if (figure.pos && walks(world, figure)) {
        // On a wrap to frame 0 the old position belongs to the finished cycle, so the step is
        // measured from zero instead of jumping back.
        const std::int64_t px = j == 0 ? 0 : from[0];
        const std::int64_t py = j == 0 ? 0 : from[1];
        if (figure.go) {
            // Movement gathered in rootDelta but not yet in pos counts towards the distance.
            const double ax = (*figure.pos)[0] + figure.rootDelta.first - figure.go->target.first;
            const double ay = (*figure.pos)[1] + figure.rootDelta.second - figure.go->target.second;
            if (static_cast<double>(figure.go->radius) > std::hypot(ax, ay)) {
                figure.arriving = true;
                figure.rootMoved = true;
                return;
            }
        }
        addRoot(figure, rotatedRootDelta(world, figure, std::int64_t{to[0]} - px, std::int64_t{to[1]} - py, ticks));
        return;
    }
    // Figures that do not walk skip the wrap to frame 0 unless they are turning.
    if (j != 0) {
        addRoot(figure, rotatedRootDelta(world, figure, std::int64_t{to[0]} - from[0], std::int64_t{to[1]} - from[1],
                                         ticks));
    } else if (figure.turning()) {
        addRoot(figure, rotatedRootDelta(world, figure, to[0], to[1], ticks));
    }
}

std::int64_t Figure::frameRootZ() const {
    // While the start is pending, the height already applied is kept instead of the new frame's.
    if (rootStart) return appliedRootZ;
    const MotionFrame* shown = frameOnShow();
    return shown ? shown->pos[2] : 0;
}

void Figure::steerToGo() {
    if (!go || arriving || !pos || !motion) return;
    if (*motion != "WALK" && *motion != "RUN" && *motion != "ATK_M8") return;
    const double dx = go->target.first - (*pos)[0];
    const double dy = go->target.second - (*pos)[1];
    if (dx == 0 && dy == 0) return;
    const double t = std::atan2(-dx, -dy) * 180.0 / std::numbers::pi;
    // Brings the difference into -180 up to 180 so the figure turns the short way: from heading
    // 350 to 10 the steps give -160, 200, then 20, so it turns by +10.
    double d = std::fmod(t - heading + 180.0, 360.0);
    if (d < 0) d += 360.0;
    d -= 180.0;
    if (d == 0) return;
    // Differences under 11 snap to the exact bearing, which keeps the 10-degree steps from
    // swinging around it.
    if (std::fabs(d) < 11) {
        heading = t;
    } else {
        heading += d > 0 ? 10 : -10;
    }
}

} // namespace tarnveil
