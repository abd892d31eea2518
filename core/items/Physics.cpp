/*
 * Answers spatial questions about the PHYS boxes: how much of a query box is blocked, where the
 * floor lies under a box or a point, and which area a figure is in. locateArea finds the area, and
 * its anchor and members can then be passed to the volume and floor queries to limit them to
 * nearby boxes; a null member list means the whole level. Each query gets its boxes through
 * currentBoxes, so indices refer to that list. Volumes use wrapping 32-bit arithmetic, while plan
 * and height comparisons use the full 64-bit corners.
 */
#include "core/items/Physics.hpp"

#include <algorithm>
#include <cstdlib>

#include "core/figures/Figure.hpp"
#include "core/items/FigureHull.hpp"
#include "core/render/LevelTriggers.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

namespace {

// Going through unsigned types makes the cut a plain wrap modulo 2^32, so the sums built on it
// cannot overflow in an undefined way.
std::uint32_t low32Bits(std::int64_t v) { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)); }

bool inRange(std::int64_t index, std::size_t size) { return index >= 0 && index < static_cast<std::int64_t>(size); }

bool startsWithQ(const std::string& name) { return !name.empty() && name[0] == 'Q'; }

// Blocked volume over the members, or over every box when members is null.
std::int64_t blockedVolume(const std::vector<PhysBox>& list, const std::span<const std::int64_t>* members,
                           const ICorner& lo, const ICorner& hi) {
    // Starts as if the whole query were solid; open boxes then take their overlap away and solid
    // ones add theirs. A query of volume 256 inside one open box gives 256 - 256 = 0, and a solid
    // box over half of it brings that to 128. Open boxes that overlap each other are subtracted
    // twice, so the total can go below zero.
    std::uint32_t v = low32Bits(boxVolume32(static_cast<std::int64_t>(low32Bits(hi[0]) - low32Bits(lo[0])),
                                            static_cast<std::int64_t>(low32Bits(hi[1]) - low32Bits(lo[1])),
                                            static_cast<std::int64_t>(low32Bits(hi[2]) - low32Bits(lo[2]))));
    const auto add = [&](const PhysBox& box) {
        // Most boxes miss the query along x: no overlap there is no volume, so it adds nothing.
        if (std::min(hi[0], box.hi[0]) <= std::max(lo[0], box.lo[0])) return;
        if (box.state != 0 && box.state != 1) return;
        const std::uint32_t o = low32Bits(overlapVolume32(lo, hi, box.lo, box.hi));
        v = box.state == 0 ? v - o : v + o;
    };
    if (members == nullptr) {
        for (const PhysBox& box : list) add(box);
    } else {
        const PhysBox* boxes = list.data();
        const std::size_t size = list.size();
        for (const std::int64_t m : *members) {
            // A negative index becomes a huge unsigned number, so this one comparison rejects both
            // ends.
            if (static_cast<std::uint64_t>(m) < size) add(boxes[static_cast<std::size_t>(m)]);
        }
    }
    // Reading the total as signed turns an over-subtracted sum into a negative number rather than
    // one near 2^32, which callers testing for > 0 depend on.
    return static_cast<std::int32_t>(v);
}

// Visits the boxes at the members' indices in order (those outside the list count for nothing), or every box
// when members is null.
template <typename Visit>
void forEachBox(const std::vector<PhysBox>& list, const std::vector<std::int64_t>* members, Visit&& visit) {
    if (members == nullptr) {
        for (const PhysBox& box : list) visit(box);
        return;
    }
    const PhysBox* boxes = list.data();
    const std::size_t size = list.size();
    for (const std::int64_t m : *members) {
        if (static_cast<std::uint64_t>(m) < size) visit(boxes[static_cast<std::size_t>(m)]);
    }
}

// Where a floor query starts: the anchor's floor face over members, nothing without them.
std::int64_t startingFloor(const std::vector<PhysBox>& list, std::int64_t anchor,
                           const std::vector<std::int64_t>* members) {
    // The anchor's face counts even if the query lies outside its plan, so a query that meets no
    // other box still gets a floor.
    if (members == nullptr || !inRange(anchor, list.size())) return kNoFloor;
    const PhysBox& a = list[static_cast<std::size_t>(anchor)];
    if (a.state == 0) return a.lo[2];
    if (a.state == 1) return a.hi[2];
    return kNoFloor;
}

// The first pass of a floor query: the highest floor face in plan, whether a "Q" box is among them and whether
// the last solid box in plan reaches the query's height.
struct FloorScan {
    std::int64_t floor = kNoFloor;
    bool anyQ = false;
    bool touching = false;

