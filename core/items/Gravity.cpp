/*
 * Runs falling, standing and landing for a figure. stepGravity compares the floor with the hull,
 * starts a fall or keeps the figure on the ground, and then hands over to moveFigure. A fall
 * suspends the figure's script process and adds a hold, and landFigure must undo both through
 * endFall. Landing also finds a free place nearby and picks a motion from the speed of impact.
 */
#include "core/items/Gravity.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "core/data/GameText.hpp"
#include "core/figures/Figure.hpp"
#include "core/items/FigureHull.hpp"
#include "core/items/FigureStepping.hpp"
#include "core/items/Physics.hpp"
#include "core/script/ScriptMath.hpp"
#include "core/script/ScriptProcess.hpp"
#include "core/world/IntegerGeometry.hpp"
#include "core/world/LevelChange.hpp"
#include "core/world/World.hpp"
#include "core/world/WorldAssets.hpp"

namespace tarnveil {

namespace {

constexpr std::int64_t kHighestLanding = 4096;
constexpr int kSettleTries = 40;
constexpr double kSettleStep = 256;

// Undoes what stepGravity did when the fall began: one hold is released, not below 0, and a
// process that is still running resumes.
void endFall(Figure& figure) {
    figure.falling = false;
    figure.hold = std::max<std::int64_t>(figure.hold - 1, 0);
    if (figure.aiProc && !figure.aiProc->done) figure.aiProc->suspended = false;
}

// Downward speed is negative: -319 is soft, -320 to -639 medium, and -640 or lower hard.
const char* landingMotion(std::int64_t vz) {
    if (vz >= -319) return "LAND_SOFT";
    if (vz >= -639) return "LAND_MEDIUM";
    return "LAND_HARD";
}

} // namespace

void stepGravity(World& world, Figure& figure) {
    // Without a position or frames the figure does not move at all this tick; without gravity it
    // still reaches moveFigure below.
    if (!figure.pos || !figure.frames || figure.frames->empty()) return;
    if (figure.gravity && !figure.rises) {
        const Vec3 pos = *figure.pos;
        const Hull h = hull(world, figure, pos);
        std::vector<PhysArea> scratch;
        if (const PhysArea* area = locateArea(world, pos, figure, scratch)) {
            const std::int64_t floor = floorUnder(world, area->anchor, &area->members, h.lo, h.hi);
            // The threshold lies about half the hull's height below the soles: height 400 with
            // soles at 0 gives -200. A smaller drop is stepped down without falling.
            const std::int64_t threshold =
                ScriptMath::sub(h.lo[2], 2 * floorDiv(ScriptMath::sub(h.hi[2], h.lo[2]), 4));
            if (floor < threshold) {
                if (figure.vz == 0 && !figure.falling) {
                    figure.falling = true;
                    figure.hold += 1;
                    if (figure.aiProc && !figure.aiProc->done) figure.aiProc->suspended = true;
                }
            } else if (figure.vz == 0 && !figure.falling && !figure.invulnerable) {
                checkTeeter(world, figure, h.lo, h.hi, threshold, area->anchor, &area->members);
            }
            // Comes before the test of vz below, so a figure that has just begun to fall already
            // has speed and is not pulled down to the distant floor.
            if (figure.falling && figure.vz >= kTopFallSpeed) figure.vz -= kGravity;
            if (figure.vz == 0 && !figure.noCollide && figure.pos)
                (*figure.pos)[2] = static_cast<double>(ScriptMath::add(floor, footOffset(figure)));
        }
    }
    moveFigure(world, figure);
}

// Tests the floor half a hull width ahead, behind, left and right of the centre, and plays a
// motion for the first side that drops below the threshold.
void checkTeeter(World& world, Figure& figure, const std::array<std::int64_t, 3>& lo,
                 const std::array<std::int64_t, 3>& hi, std::int64_t threshold, std::int64_t anchor,
                 const std::vector<std::int64_t>* members) {
    const std::int64_t cx = floorDiv(ScriptMath::add(lo[0], hi[0]), 2);
    const std::int64_t cy = floorDiv(ScriptMath::add(lo[1], hi[1]), 2);
    const std::int64_t r = floorDiv(ScriptMath::sub(hi[0], lo[0]), 2);
    const double h = figure.heading * std::numbers::pi / 180.0;
    const std::int64_t a = truncateToInt64(static_cast<double>(r) * std::sin(h));
    const std::int64_t b = truncateToInt64(static_cast<double>(r) * std::cos(h));
    const std::int64_t c = truncateToInt64(-static_cast<double>(r) * std::sin(h));
    // At heading 0 and r 204, forward is (cx, cy - 204) and left is (cx + 204, cy). The order
    // decides which motion wins at a corner.
    const struct {
        const char* motion;
        std::int64_t x, y;
    } probes[] = {
        {"WHOAH_FORWARD", ScriptMath::sub(cx, a), ScriptMath::sub(cy, b)},
        {"WHOAH_BACKWARD", ScriptMath::add(cx, a), ScriptMath::add(cy, b)},
        {"WHOAH_LEFT", ScriptMath::add(cx, b), ScriptMath::add(cy, c)},
        {"WHOAH_RIGHT", ScriptMath::sub(cx, b), ScriptMath::sub(cy, c)},
    };
    std::array<PlanXY, 4> points{};
    for (std::size_t i = 0; i < points.size(); ++i) points[i] = PlanXY{probes[i].x, probes[i].y};
    std::array<std::int64_t, 4> floors{};
    floorsUnderPoints(world, points, lo[2], hi[2], anchor, members, floors);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::int64_t f = floors[i];
        if (f <= kNoFloor || f >= threshold) continue; // a hole with nothing under it is no edge
        // The flag keeps the motion from restarting each tick at the same edge; it clears once no
        // side has a drop.
        if (!figure.teeter) {
            figure.teeter = true;
            figure.setMotion(probes[i].motion, false, false, false, false);
        }
        return;
    }
    figure.teeter = false;
}

