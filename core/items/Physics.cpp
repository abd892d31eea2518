#include "core/items/Physics.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/data/GameText.hpp"
#include "core/figures/Figure.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

namespace {

// Level corners are 32-bit, so a volume needs more than 64 bits.
__int128 overlap(const std::array<std::int64_t, 3>& alo, const std::array<std::int64_t, 3>& ahi,
                 const std::array<std::int64_t, 3>& blo, const std::array<std::int64_t, 3>& bhi) {
    __int128 volume = 1;
    for (int k = 0; k < 3; ++k) {
        const __int128 span = static_cast<__int128>(std::min(ahi[k], bhi[k])) - std::max(alo[k], blo[k]);
        if (span <= 0) return 0;
        volume *= span;
    }
    return volume;
}

} // namespace

// Until figure hulls are built from collision volumes, a hull is the type's extent around the position in x
// and y, rising from it in z.
FloorProbe floorProbe(World& world, const Figure& figure, const std::optional<Vec3>& at) {
    FloorProbe probe;
    const auto position = at ? at : figure.pos;
    if (!position) return probe;
    std::array<std::int64_t, 3> extent{0, 0, 0};
    const auto& extents = world.resources->extents();
    if (const auto it = extents.find(GameText::upper(figure.type)); it != extents.end()) extent = it->second;
    for (int k = 0; k < 3; ++k) {
        const auto c = static_cast<std::int64_t>(std::trunc((*position)[k]));
        probe.lo[k] = k < 2 ? c - extent[k] : c;
        probe.hi[k] = c + extent[k];
    }
    probe.floor = static_cast<std::int64_t>(std::trunc((*position)[2]));
    probe.onFloor = true;
    return probe;
}

// Until physics areas are built, no figure is in one.
std::optional<PhysArea> areaOf(World& world, Figure& figure) {
    (void)world;
    (void)figure;
    return std::nullopt;
}

std::int64_t freeVolume(World& world, const std::array<std::int64_t, 3>& lo, const std::array<std::int64_t, 3>& hi,
                        const std::vector<std::int64_t>& members) {
    const auto boxes = world.physBoxes();
    __int128 volume = overlap(lo, hi, lo, hi);
    for (const std::int64_t m : members) {
        if (m < 0 || m >= static_cast<std::int64_t>(boxes.size())) continue;
        const PhysBox& box = boxes[static_cast<std::size_t>(m)];
        if (box.state == 0) volume -= overlap(lo, hi, box.lo, box.hi);
        if (box.state == 1) volume += overlap(lo, hi, box.lo, box.hi);
    }
    const __int128 most = std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(std::clamp<__int128>(volume, -most, most));
}

std::optional<Vec3> waypointPosition(World& world, const std::string& name) {
    const std::string key = GameText::upper(name);
    const LevelObject* found = nullptr;
    for (const LevelObject& o : world.data.objs) {
        if (GameText::upper(o.name) != key) continue;
        if (o.tag == "WAYP") {
            found = &o;
            break;
        }
        if (!found) found = &o;
    }
    if (!found) return std::nullopt;
    Vec3 point{};
    const bool centre = found->tag != "WAYP" && found->pos2;
    for (int k = 0; k < 3; ++k) {
        const double a = static_cast<double>(found->pos[k]);
        point[k] = centre ? (a + static_cast<double>((*found->pos2)[k])) / 2.0 : a;
    }
    return point;
}

} // namespace tarnveil
