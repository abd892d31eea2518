/*
 * Carries out two script statements: one shifts a PHYS volume vertically, the other carries
 * figures and items from one volume to another. Both split their arguments into words and numbers,
 * then warn and return before changing anything if a check fails. They are linked through each
 * figure's storedHull: moving a volume records where the figures stood, and a teleport in the same
 * tick uses that record instead of probing the floor again. Changing a volume also drops the
 * world's box list and area cache, which were derived from the old corners.
 */
#include "core/items/PhysStatements.hpp"

#include <optional>
#include <utility>

#include "core/data/GameText.hpp"
#include "core/figures/Figure.hpp"
#include "core/figures/Missile.hpp"
#include "core/items/Item.hpp"
#include "core/items/Physics.hpp"
#include "core/screens/Presentation.hpp"
#include "core/script/ScriptMath.hpp"
#include "core/world/IntegerGeometry.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

namespace {

// The first record of that name wins. The comparison is exact and the words arrive in upper case,
// so a record is found only if its own name is in upper case.
const Phys* physNamed(const World& world, const std::string& name) {
    for (const Phys& phys : world.data.phys)
        if (phys.name == name) return &phys;
    return nullptr;
}

Phys* physNamed(World& world, const std::string& name) {
    for (Phys& phys : world.data.phys)
        if (phys.name == name) return &phys;
    return nullptr;
}

// (to extent × 256) / from extent on one axis; 256 for a flat source.
std::int64_t axisScale(const ICorner& fromLo, const ICorner& fromHi, const ICorner& toLo, const ICorner& toHi, int k) {
    // A flat source would mean dividing by zero; 256 is a scale of one.
    if (fromHi[k] == fromLo[k]) return 256;
    // A source 512 wide and a target 1024 wide give 1024 × 256 / 512 = 512, which doubles offsets.
    const std::int64_t to = ScriptMath::mul(ScriptMath::sub(toHi[k], toLo[k]), 256);
    return low32Signed(ScriptMath::divide(to, ScriptMath::sub(fromHi[k], fromLo[k])));
}

// At scale 512 an offset of 100 lands 100 × 512 >> 8 = 200 from the target's low corner. The
// product is cut to signed 32 bits before the shift, and the shift rounds down.
std::int64_t carried(std::int64_t v, std::int64_t fromLo, std::int64_t scale, std::int64_t toLo) {
    return ScriptMath::add(low32Signed(ScriptMath::mul(ScriptMath::sub(v, fromLo), scale) >> 8), toLo);
}

} // namespace

// Words and numbers land in separate lists, so the statements cannot tell how the two were
// interleaved.
WordsAndNumbers wordsAndNumbers(const std::vector<ScriptValue>& args) {
    Presentation::FlatArguments flat = Presentation::flattenArgs(args);
    WordsAndNumbers out;
    out.names.reserve(flat.texts.size());
    for (const std::string& text : flat.texts) out.names.push_back(GameText::upper(text));
    out.numbers = std::move(flat.integers);
    return out;
}

Hull standingHull(World& world, const Figure& figure) {
    const FloorProbe probe = floorProbe(world, figure);
    return {probe.lo, probe.hi};
}

void setFloorOfPhys(World& world, const std::vector<ScriptValue>& args) {
    const WordsAndNumbers words = wordsAndNumbers(args);
    if (words.names.empty() || words.names[0].empty()) {
        world.warnOnce("SETFLOOROFPHYS: needs a PHYS name (error 0xfc)");
        return;
    }
    const std::string& name = words.names[0];
    // Only the low 16 bits count, so 65536 is refused as zero.
    if (words.numbers.empty() || ScriptMath::low16(words.numbers[0]) == 0) {
        world.warnOnce("SETFLOOROFPHYS " + name + ": needs a non-zero floor (error 0xfd)");
        return;
    }
    // The 16 bits are read as signed: 10 gives a floor at 2560, 65535 means -1 and gives -256.
    const std::int64_t floor = ScriptMath::low16Signed(words.numbers[0]) * 256;
    Phys* phys = physNamed(world, name);
    if (!phys) {
        world.warnOnce("SETFLOOROFPHYS " + name + ": no such PHYS (error 0x8b)");
        return;
    }
    const std::int64_t state = physState(world, name, phys->state);
    if (state > 1) {
        world.warnOnce("SETFLOOROFPHYS " + name + ": PHYS state " + std::to_string(state) + " (error 0x100)");
        return;
    }
    const std::int64_t height = ScriptMath::sub(truncateToInt64(phys->hi[2]), truncateToInt64(phys->lo[2]));
    // An open volume is stood on at its bottom, a solid one on its top. For a volume from 1000 to
    // 3000 and a floor of 2560, the open one becomes 2560 to 4560 and the solid one 560 to 2560.
    const std::int64_t lo = state == 0 ? floor : ScriptMath::sub(floor, height);
    const std::int64_t hi = state == 0 ? ScriptMath::add(floor, height) : floor;

    // Where everyone stood before the volume moved decides a teleport later in this tick.
    const std::int64_t tick = world.vmTick();
    for (const auto& figure : world.figures.values()) {
        // The first record of a tick is kept, so after several moves in one tick it still shows
        // the stance before the first. This loop must run before the corners change, since
        // standingHull probes the floor.
        if (!figure->pos || (figure->storedHull && figure->storedHull->tick == tick)) continue;
        const Hull hull = standingHull(world, *figure);
        figure->storedHull = Figure::StoredHull{tick, hull.lo, hull.hi};
    }

    phys->lo[2] = static_cast<double>(lo);
    phys->hi[2] = static_cast<double>(hi);
    // physBoxes returns the held list if there is one, so the reset has to come first. A list is
    // held again only if one was held before; the areas are left for currentAreas to rebuild.
    const bool built = world.boxes.has_value();
    world.boxes.reset();
    world.areaCache.reset();
    if (built) world.boxes = world.physBoxes();
}