void landFigure(World& world, Figure& figure, const Vec3& old, const Vec3& lastGood, std::int64_t bottom) {
    if (!figure.falling) {
        setFigurePosition(world, figure, lastGood, true);
        return;
    }
    // Saved now because setFigurePosition zeroes the velocity before the landing motion is chosen.
    const std::int64_t speed = figure.vz;
    // The player first tries the old x and y at the current height. If that place is free, only
    // the sideways speed is lost and the fall goes on.
    if (world.player().get() == &figure && figure.pos) {
        (*figure.pos)[0] = old[0];
        (*figure.pos)[1] = old[1];
        // areaOf runs before floorProbe so that the probe uses the area of the shifted position.
        const auto members = membersOrAll(world, areaOf(world, *figure.pos, figure));
        const FloorProbe probe = floorProbe(world, figure);
        if (freeVolume(world, members, probe.lo, probe.hi) <= 0) {
            figure.vx = figure.vy = 0;
            return;
        }
    }
    const std::int64_t floor = floorProbe(world, figure).floor;
    endFall(figure);
    Vec3 p = figure.pos ? *figure.pos : old;
    // With bottom 0, a floor at 100 lifts the figure by 100, while one at 5000 is too high to land
    // on and sends it back to its old place.
    if (ScriptMath::add(bottom, kHighestLanding) < floor) {
        p = old;
    } else {
        p[2] += static_cast<double>(ScriptMath::sub(floor, bottom));
    }
    setFigurePosition(world, figure, p, false);
    const auto all = membersOrAll(world, std::nullopt);
    bool settled = false;
    // Tests first and moves after, alternating along +x and -y with growing distance: 256 along
    // -y, then 512 along +x, then 768 along -y. A place counts only if the figure kept p's height
    // there, so it does not settle on another level.
    for (int i = 0; i < kSettleTries; ++i) {
        const FloorProbe probe = floorProbe(world, figure);
        if (freeVolume(world, all, probe.lo, probe.hi) <= 0 && (*figure.pos)[2] == p[2]) {
            settled = true;
            break;
        }
        const Vec3 next = i % 2 == 0 ? Vec3{p[0] + kSettleStep * i, p[1], p[2]} : Vec3{p[0], p[1] - kSettleStep * i, p[2]};
        setFigurePosition(world, figure, next, false);
    }
    // With no free place found, it returns to the landing point.
    if (!settled) setFigurePosition(world, figure, p, false);
    setFigurePosition(world, figure, *figure.pos, true);
    startFigureAction(world, figure, landingMotion(speed), false);
}

void startFigureAction(World& world, Figure& figure, const std::string& name, bool loop) {
    // A level block named after the type and the motion, such as the type followed by _LAND_SOFT,
    // takes precedence over the plain motion.
    if (spawnLevelBlock(world, figure, GameText::upper(figure.type) + "_" + name, nullptr)) return;
    // A figure without that motion keeps its current one and its manual control.
    if (!figure.assets || figure.assets->assets.motion(name) == nullptr) return;
    figure.manualControl = false;
    figure.setMotion(name, loop, false, true, false);
}

} // namespace tarnveil
