/*
 * Builds a figure's box from its type's extents and foot offset, looks for the floor under it, and
 * puts figures at places in the world. The blocked test and setFigurePosition both refresh the
 * figure's area before they use a floor, because the area recorded on the figure decides how or
 * whether that floor is looked up. Scaling runs in 128 bits and is clamped, while corner sums go
 * through ScriptMath, so extreme script values still give a defined box.
 */
#include "core/items/FigureHull.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>

#include "core/data/GameText.hpp"
#include "core/figures/Figure.hpp"
#include "core/items/Physics.hpp"
#include "core/script/ScriptMath.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/World.hpp"
#include "core/world/WorldAssets.hpp"

namespace tarnveil {

namespace {

// 1/256-degree units in a full turn.
constexpr double kFullTurn = 92160;

// -256 × heading rounded, halves to even. Headings too large for a 64-bit angle are first folded into one
// turn, which names the same direction.
std::int64_t headingAngle(double heading) {
    // A heading of 90 gives -23040, a quarter of the full turn with its sign reversed.
    const double scaled = heading * -256.0;
    if (std::fabs(scaled) < 4.0e18) return static_cast<std::int64_t>(std::nearbyint(scaled));
    return static_cast<std::int64_t>(std::nearbyint(std::fmod(scaled, kFullTurn)));
}

// Clamps instead of dropping high bits, so a huge extent stays a huge box and cannot turn into a
// small or negative one.
std::int64_t saturate(__int128 v) {
    if (v > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max();
    if (v < std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

// C++ division truncates toward zero, so an inexact quotient of mixed signs is lowered by one: -7
// / 2 gives -3 and becomes -4.
__int128 floorDiv128(__int128 a, __int128 b) {
    __int128 q = a / b;
    if (a % b != 0 && (a < 0) != (b < 0)) --q;
    return q;
}

} // namespace

std::int64_t rootHeight(const Figure& figure) {
    if (!figure.frames || figure.frames->empty()) return 0;
    const auto last = static_cast<std::int64_t>(figure.frames->size()) - 1;
    // A negative index reads the first frame and one past the end reads the last.
    const std::int64_t i = std::clamp<std::int64_t>(figure.idx, 0, last);
    return (*figure.frames)[static_cast<std::size_t>(i)].pos[2];
}

std::int64_t footOffset(const Figure& figure) {
    if (figure.footOverride) return *figure.footOverride;
    return figure.assets ? figure.assets->footOffset : 0;
}

Hull hull(const World& world, const Figure& figure, const Vec3& pos) {
    std::array<std::int64_t, 3> e{10, 10, 10};
    {
        const auto& extents = world.resources->extents();
        if (const auto it = extents.find(GameText::upper(figure.type)); it != extents.end()) e = it->second;
    }
    std::array<std::int64_t, 3> h{};
    for (int k = 0; k < 3; ++k) {
        // Widened before the negation, because the lowest 64-bit value has no positive counterpart
        // in 64 bits.
        const __int128 magnitude = e[k] < 0 ? -__int128{e[k]} : __int128{e[k]};
        // The fallback extent of 10 becomes 10 * 2048 / 100 = 204.
        h[k] = saturate(magnitude * 2048 / 100);
    }
    // Takes the offset to whole hundredths of 2048 and back, which puts it on the grid. The added
    // 128 makes up for an earlier truncation: 204 gives 20528 / 2048 = 10 and returns to 204,
    // where 20400 / 2048 would give 9 and then 184.
    const std::int64_t fq = saturate(floorDiv128(__int128{footOffset(figure)} * 100 + 128, 2048) * 2048 / 100);
    const std::array<std::int64_t, 3> c = roundedPosition(pos);
    const std::int64_t base = ScriptMath::add(c[2], rootHeight(figure));
    Hull out;
    for (int k = 0; k < 2; ++k) {
        out.lo[k] = ScriptMath::add(c[k], -h[k]);
        out.hi[k] = ScriptMath::add(c[k], h[k]);
    }
    out.lo[2] = ScriptMath::sub(base, fq);
    out.hi[2] = ScriptMath::add(base, h[2]);
    return out;
}

FloorProbe floorProbe(World& world, const Figure& figure, const std::optional<Vec3>& at) {
    FloorProbe probe;
    const std::optional<Vec3>& p = at ? at : figure.pos;
    if (!p) {
        probe.floor = kNoFloor;
        return probe;
    }
    const Hull h = hull(world, figure, *p);
    probe.lo = h.lo;
    probe.hi = h.hi;
    std::vector<PhysArea> scratch;
    const PhysArea* area = recordedArea(world, figure, scratch);
    probe.floor = area ? floorUnder(world, area->anchor, &area->members, h.lo, h.hi)
                       : floorUnder(world, 0, nullptr, h.lo, h.hi);
    const std::int64_t dipped = ScriptMath::add(probe.floor, rootHeight(figure));
    // With the floor at 0 and a root height of -50, soles at -30 are raised to 0 and count as
    // standing, while soles at -60 stay below the floor and make isBlocked true. A root height
    // above zero never meets this condition.
    if (dipped <= probe.lo[2] && probe.lo[2] < probe.floor && probe.floor < probe.hi[2]) probe.lo[2] = probe.floor;
    return probe;
}

bool isBlocked(World& world, Figure& figure, const Vec3& pos) {
    std::vector<PhysArea> scratch;
    // Must run before floorProbe, which reads the area recorded on the figure and would otherwise
    // use the one from its previous place.
    const PhysArea* area = locateArea(world, pos, figure, scratch);
    const FloorProbe probe = floorProbe(world, figure, pos);
    return freeVolume(world, area ? &area->members : nullptr, probe.lo, probe.hi) > 0 || probe.lo[2] < probe.floor;
}

void setFigurePosition(World& world, Figure& figure, const Vec3& pos, bool raw) {
    figure.rawSetPos = raw;
    figure.storedHull.reset();
    // The trace gets the requested position, before any drop onto the floor.
    if (world.setPosTrace) world.setPosTrace->push_back(pos);
    figure.pos = figure.prevPos = figure.lastGood = pos;
    areaOf(world, pos, figure);
    figure.vx = figure.vy = figure.vz = 0;
    figure.step = {0, 0, 0};
    std::vector<PhysArea> scratch;
    // The recorded area only decides whether to drop; the floor search below is not limited to
    // that area's members.
    if (!raw && !figure.rises && figure.gravity && recordedArea(world, figure, scratch) && figure.frames &&
        !figure.frames->empty()) {
        const Hull h = hull(world, figure, pos);
        const double z = static_cast<double>(
            ScriptMath::add(floorUnder(world, 0, nullptr, h.lo, h.hi), footOffset(figure)));
        (*figure.pos)[2] = (*figure.prevPos)[2] = (*figure.lastGood)[2] = z;
    }
    figure.rawSetPos = false;
}

void snapTo(Figure& figure, const Vec3& pos) {
    figure.pos = pos;
    figure.vx = figure.vy = figure.vz = 0;
    figure.step = {0, 0, 0};
    figure.go.reset();
}

std::optional<Vec3> waypointPosition(World& world, const std::string& name) {
    const LevelObject* found = nullptr;
    // A match with another tag is only remembered, since a waypoint later in the list still wins.
    // The name must arrive in upper case or nothing matches.
    for (const LevelObject& o : world.data.objs) {
        if (GameText::upper(o.name) != name) continue;
        if (o.tag == "WAYP") {
            found = &o;
            break;
        }
        if (!found) found = &o;
    }
    if (!found) return std::nullopt;
    Vec3 point{};
    for (int k = 0; k < 3; ++k) {
        const auto a = static_cast<double>(found->pos[k]);
        if (!found->pos2) {
            point[k] = a;
            continue;
        }
        const auto b = static_cast<double>((*found->pos2)[k]);
        // Corners 100 and 300 give 200 in either order.
        point[k] = (std::min(a, b) + std::max(a, b)) * 0.5;
    }
    return point;
}

IMat3 headingMatrix(const std::optional<CosTable>& table, double heading) {
    IMat3 m = kIntegerIdentity;
    if (!table || !std::isfinite(heading)) return m;
    rotateRows(*table, m, headingAngle(heading), 0, 1, +1);
    return m;
}

IMat3 headingMatrix(const World& world, const Figure& figure) {
    // Held until the matrix is built, as the shared cosine table is read up to then.
    std::lock_guard guard(world.resources->lock());
    return headingMatrix(world.resources->cosTable(), figure.heading);
}

double angleTo(const Figure& figure, double x, double y) {
    if (!figure.pos) return 0;
    const double dx = x - (*figure.pos)[0];
    const double dy = y - (*figure.pos)[1];
    const double h = figure.heading * std::numbers::pi / 180.0;
    const double c = std::cos(h);
    const double s = std::sin(h);
    // At heading 0 the figure faces negative y: a point at (0, -100) from it gives 0 and one at
    // (100, 0) gives 90.
    return std::atan2(c * dx - s * dy, -(s * dx + c * dy)) * 180.0 / std::numbers::pi;
}

} // namespace tarnveil
