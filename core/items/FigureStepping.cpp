/*
 * Carries a figure through one tick of movement. moveFigure adds root motion and velocity into a
 * target, pushApart shifts that target away from other figures and avoided points, and
 * moveFigureTo travels there and resolves a blocked end. The travelling is done by stepFigureTo,
 * which tests one place for a short move and a row of places for a long one. It keeps lastGood at
 * the latest free place and hands back its own blocked result, so the caller need not repeat that
 * search.
 */
#include "core/items/FigureStepping.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "core/figures/Figure.hpp"
#include "core/figures/WeaponContact.hpp"
#include "core/items/BlockedFigure.hpp"
#include "core/items/FigureHull.hpp"
#include "core/items/Physics.hpp"
#include "core/render/LevelTriggers.hpp"
#include "core/world/IntegerGeometry.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

namespace {

// In script units; wrappedGameLength turns it into 45 * 2048 / 100 = 921.
constexpr std::int64_t kPersonalRadius = 45;

// A script length in game units: × 2048, wrapping, then / 100, truncating.
std::int64_t wrappedGameLength(std::int64_t v) {
    // The product is unsigned because signed overflow is undefined in C++; the cast back restores
    // the sign before the division.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(v) * 2048u) / 100;
}

// Shortens the tick's step to the part travelled: stopping at sub-step 2 of 5 leaves two fifths of
// it.
void scaleStep(Figure& figure, std::int64_t k, std::int64_t n) {
    const auto scaled = scaleVectorRatio(figure.step, k, n);
    for (int i = 0; i < 3; ++i) figure.step[i] = scaled[i];
}

// Two values within this bound differ by at most 2^41, so their subtraction and std::abs cannot
// overflow.
constexpr std::int64_t kSafe = std::int64_t{1} << 40;

bool inGameRange(std::int64_t v) { return v <= kSafe && v >= -kSafe; }

// A point truncated as keepDistance2D truncates it, and whether it lies within game coordinates.
struct PlanPoint {
    std::int64_t x = 0, y = 0;
    bool safe = false;

    // Done once per point, so a crowd loop does not truncate and range-check the same point for
    // every neighbour.
    explicit PlanPoint(const Vec3& p) : x(truncateToInt64(p[0])), y(truncateToInt64(p[1])) {
        safe = inGameRange(x) && inGameRange(y);
    }
};

// Whether keepDistance2D would leave the point where it is without working out the distance: one axis alone
// is more than min apart (its length is at most one below the true one). Far outside game coordinates, where
// its differences wrap, this answers false and the full rule runs.
bool clearlyApart(const PlanPoint& point, const Vec3& centre, std::int64_t min) {
    if (!point.safe || !inGameRange(min)) return false;
    const std::int64_t cx = truncateToInt64(centre[0]), cy = truncateToInt64(centre[1]);
    if (!inGameRange(cx) || !inGameRange(cy)) return false;
    // With min 1842, a gap of 2000 on one axis settles it. Gaps of 1500 on both axes do not,
    // although the true distance is about 2121, so the full rule decides.
    return std::max(std::abs(cx - point.x), std::abs(cy - point.y)) > min;
}

// stepFigure, also telling whether the figure is blocked where the step leaves it when the step found out.
bool stepFigureTo(World& world, Figure& figure, Vec3 target, std::optional<bool>& blockedThere);

// Guards indexing into the level's boxes: the area may be unset, negative or past the end of the
// list.
bool hasRecordedBox(const World& world, const Figure& figure) {
    return figure.area && *figure.area >= 0 && *figure.area < static_cast<std::int64_t>(world.data.phys.size());
}

} // namespace

