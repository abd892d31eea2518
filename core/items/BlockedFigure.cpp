/*
 * Settles what happens to a figure whose move ran into something. resolveBlockedFigure tries the
 * outcomes in a fixed order: landing, stepping up, stopping a rising figure, then sliding along
 * one axis or going back, after which it may start a climb and looks up a bump sound. contactBox
 * names the box that was hit, and canMantle decides whether it can be climbed. startFigureBounce
 * is a separate entry that records the last movement in step, which bounceFigure then undoes along
 * some axes to find a free place. Both paths work directly on the figure's position and velocity.
 */
#include "core/items/BlockedFigure.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/audio/SoundEffects.hpp"
#include "core/data/Bytes.hpp"
#include "core/figures/Figure.hpp"
#include "core/items/FigureHull.hpp"
#include "core/items/FigureStepping.hpp"
#include "core/items/Gravity.hpp"
#include "core/items/Physics.hpp"
#include "core/script/ScriptProcess.hpp"
#include "core/world/IntegerGeometry.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

namespace {

// The farthest a box's top may lie from the floor, above or below, for canMantle.
constexpr std::int64_t kClimbReach = 4096;
// Taken off both sides of a box, so the figure must stand clear of its corners.
constexpr std::int64_t kClimbInset = 614;

// Must hold before figure.area is dereferenced or used as an index into the PHYS list.
bool validArea(const World& world, const Figure& figure) {
    return figure.area && *figure.area >= 0 && *figure.area < static_cast<std::int64_t>(world.data.phys.size());
}

// The figure as the World holds it, for sounds that follow their source; none for a figure it does not hold.
std::shared_ptr<Figure> held(const World& world, const Figure& figure) {
    const auto* stored = world.figures.find(figure.name);
    return stored != nullptr && stored->get() == &figure ? *stored : nullptr;
}

// Takes elasticity/256 off the value, so a higher elasticity loses more: 1000 at 64 becomes 750,
// and at 256 nothing is left. The unsigned arithmetic wraps at 32 bits instead of overflowing, and
// the shift rounds down, so -1 at 64 becomes 0 while 1 stays 1.
std::int32_t damp(std::int64_t v, std::int64_t elasticity) {
    const auto v32 = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
    const auto e32 = static_cast<std::uint32_t>(static_cast<std::uint64_t>(elasticity));
    const std::int32_t lost = static_cast<std::int32_t>(static_cast<std::uint32_t>(v32) * e32) >> 8;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v32) - static_cast<std::uint32_t>(lost));
}

void playAtFigure(World& world, Figure& figure, std::int64_t index) {
    playEffect(world, index, 255, 0, false, 1, held(world, figure), nullptr);
}

} // namespace