    // An open box offers its bottom at any height. A solid one offers its top only if it starts
    // below the query's upper end, so a ceiling is not taken for a floor: for a query from 100 to
    // 200, a solid box from 150 to 300 raises the floor to 300, and one from 200 to 300 does not.
    void add(const PhysBox& box, std::int64_t zLo, std::int64_t zHi) {
        if (box.state == 0) {
            floor = std::max(floor, box.lo[2]);
            anyQ = anyQ || startsWithQ(box.name);
        } else if (box.state == 1) {
            if (box.lo[2] < zHi) floor = std::max(floor, box.hi[2]);
            // Assigned, not accumulated: a later solid box overwrites the answer, so the order of
            // the members matters. The faces are inclusive here, so the box from 200 to 300 does
            // touch a query ending at 200.
            touching = box.lo[2] <= zHi && box.hi[2] >= zLo;
        }
    }
};

bool pointInPlan(const PhysBox& box, std::int64_t x, std::int64_t y) {
    return box.lo[0] <= x && x <= box.hi[0] && box.lo[1] <= y && y <= box.hi[1];
}

// Edges are inclusive, so a box that merely shares an edge with the query is in plan.
bool boxInPlan(const PhysBox& box, const ICorner& lo, const ICorner& hi) {
    return hi[0] >= box.lo[0] && box.hi[0] >= lo[0] && hi[1] >= box.lo[1] && box.hi[1] >= lo[1];
}

// The second pass: a "Q" box in plan reaching the query lowers the floor to its bottom, for a box query only
// where the query moved down there fits.
std::int64_t lowerIntoQ(const std::vector<PhysBox>& list, const std::vector<std::int64_t>* members, const ICorner& lo,
                        const ICorner& hi, bool point, std::int64_t floor) {
    // The floor parameter is updated during the walk, so each later box is measured against the
    // lowered value and the floor can only go further down.
    forEachBox(list, members, [&](const PhysBox& box) {
        if (box.state != 0 || !startsWithQ(box.name)) return;
        if (point ? !pointInPlan(box, lo[0], lo[1]) : !boxInPlan(box, lo, hi)) return;
        // Skips a box that ends below the query or whose bottom would not lower the floor.
        if (box.hi[2] < lo[2] || box.lo[2] >= floor) return;
        if (!point) {
            // Moves the query down to the box's bottom with its height kept: from 500 to 700 and a
            // bottom at 300, the shift is -200 and the moved query spans 300 to 500. Unsigned
            // arithmetic lets extreme corners wrap.
            const std::uint64_t shift = static_cast<std::uint64_t>(box.lo[2]) - static_cast<std::uint64_t>(lo[2]);
            ICorner movedLo = lo, movedHi = hi;
            movedLo[2] = box.lo[2];
            movedHi[2] = static_cast<std::int64_t>(static_cast<std::uint64_t>(hi[2]) + shift);
            const std::span<const std::int64_t> view = members ? std::span<const std::int64_t>(*members)
                                                               : std::span<const std::int64_t>();
            // A null pointer means all boxes, whereas an empty span would mean none, so the two
            // must stay distinct. Any blocked volume at the lowered place leaves the floor as it
            // was.
            if (blockedVolume(list, members ? &view : nullptr, movedLo, movedHi) > 0) return;
        }
        floor = box.lo[2];
    });
    return floor;
}

// The floor query of a box (point false) or of a vertical segment at lo.x, lo.y (point true).
std::int64_t floorQuery(World& world, std::int64_t anchor, const std::vector<std::int64_t>* members, const ICorner& lo,
                        const ICorner& hi, bool point) {
    std::vector<PhysBox> scratch;
    const std::vector<PhysBox>& list = currentBoxes(world, scratch);
    FloorScan scan;
    scan.floor = startingFloor(list, anchor, members);
    if (point) {
        forEachBox(list, members, [&](const PhysBox& box) {
            if (pointInPlan(box, lo[0], lo[1])) scan.add(box, lo[2], hi[2]);
        });
    } else {
        forEachBox(list, members, [&](const PhysBox& box) {
            if (boxInPlan(box, lo, hi)) scan.add(box, lo[2], hi[2]);
        });
    }
    // The second pass is needed only if a "Q" box was met and the last solid box in plan does not
    // reach the query.
    if (!scan.anyQ || scan.touching) return scan.floor;
    return lowerIntoQ(list, members, lo, hi, point, scan.floor);
}