void moveFigure(World& world, Figure& figure) {
    if (!figure.pos) return;
    const Vec3 pos = *figure.pos;
    const double baseX = pos[0] + figure.rootDelta.first;
    const double baseY = pos[1] + figure.rootDelta.second;
    const bool moved = figure.rootMoved;
    // Root motion is consumed here, before any return below, so the same delta is not applied
    // again next tick.
    figure.rootDelta = {0, 0};
    figure.rootMoved = false;

    const std::array<std::int64_t, 3> velocity{figure.vx, figure.vy, figure.vz};
    const auto scaled = scaleVector(velocity, 512);
    for (int i = 0; i < 3; ++i) figure.step[i] = scaled[i];

    Vec3 target{baseX + static_cast<double>(figure.step[0]), baseY + static_cast<double>(figure.step[1]),
                pos[2] + static_cast<double>(figure.step[2])};
    target = pushApart(world, figure, target);
    // A figure with nothing to do skips the collision search. Root motion that cancels out still
    // takes the full path, because the moved flag is tested as well as the distance.
    if (!moved && figure.step == std::array<std::int64_t, 3>{0, 0, 0} && target[0] == pos[0] && target[1] == pos[1]) {
        figure.arriving = false;
        return;
    }
    const bool ok = moveFigureTo(world, figure, target);
    if (!figure.arriving) return;
    figure.arriving = false;
    // A blocked or interrupted move leaves the GO in place; only a clean arrival ends it.
    if (!ok || !figure.go) return;
    figure.go.reset();
    // Copied and cleared before the motion starts, so the follow-up is used once. Without one the
    // figure loops STAND.
    const auto after = figure.afterGo;
    figure.afterGo.reset();
    const std::string name = after ? after->name : std::string("STAND");
    const bool loop = after ? after->loop : true;
    if (!figure.setMotion(name, loop, false, false, false)) figure.idx = 0;
    // Read after setMotion, so the token gets the id current once the follow-up has been
    // requested.
    if (after && after->token) after->token->id = figure.motId;
}

Vec3 pushApart(World& world, Figure& figure, const Vec3& target) {
    // A figure with less than 1 energy is not pushed, and the loop below ignores such figures as
    // obstacles too.
    if (world.energy(figure) < 1) return target;
    Vec3 out = target;
    if (!figure.noCollide) {
        // Radii by type for this call: the property look-up is the costly part of a crowd.
        std::vector<std::pair<const std::string*, std::int64_t>> radii;
        radii.reserve(4);
        const auto radius = [&](const Figure& f) {
            for (const auto& [type, r] : radii) {
                if (*type == f.type) return r;
            }
            const std::int64_t r =
                wrappedGameLength(propOverride(world, f, "PERSONAL_RADIUS", kPersonalRadius));
            // The key points at the figure's own type string, so this list must not outlive the
            // call.
            radii.emplace_back(&f.type, r);
            return r;
        };
        const std::int64_t mine = radius(figure);
        PlanPoint at(out);
        const std::size_t count = world.figures.size();
        // Each push starts from the point the earlier ones left, so the order of the figures
        // affects the result.
        for (std::size_t i = 0; i < count; ++i) {
            const Figure* other = world.figures.valueAt(i).get();
            if (other == &figure || !other->pos || other->hidden || other->noCollide) continue;
            // Two default radii give 921 + 921 = 1842. The unsigned sum wraps in a defined way for
            // extreme overrides.
            const auto min = static_cast<std::int64_t>(static_cast<std::uint64_t>(mine) +
                                                       static_cast<std::uint64_t>(radius(*other)));
            if (clearlyApart(at, *other->pos, min)) continue;
            // Only a figure that would push needs its energy read.
            const Vec3 pushed = keepDistance2D(out, *other->pos, min);
            if (pushed != out && world.energy(*other) >= 1) {
                out = pushed;
                // The truncated copy must follow the push, or clearlyApart would measure from the
                // old point.
                at = PlanPoint(out);
            }
        }
    }
    // Applied after the figures, so these points have the last word, and applied even to a figure
    // with noCollide. Names that resolve to no position are skipped.
    for (const auto& [name, radius] : figure.avoid) {
        if (name.empty()) continue;
        if (const auto p = world.namedPosition(name))
            out = keepDistance2D(out, p->pos, wrappedGameLength(radius));
    }
    out[2] = target[2];
    return out;
}

// The figure must have a position, since it is read here unchecked. A stop at a trigger returns
// false without any resolving, because the place itself is free.
bool moveFigureTo(World& world, Figure& figure, const Vec3& target) {
    const Vec3 old = *figure.pos;
    std::optional<bool> blockedThere;
    bool ok = stepFigureTo(world, figure, target, blockedThere);
    // The step has just tested the place it left the figure, and nothing it did after the test changes the answer.
    if (!figure.noCollide && (blockedThere ? *blockedThere : isBlocked(world, figure, *figure.pos))) {
        if (figure.bouncy) {
            startFigureBounce(world, figure, old);
        } else {
            // The last free place the step recorded, or the start when there is none.
            const Vec3 lastGood = figure.lastGood ? *figure.lastGood : old;
            resolveBlockedFigure(world, figure, old, *figure.pos, lastGood);
        }
        ok = false;
    }
    return ok;
}

// For callers that handle a blocked end themselves: false does not tell an obstacle from a
// trigger.
bool stepFigure(World& world, Figure& figure, Vec3 target) {
    std::optional<bool> blockedThere;
    return stepFigureTo(world, figure, target, blockedThere);
}

