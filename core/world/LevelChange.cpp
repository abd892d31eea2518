/*
 * Moves the game from one level to another and finds standing room for what arrives.
 * loadLevelStatement notes what stands in the named volume as offsets from its centre, ends old
 * sounds, processes and scripts, loads the new level and adds the offsets to the arrival point.
 * Figures then go through placeFigure, which asks floorUnder for a height and steps aside while
 * freeVolume reports an obstacle. The offsets must be taken before the load, because
 * World::loadLevelFile replaces the figure map.
 */
#include "core/world/LevelChange.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/audio/SoundEffects.hpp"
#include "core/data/GameText.hpp"
#include "core/figures/Figure.hpp"
#include "core/figures/Missile.hpp"
#include "core/items/Item.hpp"
#include "core/items/FigureHull.hpp"
#include "core/items/Physics.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/World.hpp"
#include "core/world/WorldAssets.hpp"

namespace tarnveil {

namespace {

// Stands for "no floor yet": floorUnder starts from it and gives none unless its final height lies
// above it.
constexpr std::int64_t noFloor = -819200;
constexpr double placeStep = 204;
constexpr int placeMoves = 21;

// An integer in decimal, a string as it is, a list in its quoted form.
std::string argumentText(const ScriptValue& value) {
    if (value.isInt()) return std::to_string(value.asInt());
    if (value.isStr()) return value.str();
    return pyRepr(value);
}

bool overlapsVolume(const std::array<double, 3>& alo, const std::array<double, 3>& ahi,
                    const VolumeBox& box) {
    for (int k = 0; k < 3; ++k) {
        if (alo[k] > static_cast<double>(box.hi[k]) || ahi[k] < static_cast<double>(box.lo[k])) return false;
    }
    return true;
}

Vec3 vecPlus(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 vecMinus(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// Shares ownership of the figure, so it stays alive while loadLevelFile replaces the figure map.
struct Traveller {
    std::shared_ptr<Figure> figure;
    Vec3 offset{};
};
struct TravellingItem {
    std::shared_ptr<Item> item;
    Vec3 offset{};
};

} // namespace

// All objects are searched for IMAG before PHYS is tried, so an IMAG object wins even over an
// earlier PHYS one. Only the object's name is upper-cased here, not the argument.
std::optional<VolumeBox> volumeBox(const World& world, const std::string& name) {
    for (const char* tag : {"IMAG", "PHYS"}) {
        for (const LevelObject& o : world.data.objs) {
            // An object without a second corner is no volume.
            if (o.tag != tag || !o.pos2 || GameText::upper(o.name) != name) continue;
            VolumeBox box;
            for (int k = 0; k < 3; ++k) {
                box.lo[k] = std::min(o.pos[k], (*o.pos2)[k]);
                box.hi[k] = std::max(o.pos[k], (*o.pos2)[k]);
            }
            return box;
        }
    }
    return std::nullopt;
}

// Takes the highest candidate at (x, y): a box of state 0 offers its bottom, one of state 1 its
// top if its bottom lies below z. With a state 0 box from 0 to 300 and a state 1 box from 0 to 80,
// z = 100 gives 80, but z = 0 gives 0.
std::optional<std::int64_t> floorUnder(World& world, std::int64_t x, std::int64_t y, std::int64_t z) {
    const auto boxes = world.physBoxes();
    const auto inFootprint = [&](const PhysBox& b) {
        return b.lo[0] <= x && x <= b.hi[0] && b.lo[1] <= y && y <= b.hi[1];
    };
    std::int64_t best = noFloor;
    bool q = false;
    bool inside = false;
    for (const PhysBox& b : boxes) {
        if (!inFootprint(b)) continue;
        if (b.state == 0) {
            best = std::max(best, b.lo[2]);
            if (!b.name.empty() && b.name[0] == 'Q') q = true;
        } else if (b.state == 1) {
            if (b.lo[2] < z && b.hi[2] > best) best = b.hi[2];
            inside = b.lo[2] <= z && z <= b.hi[2];
        }
    }
    // State 0 boxes with a name starting with Q may lower the result again, to the lowest bottom
    // among those whose top is not below z. If another box gave 100 and a Q box spans -200 to 150,
    // z = 50 gives -200.
    if (q && !inside) {
        for (const PhysBox& b : boxes) {
            if (b.state == 0 && !b.name.empty() && b.name[0] == 'Q' && inFootprint(b) && z <= b.hi[2] && b.lo[2] < best)
                best = b.lo[2];
        }
    }
    if (best > noFloor) return best;
    return std::nullopt;
}

// Clears the figure's movement, then tests spots until freeVolume reports nothing in the way. A
// figure with noCollide stays exactly at the given position. probeHeight is the same for each try,
// so a floor found earlier does not shift the next search.
void placeFigure(World& world, Figure& figure, const Vec3& position, double probeHeight,
                 std::pair<double, double> reference, bool raw) {
    figure.pos = position;
    figure.go.reset();
    figure.manualControl = false;
    figure.vx = figure.vy = figure.vz = 0;
    figure.step = {0, 0, 0};
    if (figure.noCollide) return;
    Vec3& pos = *figure.pos;
    for (int attempt = 0;;) {
        // With raw the caller has already worked out the height, so the first try keeps it. After
        // a sideways step the floor may differ and is looked up; if there is none, probeHeight
        // takes its place.
        if (!(attempt == 0 && raw) && figure.gravity) {
            const auto floor = floorUnder(world, static_cast<std::int64_t>(std::trunc(pos[0])),
                                          static_cast<std::int64_t>(std::trunc(pos[1])),
                                          static_cast<std::int64_t>(std::trunc(probeHeight)));
            pos[2] = (floor ? static_cast<double>(*floor) : probeHeight) + static_cast<double>(footOffset(figure));
        }
        const std::vector<std::int64_t> members = membersOrAll(world, areaOf(world, pos, figure));
        const FloorProbe probe = floorProbe(world, figure);
        if (freeVolume(world, members, probe.lo, probe.hi) <= 0) return;
        ++attempt;
        // Each axis steps toward the reference on its own and then swings around it: from x = 1000
        // with a reference of 1500 the tries are 1204, 1408, 1612 and 1408 again.
        pos[0] += pos[0] <= reference.first ? placeStep : -placeStep;
        pos[1] += pos[1] <= reference.second ? placeStep : -placeStep;
        // Bounds the loop: the spot after the last move is accepted without another floor search
        // or test.
        if (attempt == placeMoves) return;
    }
}

// Does nothing when the virtual machine is gone or its scripts have no block of that name, so an
// event is recorded only if a handler is spawned for it.
void World::spawnEvent(const std::string& name) {
    const auto attached = vm.lock();
    if (!attached || !attached->blocks.count(name)) return;
    events.push_back({attached->tick, name});
    attached->spawn(ScriptValue(name), {}, std::nullopt, true, std::string("level"));
}

bool spawnLevelBlock(World& world, const Figure& figure, const std::string& name, const Item* item) {
    const auto attached = world.vm.lock();
    if (!attached || !attached->blocks.count(name)) return false;
    ScriptContext context;
    context.curFig = figure.name;
    if (item) context.curItem = item->key;
    attached->spawn(ScriptValue(name), {}, context, true);
    return true;
}

void loadLevelStatement(World& world, const std::vector<ScriptValue>& args, const std::shared_ptr<ScriptProcess>& caller) {
    const auto attached = world.vm.lock();
    if (!attached || args.empty()) return;

    for (const auto& item : world.items.values()) {
        const auto missile = std::dynamic_pointer_cast<Missile>(item);
        if (!missile || missile->dead) continue;
        if (!missileHitFigure(world, *missile)) endMissile(world, *missile);
    }

    const std::string name = GameText::upper(argumentText(args[0]));
    if (!world.levelFileURL(name)) {
        world.warnOnce("LOADLEVEL " + name + ": no such level");
        return;
    }

    std::optional<std::string> volume;
    std::optional<std::string> arrival;
    // Two arguments mean level and arrival, even if the second is a number. In "CAVE", "DOOR",
    // "ENTRY" the volume is DOOR and the arrival ENTRY. In "CAVE", "ENTRY", 7 there is no volume,
    // and 7 is the handle of the sound to keep.
    if (args.size() == 2) {
        arrival = GameText::upper(argumentText(args[1]));
    } else if (args.size() >= 3 && args[1].isStr() && args[2].isStr()) {
        volume = GameText::upper(args[1].str());
        arrival = GameText::upper(args[2].str());
    } else if (args.size() >= 2 && args[1].isStr()) {
        arrival = GameText::upper(args[1].str());
    }
    std::optional<std::int64_t> keep;
    for (const ScriptValue& a : args) {
        if (a.isInt()) {
            keep = a.asInt();
            break;
        }
    }

    std::vector<Traveller> travellers;
    std::vector<TravellingItem> travellingItems;
    std::optional<Vec3> playerOffset;
    if (volume) {
        const auto box = volumeBox(world, *volume);
        if (!box) {
            world.warnOnce("LOADLEVEL " + name + " " + argumentText(args[1]) + " " + argumentText(args[2]) +
                           ": no volume " + *volume + " (error 0x8b): the caller ends, no level change");
            attached->finish(caller);
            return;
        }
        // The origin of the offsets: the middle in x and y, cut to whole units, and the bottom in
        // z. A box from 100 to 203 in x has its centre at 151, so a figure at 160 has offset 9 and
        // is first put at 1009 for an arrival at 1000.
        const Vec3 c{std::trunc((static_cast<double>(box->lo[0]) + static_cast<double>(box->hi[0])) * 0.5),
                     std::trunc((static_cast<double>(box->lo[1]) + static_cast<double>(box->hi[1])) * 0.5),
                     static_cast<double>(box->lo[2])};
        for (const std::string& key : world.figures.keys()) {
            // The player is no traveller: loadLevelFile keeps that figure itself, and its offset
            // is taken below without testing it against the box.
            if (world.playerName() && key == *world.playerName()) continue;
            const auto& figure = *world.figures.find(key);
            if (!figure->pos) continue;
            const FloorProbe hull = floorProbe(world, *figure);
            std::array<double, 3> lo{}, hi{};
            for (int k = 0; k < 3; ++k) {
                lo[k] = static_cast<double>(hull.lo[k]);
                hi[k] = static_cast<double>(hull.hi[k]);
            }
            if (overlapsVolume(lo, hi, *box)) travellers.push_back({figure, vecMinus(*figure->pos, c)});
        }
        for (const auto& item : world.items.values()) {
            if (item->owner || !item->pos || std::dynamic_pointer_cast<Missile>(item)) continue;
            // Must come before the box is built, which reaches the item's extent to both sides of
            // its position.
            world.loadItemPhysics(*item);
            std::array<double, 3> lo{}, hi{};
            for (int k = 0; k < 3; ++k) {
                lo[k] = (*item->pos)[k] - static_cast<double>(item->extent[k]);
                hi[k] = (*item->pos)[k] + static_cast<double>(item->extent[k]);
            }
            if (overlapsVolume(lo, hi, *box)) travellingItems.push_back({item, vecMinus(*item->pos, c)});
        }
        if (const auto hero = world.player(); hero && hero->pos) {
            const Vec3 d = vecMinus(*hero->pos, c);
            playerOffset = Vec3{std::trunc(d[0]), std::trunc(d[1]), std::trunc(d[2])};
        }
    }

    world.presentation.installed = std::vector<std::int64_t>(768, 0);
    if (!arrival)
        world.warnOnce("LOADLEVEL " + name + ": no arrival point (engine requires one); PLAYER keeps its position");

    for (const World::SoundHandle sound : std::vector<World::SoundHandle>(world.soundHandles)) {
        if (keep && sound.handle == *keep) continue;
        if (const auto p = attached->process(sound.handle); p && !p->done) attached->finish(p);
        if (soundListed(world, sound.handle)) world.soundStops.push_back({attached->tick, sound.handle});
    }
    std::optional<std::int64_t> kept;
    if (keep && soundListed(world, *keep)) kept = keep;

    attached->killLevelOwned(caller, kept);
    attached->unloadScripts();
    try {
        attached->loadLevel(name, world.resources->library());
    } catch (const std::exception&) {
        // The level's data may still load; its scripts are simply missing.
    }
    attached->endUnloaded(caller);

    std::vector<std::string> travellerNames;
    for (const Traveller& t : travellers) travellerNames.push_back(t.figure->name);
    std::set<std::string> keptItems;
    for (const TravellingItem& t : travellingItems) keptItems.insert(t.item->key);
    try {
        world.loadLevelFile(name, travellerNames, keptItems);
    } catch (const std::exception& error) {
        // loadLevelFile reads and builds the new level before changing the World, so when that
        // fails the old figures are still in their map and nothing needs placing.
        world.warnOnce("LOADLEVEL " + name + ": " + error.what());
        return;
    }
    // Has to follow the load, which starts the figure map afresh with only the player; travellers
    // entered earlier would be lost.
    for (const Traveller& t : travellers) world.figures.setValue(t.figure, t.figure->name);
    // A restored game starts on its saved camera; in a level without that camera, falling back to it would
    // draw this level through another level's room.
    if (world.defaultCamera && !world.data.cameras.count(*world.defaultCamera)) world.defaultCamera.reset();

    std::optional<Vec3> point;
    if (arrival) {
        point = waypointPosition(world, *arrival);
        if (!point)
            world.warnOnce("LOADLEVEL " + name + ": arrival " + *arrival +
                           " not found (error 0x136); PLAYER keeps its position");
    }
    std::optional<Vec3> logged;
    if (point) {
        const Vec3 p = *point;
        const std::pair<double, double> reference{p[0], p[1]};
        for (const Traveller& t : travellers)
            placeFigure(world, *t.figure, vecPlus(p, t.offset), p[2] + t.offset[2], reference, false);
        // Items move by their offset alone, without a search for a floor or a free spot, and
        // arrive at rest.
        for (const TravellingItem& t : travellingItems) {
            t.item->pos = vecPlus(p, t.offset);
            t.item->vel = {0, 0, 0};
            t.item->step = {0, 0, 0};
        }
        if (const auto hero = world.player()) {
            if (playerOffset) {
                placeFigure(world, *hero, vecPlus(p, *playerOffset), p[2] + (*playerOffset)[2], reference,
                            false);
            } else if (hero->gravity && !hero->noCollide) {
                // The floor is searched from the arrival point's own height. raw then keeps the
                // result for the first try, so the foot offset is not added a second time.
                const auto floor = floorUnder(world, static_cast<std::int64_t>(std::trunc(p[0])),
                                              static_cast<std::int64_t>(std::trunc(p[1])),
                                              static_cast<std::int64_t>(std::trunc(p[2])));
                const double z = (floor ? static_cast<double>(*floor) : p[2]) + static_cast<double>(footOffset(*hero));
                placeFigure(world, *hero, {p[0], p[1], z}, z, reference, true);
            } else {
                const double z = p[2] - static_cast<double>(hero->frameRootZ());
                placeFigure(world, *hero, {p[0], p[1], z}, z, reference, true);
            }
            logged = hero->pos;
        }
    }
    world.shownPicture.reset();
    world.levelLoads.push_back({attached->tick, name, arrival, logged});
    world.spawnEvent(name + "_LOAD");
}

} // namespace tarnveil