void resolveBlockedFigure(World& world, Figure& figure, const Vec3& old, const Vec3& blocked, const Vec3& lastGood) {
    figure.pos = blocked;
    const FloorProbe probe = floorProbe(world, figure);
    // Taken while the figure is still at the blocked position; after the slide below it could name
    // another box.
    const auto contact = contactBox(world, figure);
    // Vertical speed in either direction leaves the outcome to landFigure.
    if (figure.vz != 0) {
        landFigure(world, figure, old, lastGood, probe.lo[2]);
        return;
    }
    // The highest floor that can be stepped onto: a quarter of the hull's height above its bottom,
    // less the root height. A hull from 100 to 1700 with a root height of 50 gives 450.
    const std::int64_t reach = floorDiv(static_cast<std::int64_t>(static_cast<std::uint64_t>(probe.hi[2]) -
                                                                  static_cast<std::uint64_t>(probe.lo[2])),
                                        4) +
                               probe.lo[2] - rootHeight(figure);
    if (probe.lo[2] < probe.floor && probe.floor < reach) {
        Vec3 up = *figure.pos;
        // Lifts the hull's bottom exactly onto the floor: from 100 to a floor at 300 is 200 up.
        // The velocity is kept, so the step does not stop the figure.
        up[2] += static_cast<double>(probe.floor - probe.lo[2]);
        setFigurePosition(world, figure, up, true);
        return;
    }
    if (figure.rises) {
        figure.vx = figure.vy = figure.vz = 0;
        return;
    }
    // A lastGood of all zeros counts as no known position, and the figure then stays where it was
    // blocked.
    if (lastGood != Vec3{0, 0, 0}) {
        // Each candidate keeps one axis of the move: from (0, 0) to (10, 20), a is (0, 20) and b
        // is (10, 0). When both are free, a wins.
        const Vec3 a{old[0], blocked[1], old[2]};
        const Vec3 b{blocked[0], old[1], old[2]};
        if (!isBlocked(world, figure, a)) {
            figure.pos = a;
        } else if (!isBlocked(world, figure, b)) {
            figure.pos = b;
        } else {
            setFigurePosition(world, figure, lastGood, true);
        }
    }
    figure.vx = figure.vy = figure.vz = 0;
    if (!validArea(world, figure) || !contact || !figure.frames || figure.frames->empty()) return;

    const Bytes& raw = world.data.phys[static_cast<std::size_t>(contact->index)].raw;
    // The size test guards the read of byte 21. The area's own box is ruled out because contactBox
    // also returns it when nothing overlaps.
    if (raw.size() >= 22 && (raw[21] & 2) != 0 && contact->index != *figure.area && figure.motion == "WALK" &&
        figure.engineRequest) {
        // Probed afresh because the slide may have moved the figure. canMantle comes last since it
        // turns the figure when it succeeds.
        if (floorProbe(world, figure).lo[2] < contact->hi[2] && canMantle(world, figure, contact->lo, contact->hi)) {
            const std::int64_t f = floorProbe(world, figure).floor;
            const std::int64_t d = std::abs(contact->hi[2] - f);
            // A height of 2047 picks MANTLE_3, 2048 MANTLE_6 and 4096 MANTLE_9.
            startFigureAction(world, figure, d < 2048 ? "MANTLE_3" : d < 4096 ? "MANTLE_6" : "MANTLE_9", false);
        }
    }
    const std::string bump =
        "_" + figure.type + "_BONK_" + figure.motion.value_or("") + "_" + cString(45, 54, raw);
    if (const std::int64_t sound = resolveSoundName(world, bump); sound >= 0)
        playAtFigure(world, figure, sound);
}

std::optional<ContactBox> contactBox(World& world, Figure& figure) {
    const FloorProbe probe = floorProbe(world, figure);
    const auto members = membersOrAll(world, cachedArea(world, figure));
    std::vector<PhysBox> scratch;
    const std::vector<PhysBox>& list = currentBoxes(world, scratch);
    std::optional<std::int64_t> best;
    std::int64_t bestVolume = 0;
    for (const std::int64_t m : members) {
        if (m < 0 || m >= static_cast<std::int64_t>(list.size())) continue;
        const PhysBox& box = list[static_cast<std::size_t>(m)];
        if (box.state != 1) continue;
        bool positive = true;
        // The overlap must be positive on all three axes, so boxes that merely share a face are
        // left out.
        for (int k = 0; k < 3; ++k) positive = positive && std::min(probe.hi[k], box.hi[k]) > std::max(probe.lo[k], box.lo[k]);
        if (!positive) continue;
        const std::int64_t volume = overlapVolume32(probe.lo, probe.hi, box.lo, box.hi);
        // The first overlapping box is taken whatever its volume, and on a tie the earlier one
        // stays: 500, 800, 800 picks the second.
        if (!best || volume > bestVolume) {
            best = m;
            bestVolume = volume;
        }
    }
    if (!best && validArea(world, figure) && *figure.area < static_cast<std::int64_t>(list.size())) best = *figure.area;
    if (!best) return std::nullopt;
    const PhysBox& box = list[static_cast<std::size_t>(*best)];
    return ContactBox{*best, box.lo, box.hi};
}