// The first area with that anchor. The lists built here hold each anchor once, ascending, so a binary search
// finds it; a list in another order is walked when the search misses.
const PhysArea* areaWithAnchor(const std::vector<PhysArea>& areas, std::int64_t anchor) {
    const auto it = std::lower_bound(areas.begin(), areas.end(), anchor,
                                     [](const PhysArea& a, std::int64_t value) { return a.anchor < value; });
    // The result points into the given list, so it is valid only as long as that list is.
    if (it != areas.end() && it->anchor == anchor) return &*it;
    for (const PhysArea& a : areas) {
        if (a.anchor == anchor) return &a;
    }
    return nullptr;
}

} // namespace

// Each product is cut to 32 bits and shifted down by 8: 512 × 256 × 1024 goes 131072 >> 8 = 512,
// then 524288 >> 8 = 2048. Small extents vanish (10 × 10 >> 8 = 0), and 65536 × 65536 wraps to 0.
std::int64_t boxVolume32(std::int64_t dx, std::int64_t dy, std::int64_t dz) {
    const auto area = static_cast<std::int32_t>(low32Bits(dy) * low32Bits(dx)) >> 8;
    const auto volume = static_cast<std::int32_t>(low32Bits(dz) * static_cast<std::uint32_t>(area)) >> 8;
    return std::abs(volume); // within 24 bits after the shift, so never the one 32-bit value without a magnitude
}

std::int64_t overlapVolume32(const ICorner& alo, const ICorner& ahi, const ICorner& blo, const ICorner& bhi) {
    std::array<std::int64_t, 3> d{};
    for (int k = 0; k < 3; ++k) {
        const std::int64_t lo = std::max(alo[k], blo[k]);
        const std::int64_t hi = std::min(ahi[k], bhi[k]);
        // Boxes that only share a face have no volume in common.
        if (hi <= lo) return 0;
        d[k] = static_cast<std::int64_t>(low32Bits(hi) - low32Bits(lo));
    }
    return boxVolume32(d[0], d[1], d[2]);
}

// Tries four answers in order: the recorded area if its anchor still holds the figure's point, the
// first area whose anchor holds it, the first whose anchor touches the hull, and last the recorded
// area even though it no longer fits. A new find is passed to setArea. The pointer leads into the
// world's cache or areaScratch, so the caller must keep the scratch alive while using it.
const PhysArea* locateArea(World& world, const Vec3& pos, Figure& figure, std::vector<PhysArea>& areaScratch) {
    const std::vector<PhysArea>& areas = currentAreas(world, areaScratch);
    const ICorner c = roundedPosition(pos);
    // The tested point is the rounded position raised by rootHeight, not the position itself.
    const ICorner p{c[0], c[1], static_cast<std::int64_t>(static_cast<std::uint64_t>(c[2]) +
                                                          static_cast<std::uint64_t>(rootHeight(figure)))};
    std::vector<PhysBox> scratch;
    const std::vector<PhysBox>& list = currentBoxes(world, scratch);
    const auto holds = [&](std::int64_t anchor) {
        // Indexed without a range check, which relies on the areas having been built from this
        // same box list.
        const PhysBox& box = list[static_cast<std::size_t>(anchor)];
        for (int k = 0; k < 3; ++k) {
            if (p[k] < box.lo[k] || p[k] > box.hi[k]) return false;
        }
        return true;
    };
    const PhysArea* recorded = figure.area ? areaWithAnchor(areas, *figure.area) : nullptr;
    // Trying the recorded area first keeps a figure from switching areas while it stands where two
    // anchors overlap.
    if (recorded && holds(recorded->anchor)) return recorded;
    for (const PhysArea& a : areas) {
        if (!holds(a.anchor)) continue;
        setArea(world, figure, a.anchor);
        return &a;
    }
    const Hull h = hull(world, figure, pos);
    for (const PhysArea& a : areas) {
        const PhysBox& box = list[static_cast<std::size_t>(a.anchor)];
        bool touches = true;
        for (int k = 0; k < 3 && touches; ++k) touches = h.hi[k] >= box.lo[k] && h.lo[k] <= box.hi[k];
        if (!touches) continue;
        setArea(world, figure, a.anchor);
        return &a;
    }
    // Null if the figure had no area or its anchor is no longer in the list.
    return recorded;
}

// Returns a copy, because the area may live in the local scratch.
std::optional<PhysArea> areaOf(World& world, const Vec3& pos, Figure& figure) {
    std::vector<PhysArea> scratch;
    const PhysArea* area = locateArea(world, pos, figure, scratch);
    if (!area) return std::nullopt;
    return *area;
}

// Looks up the recorded anchor only; unlike locateArea it neither searches by position nor changes
// the figure.
const PhysArea* recordedArea(World& world, const Figure& figure, std::vector<PhysArea>& scratch) {
    if (!figure.area) return nullptr;
    return areaWithAnchor(currentAreas(world, scratch), *figure.area);
}

