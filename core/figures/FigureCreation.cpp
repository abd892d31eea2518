/*
 * Finds or builds the World's figures, resolves names to positions and sets a level's figures
 * aside. A figure is built on the first makeFigure call for its name and registered in figures
 * under its key, so later lookups share one object; the position lookups can trigger this too.
 * Energy is not kept in the figure but read from the first element of its script object record.
 */
#include <cmath>
#include <numbers>
#include <mutex>
#include <set>

#include "core/data/GameText.hpp"
#include "core/figures/Figure.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

namespace {

// A figure of the type in STAND, with its speed and elasticity; none while the type has no assets.
std::shared_ptr<Figure> newFigure(const GameResources& resources, const std::string& key, const std::string& type) {
    std::shared_ptr<WorldAssets> assets;
    {
        // The lock covers just the asset lookup; the property reads and the motion start run after
        // its release.
        std::lock_guard guard(resources.lock());
        assets = resources.worldAssets(type);
    }
    if (!assets) return nullptr;
    auto figure = std::make_shared<Figure>(key, type, assets, resources.figureProperty(key, type, "MY_SPEED", 512),
                                           resources.figureProperty(key, type, "ELASTICITY", 200));
    // The result is ignored: a type without STAND still yields a figure, but one without frames.
    figure->setMotion("STAND", true, false, false, false);
    return figure;
}

} // namespace

std::int64_t World::energy(const Figure& figure) const {
    auto attached = vm.lock();
    if (!attached) return 0;
    // Asked every tick: the record is read where it lies, not copied.
    const auto it = attached->objects.find(figureKey(figure.name));
    // Without an interpreter, a record or an integer first element the answer is 0, the same as
    // for a dead figure.
    if (it == attached->objects.end()) return 0;
    const std::vector<ScriptValue>& record = it->second;
    return !record.empty() && record[0].isInt() ? record[0].asInt() : 0;
}

std::shared_ptr<Figure> World::makeFigure(const std::optional<std::string>& name) {
    if (!name || name->empty()) return nullptr;
    const std::string key = objectKey(*name);
    // Checked before the figures map, so a killed name yields none even while its figure is still
    // registered.
    if (killedFigures.count(key)) return nullptr;
    if (const auto* existing = figures.find(key)) return *existing;

    if (auto def = data.figDefs.find(key); def != data.figDefs.end()) {
        const FigureDef& d = def->second;
        auto figure = newFigure(*resources, key, d.type);
        if (!figure) return nullptr;
        figure->pos = d.pos;
        const auto rec = data.figRecs.find(key);
        if (rec != data.figRecs.end()) {
            const auto m = rec->second.matrix();
            // Degrees from -180 to 180, taken from the second matrix row: entries (0, 1) give 0
            // and (1, 0) give 90.
            figure->heading = std::atan2(static_cast<double>(m[1][0]), static_cast<double>(m[1][1])) * (180.0 / std::numbers::pi);
        }
        figure->viewCams = d.cams.value_or(std::vector<std::string>{});
        figure->gravity = (d.flags & ObjRec::flagGravity) != 0;
        figure->noCollide = (d.flags & ObjRec::flagCollisions) != 0;
        figure->bouncy = (d.flags & ObjRec::flagBouncy) != 0;
        figure->aiType = d.aiName;
        // A positive aiOff becomes the starting hold count, so stepAI starts nothing until
        // switchAI has undone it.
        figure->hold = d.aiOff;
        figure->hidden = (d.flags & ObjRec::flagHidden) != 0;
        // Runs after the definition's fields are set, so whatever the record changes wins over
        // them.
        if (rec != data.figRecs.end()) applyFigureRecord(*figure, rec->second);
        figures.setValue(figure, key);
        return figure;
    }

    // The game has no player figure yet and the level defines none: the default one, not placed.
    if (key == "PLAYER" && !playerName_) {
        auto figure = newFigure(*resources, key, "KAI");
        if (!figure) return nullptr;
        // Set only once the figure exists: if its assets are missing, the name stays unset and a
        // later call can try again.
        setPlayerName("PLAYER");
        figure->bouncy = resources->figureProperty("PLAYER", "KAI", "IS_BOUNCY", 0) != 0;
        figures.setValue(figure, key);
        return figure;
    }
    return nullptr;
}