bool canMantle(World& world, Figure& figure, const std::array<std::int64_t, 3>& boxLo,
               const std::array<std::int64_t, 3>& boxHi) {
    const FloorProbe probe = floorProbe(world, figure);
    if (std::abs(static_cast<double>(boxHi[2]) - static_cast<double>(probe.floor)) > static_cast<double>(kClimbReach))
        return false;
    const std::int64_t x0 = boxLo[0] + kClimbInset, x1 = boxHi[0] - kClimbInset;
    const std::int64_t y0 = boxLo[1] + kClimbInset, y1 = boxHi[1] - kClimbInset;
    // Brings the heading into -180 up to but not including 180: 270 becomes -90, and 180 becomes
    // -180.
    double a = std::fmod(figure.heading + 180.0, 360.0);
    if (a < 0) a += 360.0;
    a -= 180.0;
    bool fits = false;
    // Near 0 or 180 the figure must fit the box's width in x, near 90 or -90 in y. Headings
    // between these sectors never fit.
    if (std::fabs(a) < 15) {
        fits = x0 < probe.lo[0] && probe.hi[0] < x1;
    } else if ((a > 75 && a < 105) || (a > -105 && a < -75)) {
        fits = y0 <= probe.lo[1] && probe.hi[1] <= y1;
    } else if (std::fabs(a) > 165) {
        fits = x0 <= probe.lo[0] && probe.hi[0] <= x1;
    }
    if (!fits) return false;
    // Reached after all tests have passed, so a refusal leaves the heading alone; 93 becomes 90.
    figure.heading = std::nearbyint(a / 90.0) * 90.0;
    return true;
}

void startFigureBounce(World& world, Figure& figure, const Vec3& old) {
    // pos must be set here. The movement is measured from prevPos when there is one and cut to
    // whole units.
    const Vec3 from = figure.prevPos ? *figure.prevPos : old;
    for (int k = 0; k < 3; ++k) figure.step[k] = truncateToInt64((*figure.pos)[k] - from[k]);
    // Clearing the flag together with hold and the suspension means a later bounce does not
    // release them twice.
    if (figure.falling) {
        figure.falling = false;
        figure.hold = std::max<std::int64_t>(figure.hold - 1, 0);
        if (figure.aiProc && !figure.aiProc->done) figure.aiProc->suspended = false;
    }
    bounceFigure(world, figure);
}

void bounceFigure(World& world, Figure& figure) {
    if (!figure.pos) return;
    const Vec3 start = *figure.pos;
    using Axes = std::array<bool, 3>;
    // Single axes come before pairs, so the bounce reverses as few axes as it can. Each try starts
    // again from start: at (100, 0, 20) with a step of (30, 0, -50), the third set tries (100, 0,
    // 70).
    static constexpr Axes sets[] = {{true, false, false}, {false, true, false}, {false, false, true},
                                    {true, true, false},  {true, false, true},  {false, true, true}};
    std::optional<Axes> accepted;
    for (const Axes& s : sets) {
        Vec3 p = start;
        for (int k = 0; k < 3; ++k) {
            if (s[k]) p[k] -= static_cast<double>(figure.step[k]);
        }
        stepFigure(world, figure, p);
        const Hull h = hull(world, figure, *figure.pos);
        std::vector<PhysArea> scratch;
        const PhysArea* recorded = recordedArea(world, figure, scratch);
        const std::int64_t floor = recorded ? floorUnder(world, recorded->anchor, &recorded->members, h.lo, h.hi)
                                            : floorUnder(world, 0, nullptr, h.lo, h.hi);
        // A hull whose bottom is at or below the floor is still stuck, so the next set is tried.
        if (h.lo[2] <= floor) continue;
        std::vector<PhysArea> found;
        const PhysArea* area = locateArea(world, *figure.pos, figure, found);
        const FloorProbe probe = floorProbe(world, figure);
        if (freeVolume(world, area ? &area->members : nullptr, probe.lo, probe.hi) <= 0) {
            accepted = s;
            break;
        }
    }
    if (!accepted) {
        accepted = Axes{true, true, true};
        stepFigure(world, figure, *figure.pos);
    }
    std::array<std::int64_t*, 3> v{&figure.vx, &figure.vy, &figure.vz};
    // Accepted axes are reversed, but all three are damped. With z accepted and elasticity 64, a
    // vz of -800 becomes 600 and a vx of 400 becomes 300. step is damped without being reversed.
    for (int k = 0; k < 3; ++k) {
        if ((*accepted)[k])
            *v[k] = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(static_cast<std::uint64_t>(*v[k])));
        *v[k] = damp(*v[k], figure.elasticity);
        figure.step[k] = damp(figure.step[k], figure.elasticity);
    }
    if (const auto sound = soundIndex(world, ScriptValue("_" + figure.type + "_BOUNCE")))
        playAtFigure(world, figure, *sound);
}

} // namespace tarnveil