std::optional<PhysArea> cachedArea(World& world, const Figure& figure) {
    std::vector<PhysArea> scratch;
    const PhysArea* area = recordedArea(world, figure, scratch);
    if (!area) return std::nullopt;
    return *area;
}

// An area's members are returned as they are, even if empty; only a missing area expands to the
// indices 0 to count - 1.
std::vector<std::int64_t> membersOrAll(World& world, const std::optional<PhysArea>& area) {
    if (area) return area->members;
    std::vector<PhysBox> scratch;
    const std::size_t count = currentBoxes(world, scratch).size();
    std::vector<std::int64_t> all(count);
    for (std::size_t i = 0; i < count; ++i) all[i] = static_cast<std::int64_t>(i);
    return all;
}

// The value is the blocked volume, so zero or less means nothing was found in the way. An empty
// span consults no boxes and leaves the query's full volume blocked.
std::int64_t freeVolume(World& world, std::span<const std::int64_t> members, const ICorner& lo, const ICorner& hi) {
    std::vector<PhysBox> scratch;
    const std::vector<PhysBox>& list = currentBoxes(world, scratch);
    return blockedVolume(list, &members, lo, hi);
}

// Here null selects all boxes, which the span overload cannot express.
std::int64_t freeVolume(World& world, const std::vector<std::int64_t>* members, const ICorner& lo, const ICorner& hi) {
    std::vector<PhysBox> scratch;
    const std::vector<PhysBox>& list = currentBoxes(world, scratch);
    if (members == nullptr) return blockedVolume(list, nullptr, lo, hi);
    const std::span<const std::int64_t> view(*members);
    return blockedVolume(list, &view, lo, hi);
}

std::int64_t floorUnder(World& world, std::int64_t anchor, const std::vector<std::int64_t>* members, const ICorner& lo,
                        const ICorner& hi) {
    return floorQuery(world, anchor, members, lo, hi, false);
}

// Both corners share x and y, so the query is a vertical segment from zLo to zHi and the fit test
// for "Q" boxes is skipped.
std::int64_t floorUnderPoint(World& world, std::int64_t x, std::int64_t y, std::int64_t zLo, std::int64_t zHi,
                             std::int64_t anchor, const std::vector<std::int64_t>* members) {
    return floorQuery(world, anchor, members, ICorner{x, y, zLo}, ICorner{x, y, zHi}, true);
}

// Gives each point the result floorUnderPoint would, with the boxes fetched once. The floors span
// needs room for at least as many entries as there are points.
void floorsUnderPoints(World& world, std::span<const PlanXY> points, std::int64_t zLo, std::int64_t zHi,
                       std::int64_t anchor, const std::vector<std::int64_t>* members, std::span<std::int64_t> floors) {
    if (points.empty()) return;
    std::vector<PhysBox> scratch;
    const std::vector<PhysBox>& list = currentBoxes(world, scratch);
    constexpr std::size_t kBatch = 8;
    // Points go in groups of up to eight, so 20 points take three rounds of 8, 8 and 4.
    for (std::size_t first = 0; first < points.size(); first += kBatch) {
        const std::size_t n = std::min(kBatch, points.size() - first);
        const PlanXY* p = points.data() + first;
        std::array<FloorScan, kBatch> scans;
        // The rectangle around the group's points lets the walk drop a box with one test instead
        // of one per point.
        std::int64_t minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
        for (std::size_t i = 0; i < n; ++i) {
            scans[i].floor = startingFloor(list, anchor, members);
            minX = std::min(minX, p[i].x);
            maxX = std::max(maxX, p[i].x);
            minY = std::min(minY, p[i].y);
            maxY = std::max(maxY, p[i].y);
        }
        // One walk over the boxes serves every point; a box beside all of them is passed over at once.
        forEachBox(list, members, [&](const PhysBox& box) {
            if (box.lo[0] > maxX || box.hi[0] < minX || box.lo[1] > maxY || box.hi[1] < minY) return;
            for (std::size_t i = 0; i < n; ++i) {
                if (pointInPlan(box, p[i].x, p[i].y)) scans[i].add(box, zLo, zHi);
            }
        });
        for (std::size_t i = 0; i < n; ++i) {
            const FloorScan& scan = scans[i];
            const ICorner lo{p[i].x, p[i].y, zLo}, hi{p[i].x, p[i].y, zHi};
            // The same condition as in floorQuery; a point that needs the second pass walks the
            // boxes again on its own.
            floors[first + i] = !scan.anyQ || scan.touching ? scan.floor
                                                            : lowerIntoQ(list, members, lo, hi, true, scan.floor);
        }
    }
}

} // namespace tarnveil
