/*
 * Works out where a carried item sits on its holder and how a dropped one comes to rest.
 * gripTransform matches the item's slot to a limb, poses the skeleton for the frame on show and
 * lets limbGrip apply the type's ON_<slot> table to that limb's matrix. The result is in the body
 * frame, so a caller turns it by the negative heading and adds the figure's position, as
 * placeOnGround does. placeOnGround alone changes an item, and it needs the grip while owner and
 * slot are still set.
 */
#include "core/items/Grip.hpp"

#include <algorithm>
#include <limits>

#include "core/data/GameText.hpp"
#include "core/figures/Figure.hpp"
#include "core/items/FigureHull.hpp"
#include "core/items/Item.hpp"
#include "core/items/ItemDrawing.hpp"
#include "core/items/Physics.hpp"
#include "core/render/Scene.hpp"
#include "core/render/Skeleton.hpp"
#include "core/world/World.hpp"
#include "core/world/WorldAssets.hpp"

namespace tarnveil {

namespace {

// Table values are script integers: the products are taken wide and wrapped back, never overflowing.
std::int64_t scaled(std::int64_t value, std::int64_t times, std::int64_t by) {
    // The division truncates toward zero, so -10 degrees give -320 / 45 = -7, the mirror of +10.
    const __int128 wide = static_cast<__int128>(value) * times / by;
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(static_cast<unsigned __int128>(wide)));
}

// A type without the property gives an empty map. Each lookup then yields 0, which leaves the item
// at the limb's end, turned exactly like the limb.
std::map<std::string, std::int64_t> table(const World& world, const Item& item, const std::string& name) {
    const auto values = world.typeProperty(item.type, name);
    return values ? World::parseInts(*values) : std::map<std::string, std::int64_t>{};
}

} // namespace

std::int64_t gripAngle(std::int64_t degrees) { return scaled(degrees, 32, 45); }

std::int64_t gameLength(std::int64_t value) { return scaled(value, 2048, 100); }

std::int64_t gripTableValue(const std::map<std::string, std::int64_t>& table, const char* name) {
    const auto found = table.find(name);
    return found == table.end() ? 0 : found->second;
}

// The remainder keeps the sign: 450 degrees are 320 steps and become 64, while -7 stays -7.
int gripTurn(std::int64_t angle) { return static_cast<int>(angle % 256); }

std::optional<ItemPose> gripTransform(const World& world, const Figure& figure, const Item& item) {
    if (!figure.frames || figure.frames->empty() || !item.slot || !figure.assets) return std::nullopt;
    const auto& limbs = figure.assets->assets.skeleton.limbs;
    std::size_t limb = limbs.size();
    for (std::size_t i = 0; i < limbs.size(); ++i) {
        // Only the limb name is upper-cased here, so the slot must already be in upper case to
        // match.
        if (GameText::upper(limbs[i].name) == *item.slot) {
            limb = i;
            break;
        }
    }
    if (limb == limbs.size()) return std::nullopt;

    const auto& frames = *figure.frames;
    // idx may lie outside the frames; it is held to the first or last one. The empty case was
    // ruled out above, else the upper bound would be -1.
    const std::size_t index =
        static_cast<std::size_t>(std::clamp<std::int64_t>(figure.idx, 0, static_cast<std::int64_t>(frames.size()) - 1));
    const SkeletonPose pose = Skeleton::evaluatePose(&frames[index], limbs);
    const Vec3& start = pose.starts[limb];
    const Mat3& limbMatrix = pose.mats[limb];
    const double length = limbs[limb].length;
    Vec3 end;
    // A limb extends along the second row of its matrix, so its end is start + length * that row.
    for (int k = 0; k < 3; ++k) end[k] = start[k] + length * limbMatrix.r[1][k];

    const auto ints = table(world, item, "ON_" + *item.slot);
    const LimbGrip g = limbGrip(limbMatrix, ints);
    ItemPose result{{}, g.grip};
    for (int k = 0; k < 3; ++k) result.pos[k] = end[k] + g.shift[k] + g.reach * g.grip.r[1][k];
    return result;
}

// The turns go K, I, J about axes 2, 0 and 1, and since rotations do not commute the order is part
// of the result. The offset is turned by the limb's matrix, not the grip's, so changing a table's
// angles leaves shift alone and swings only the reach.
LimbGrip limbGrip(const Mat3& limbMatrix, const std::map<std::string, std::int64_t>& table) {
    LimbGrip g;
    g.grip = limbMatrix.rotate(gripTurn(gripAngle(gripTableValue(table, "K"))), 2)
                 .rotate(gripTurn(gripAngle(gripTableValue(table, "I"))), 0)
                 .rotate(gripTurn(gripAngle(gripTableValue(table, "J"))), 1);
    const Vec3 offset{static_cast<double>(gameLength(gripTableValue(table, "X"))),
                      static_cast<double>(gameLength(gripTableValue(table, "Y"))),
                      static_cast<double>(gameLength(gripTableValue(table, "Z")))};
    g.reach = static_cast<double>(gameLength(gripTableValue(table, "LENGTH")));
    g.shift = limbMatrix.transform(offset);
    return g;
}

Mat3 groundMatrix(const World& world, const Item& item) {
    const auto ints = table(world, item, "ON_GROUND");
    const auto turns = [&](const char* name) {
        return static_cast<double>(gripTableValue(ints, name)) * 256.0 / 360.0;
    };
    return Mat3::identity.rotateByTurns(turns("I"), 0).rotateByTurns(turns("K"), 2).rotateByTurns(turns("J"), 1);
}

void placeOnGround(World& world, const Figure& figure, Item& item) {
    if (!figure.pos) return;
    const Vec3& at = *figure.pos;
    const Mat3 matrix = groundMatrix(world, item);

    Vec3 spot = at;
    // The grip gives only the plane position; without one the item goes down at the figure's own
    // spot.
    if (const auto grip = gripTransform(world, figure, item)) {
        const Vec3 placed = Scene::place({grip->pos}, at, -figure.heading).front();
        spot[0] = placed[0];
        spot[1] = placed[1];
    }
    const Hull box = hull(world, figure, at);
    const std::int64_t floor = floorUnder(world, 0, nullptr, box.lo, box.hi);
    spot[2] = floor > kNoFloor ? static_cast<double>(floor) : at[2] - static_cast<double>(footOffset(figure));
    // The lowest vertex is measured after turning. With the floor at 100 and a lowest point of
    // -30, the item's origin goes to 130. An empty mesh must be skipped, as lowest would still be
    // infinite.
    if (const EORMesh* mesh = itemMesh(world, item.type); mesh && !mesh->verts.empty()) {
        double lowest = std::numeric_limits<double>::infinity();
        for (const Vec3& v : mesh->verts) lowest = std::min(lowest, matrix.transform(v)[2]);
        spot[2] -= lowest;
    }

    item.owner.reset();
    item.slot.reset();
    item.pos = spot;
    item.matrix = matrix;
}

} // namespace tarnveil