void teleportAllOnPhys(World& world, const std::vector<ScriptValue>& args) {
    const WordsAndNumbers words = wordsAndNumbers(args);
    if (words.names.size() < 2 || words.names[0].empty() || words.names[1].empty()) {
        world.warnOnce("TELEPORTALLONPHYS: needs two PHYS names (error 0xff)");
        return;
    }
    const Phys* from = physNamed(std::as_const(world), words.names[0]);
    const Phys* to = physNamed(std::as_const(world), words.names[1]);
    if (!from || !to) {
        // When both names are unknown, the warning gives the first.
        world.warnOnce("TELEPORTALLONPHYS " + words.names[from ? 1 : 0] + ": no such PHYS (error 0x15)");
        return;
    }
    // Only the target's state is checked; the source may have any.
    const std::int64_t state = physState(world, to->name, to->state);
    if (state > 1) {
        world.warnOnce("TELEPORTALLONPHYS " + words.names[1] + ": PHYS state " + std::to_string(state));
        return;
    }
    const ICorner fromLo = truncatedCorner(from->lo), fromHi = truncatedCorner(from->hi);
    const ICorner toLo = truncatedCorner(to->lo), toHi = truncatedCorner(to->hi);
    const std::int64_t scaleX = axisScale(fromLo, fromHi, toLo, toHi, 0);
    const std::int64_t scaleY = axisScale(fromLo, fromHi, toLo, toHi, 1);
    const std::int64_t target = state == 0 ? toLo[2] : toHi[2];
    // The comparisons are strict and ignore height: a hull that touches the source's edge stays
    // behind, while one far above it is carried along.
    const auto inside = [&](std::int64_t loX, std::int64_t hiX, std::int64_t loY, std::int64_t hiY) {
        return fromLo[0] < loX && hiX < fromHi[0] && fromLo[1] < loY && hiY < fromHi[1];
    };
    const auto moved = [&](const std::array<std::int64_t, 3>& at, std::int64_t z) {
        return Vec3{static_cast<double>(carried(at[0], fromLo[0], scaleX, toLo[0])),
                    static_cast<double>(carried(at[1], fromLo[1], scaleY, toLo[1])), static_cast<double>(z)};
    };

    // Moves are gathered first and applied after both scans, so no test sees a position this
    // statement has already changed.
    std::vector<std::pair<std::shared_ptr<Item>, Vec3>> items;
    for (const auto& item : world.items.values()) {
        if (!item->pos) continue;
        const auto at = roundedPosition(*item->pos);
        if (!inside(at[0], at[0], at[1], at[1])) continue;
        // These items are placed above the surface by their z extent, the others right on it: with
        // a target of 2560 and an extent of 40, z is 2600 instead of 2560.
        const bool lifted = item->physicsLoaded || dynamic_cast<const Missile*>(item.get());
        items.emplace_back(item, moved(at, ScriptMath::add(target, lifted ? item->extent[2] : 0)));
    }
    const std::int64_t tick = world.vmTick();
    std::vector<std::pair<std::shared_ptr<Figure>, Vec3>> figures;
    for (const auto& figure : world.figures.values()) {
        if (!figure->pos) continue;
        // A hull from an earlier tick is out of date, so the figure is probed again.
        const Hull hull = figure->storedHull && figure->storedHull->tick == tick
                              ? Hull{figure->storedHull->lo, figure->storedHull->hi}
                              : standingHull(world, *figure);
        if (!inside(hull.lo[0], hull.hi[0], hull.lo[1], hull.hi[1])) continue;
        Vec3 to = moved(roundedPosition(*figure->pos), 0);
        // Shifts z by the distance from the hull's bottom to the target, keeping the figure's
        // height above its own hull bottom: z 900 with a bottom at 800 and a target of 2560 gives
        // 2660.
        to[2] = (*figure->pos)[2] + static_cast<double>(ScriptMath::sub(target, hull.lo[2]));
        figures.emplace_back(figure, to);
    }

    for (auto& [item, to] : items) {
        item->pos = to;
        // Speed and step are cleared so that the item does not carry its old motion to the new
        // place.
        item->vel = {0, 0, 0};
        item->step = {0, 0, 0};
    }
    for (auto& [figure, to] : figures) setFigurePosition(world, *figure, to, false);
}

} // namespace tarnveil