std::optional<World::NamedPosition> World::namedPosition(const std::string& name) {
    const std::string key = objectKey(name);
    // A placed figure wins over a point of the same name, and a point over building the figure.
    // The flag is true for a figure's position.
    if (const auto* f = figures.find(key); f && (*f)->pos) return NamedPosition{*(*f)->pos, true};
    if (auto p = data.points.find(key); p != data.points.end()) return NamedPosition{p->second, false};
    if (auto f = makeFigure(name); f && f->pos) return NamedPosition{*f->pos, true};
    return std::nullopt;
}

std::optional<World::NamedPosition> World::targetPosition(const std::string& name) {
    const std::string key = objectKey(name);
    // Known figures and waypoints come before IMAG objects; a figure that is defined but not yet
    // built is tried only after them.
    if (figures.contains(key) || data.waypoints.count(key)) return namedPosition(name);
    for (const LevelObject& o : data.objs) {
        if (o.tag != "IMAG" || !o.pos2 || GameText::upper(o.name) != key) continue;
        Vec3 centre{};
        // Midpoint of the two corners, cut toward zero: 3 and 6 give 4, -3 and -6 give -4.
        for (int k = 0; k < 3; ++k) centre[k] = std::trunc((static_cast<double>(o.pos[k]) + static_cast<double>((*o.pos2)[k])) * 0.5);
        return NamedPosition{centre, false};
    }
    return namedPosition(name);
}

void World::stashLevelFigures(const std::vector<std::string>& travellers) {
    if (level.empty()) return;
    std::set<std::string> keep{playerName_.value_or(""), "PLAYER"};
    for (const std::string& t : travellers) keep.insert(GameText::upper(t));
    auto attached = vm.lock();

    OrderedMap<std::shared_ptr<Figure>> stash;
    for (const std::string& key : figures.keys()) {
        const auto& f = *figures.find(key);
        // The player and the travellers are left untouched, with their tasks still running.
        if (keep.count(key) || keep.count(f->name)) continue;
        // Running tasks are dropped, so a figure taken from the stash carries no old process or
        // walk; with aiProc empty, stepAI can start its script afresh.
        f->aiProc.reset();
        f->go.reset();
        f->afterGo.reset();
        f->confront.reset();
        f->area.reset();
        f->taskName.reset();
        f->heldPose.reset();
        f->unwaited = false;
        f->idleRequest = false;

        // A one-shot motion is put at its end: with 12 frames, idx becomes 11.
        if (f->frames && f->motion && !f->currentMotionLoops()) f->holdLastFrame();
        // DIE becomes the lasting death pose only when the record's first element is not a
        // positive integer; an empty or missing record leaves the figure as it is.
        if (f->motion == "DIE" && f->frames && attached) {
            auto record = attached->objects.find(objectKey(key));
            if (record != attached->objects.end() && !record->second.empty() &&
                !(record->second[0].isInt() && record->second[0].asInt() > 0))
                f->holdDeathPose();
        }
        stash.setValue(f, key);
    }
    // Replaces an earlier stash of the same level. The stash shares its figures with the live map,
    // which is not emptied here.
    levelFigures.insert_or_assign(level, std::move(stash));
}

void World::seedObjectRecords() {
    auto attached = vm.lock();
    if (!attached) return;
    for (const auto& [key, record] : data.recordLocals) {
        // Only absent records are added, so values that scripts have already changed, such as
        // energy, are kept.
        if (!attached->objects.count(key)) attached->objects.emplace(key, record);
    }
}

} // namespace tarnveil