namespace {

bool stepFigureTo(World& world, Figure& figure, Vec3 target, std::optional<bool>& blockedThere) {
    if (!figure.pos) return false;
    if (figure.zCap != 0 && hasRecordedBox(world, figure)) {
        // The cap counts from the bottom of the recorded box: bottom 1000 and zCap 300 hold the
        // target at 1300 or lower. A zCap of 0 means no cap.
        const double bottom = std::trunc(world.data.phys[static_cast<std::size_t>(*figure.area)].lo[2]);
        target[2] = std::min(target[2], bottom + static_cast<double>(figure.zCap));
    }
    const Vec3 old = *figure.pos;
    // Set before any test, so a move blocked at once still has the start to fall back on.
    figure.lastGood = old;

    // Goes to the target in one go. The position is written even when blocked, leaving lastGood
    // behind it for the resolver. With noCollide no test is made and blockedThere stays empty.
    const auto direct = [&] {
        figure.pos = target;
        if (!figure.noCollide) {
            blockedThere = isBlocked(world, figure, target);
            if (*blockedThere) return false;
        }
        std::vector<PhysArea> scratch;
        locateArea(world, target, figure, scratch);
        figure.lastGood = target;
        return true;
    };
    if (figure.noCollide) return direct();

    std::array<std::int64_t, 3> d{};
    for (int k = 0; k < 3; ++k) d[k] = truncateToInt64(target[k] - old[k]);
    const Hull h = hull(world, figure, old);
    std::array<std::int64_t, 3> w{};
    // Unsigned, because the hull's corners may have wrapped.
    for (int k = 0; k < 3; ++k)
        w[k] = static_cast<std::int64_t>(static_cast<std::uint64_t>(h.hi[k]) - static_cast<std::uint64_t>(h.lo[k]));
    // Widened so that the lowest 64-bit value can be negated.
    const auto magnitude = [](std::int64_t v) { return v < 0 ? -static_cast<__int128>(v) : static_cast<__int128>(v); };
    bool small = true;
    for (int k = 0; k < 3; ++k) small = small && magnitude(d[k]) < w[k];
    // When the move is shorter than the hull on every axis, the old and new boxes overlap and one
    // test at the end is enough.
    if (small) return direct();
    const std::int64_t m = std::min({w[0], w[1], w[2]});
    if (m <= 0) return direct(); // a hull without size moves at once, never dividing by it
    const std::int64_t length = approxLength3(d[0], d[1], d[2]);
    // Counts how often the hull's smallest side fits into the path: length 1000 and side 300 give
    // 256000 / 300 = 853, and 853 >> 8 = 3.
    const auto n = static_cast<std::int64_t>(static_cast<std::int16_t>(
        static_cast<std::uint16_t>(static_cast<std::uint64_t>((__int128{length} * 256 / m) >> 8))));
    // Covers a path shorter than the smallest side and a count that turned zero or negative in 16
    // bits.
    if (n <= 0) return direct();
    std::array<std::int64_t, 3> inc{};
    // Truncation leaves a remainder: 1000 in 3 parts gives steps of 333 ending at 999, and the
    // final direct() covers the last unit.
    for (int k = 0; k < 3; ++k) inc[k] = d[k] / n;

    for (std::int64_t k = 1; k <= n; ++k) {
        const Vec3 p{old[0] + static_cast<double>(k * inc[0]), old[1] + static_cast<double>(k * inc[1]),
                     old[2] + static_cast<double>(k * inc[2])};
        std::vector<PhysArea> scratch;
        // Records the area at p first, since floorProbe reads it. The figure's own position stays
        // at the start until the walk stops.
        const PhysArea* area = locateArea(world, p, figure, scratch);
        const FloorProbe probe = floorProbe(world, figure, p);
        const bool blocked =
            freeVolume(world, area ? &area->members : nullptr, probe.lo, probe.hi) > 0 || probe.lo[2] < probe.floor;
        if (!blocked) {
            // Set before the trigger test, so a figure stopped by a trigger has its stopping place
            // as lastGood.
            figure.lastGood = p;
            if (!entersTrigger(world, figure, p)) continue;
        }
        figure.pos = p;
        // False for a trigger stop, which keeps moveFigureTo from resolving a free place as if it
        // were blocked.
        blockedThere = blocked;
        scaleStep(figure, k, n);
        return false;
    }
    return direct();
}

} // namespace

} // namespace tarnveil
