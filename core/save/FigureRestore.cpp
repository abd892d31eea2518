// Figures and items of a restored game, and the record-to-figure rule level loading shares.
#include <algorithm>
#include <deque>
#include <mutex>

#include "core/data/GameText.hpp"
#include "core/figures/Figure.hpp"
#include "core/items/Item.hpp"
#include "core/items/Physics.hpp"
#include "core/save/NativeRestore.hpp"
#include "core/save/SaveBytes.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/GameSession.hpp"
#include "core/world/World.hpp"
#include "core/world/WorldAssets.hpp"

namespace tarnveil {

namespace {

// The class word a task slot must carry before restoreFigureTasks reads a motion name from it.
constexpr std::uint16_t kMotionTaskClass = 0x46F5;

std::vector<ScriptValue> localValues(const ObjRec& record) {
    std::vector<ScriptValue> values;
    for (const std::int64_t v : record.locals()) values.emplace_back(v);
    return values;
}

// The name of a record's object: its own name when it has one, else the object's; upper case.
std::string recordName(const LevelIff::Object& object, const ObjRec& record) {
    std::string name = GameText::upper(record.inst());
    return name.empty() ? GameText::upper(object.name) : name;
}

} // namespace

// Puts a record's state on a figure whose position and assets are already set. The motion comes
// first, because the root height and the held poses below depend on the motion then in force. The
// index turns the record's object numbers into names, so it must number objects the way the
// record's source does: the level's data in World::applyFigureRecord, the saved records in
// restoreFigures.
void applyFigureRecord(World& world, Figure& figure, const ObjRec& record, const std::string& name,
                       const ObjectIndex& objects) {
    const std::string recorded = record.motion();
    if (!recorded.empty()) {
        if (!figure.setMotion(GameText::upper(recorded), true, false, false, false)) {
            world.warnOnce("resume: " + name + ": motion " + pyReprString(recorded) + " not found");
        } else if (figure.pos && figure.frames && !figure.frames->empty()) {
            // A motion without frames has no root height to take off.
            (*figure.pos)[2] -= figure.frames->front().pos[2];
        }
    }

    const std::int64_t flags = record.flags();
    figure.gravity = (flags & ObjRec::flagGravity) != 0;
    // A set bit switches noCollide on, although the constant is named for collisions.
    figure.noCollide = (flags & ObjRec::flagCollisions) != 0;
    figure.hidden = (flags & ObjRec::flagHidden) != 0;
    figure.invulnerable = (flags & ObjRec::flagInvulnerable) != 0;
    figure.bouncy = (flags & ObjRec::flagBouncy) != 0;
    figure.combat = (flags & ObjRec::flagCombat) != 0;

    figure.teeter = record.teeter();
    figure.zCap = record.zCap();
    // The override is left alone when the record agrees with the offset of the figure's type.
    if (!figure.assets || record.foot() != figure.assets->footOffset) figure.footOverride = record.foot();

    // A motion that does not loop and has no task behind it is no longer being played, so the
    // figure is held on its last frame.
    if (figure.motion && !figure.currentMotionLoops() && record.motionTask() == 0) figure.holdLastFrame();
    if (record.hp() < 1 && figure.motion == "DIE") figure.holdDeathPose();

    const auto velocity = record.velocity();
    figure.vx = velocity[0];
    figure.vy = velocity[1];
    figure.vz = velocity[2];

    const std::int64_t e = record.enemy();
    // An enemy tagged as the player is stored under the fixed word "PLAYER", not under the
    // object's own name.
    if (objects.tag(e) == "PLAY") {
        figure.enemy = "PLAYER";
    } else {
        figure.enemy = objects.name(e);
    }
    figure.avoid.clear();
    for (const auto& [waypoint, radius] : record.avoid()) {
        // A waypoint that cannot be resolved still keeps its entry, with an empty name.
        figure.avoid.emplace_back(objects.name(waypoint).value_or(""), radius);
    }
}

void World::applyFigureRecord(Figure& figure, const ObjRec& record) {
    const ObjectIndex objects{[this](std::int64_t i) { return data.objectName(i); },
                              [this](std::int64_t i) { return data.objectTag(i); }};
    tarnveil::applyFigureRecord(*this, figure, record, figure.name, objects);
}

namespace NativeRestore {

// Object numbers are 1-based: 1 is recs[0], while 0 and anything above count() give none.
std::optional<std::string> Names::objectName(std::int64_t i) const {
    if (i < 1 || i > count()) return std::nullopt;
    const auto& [object, record] = recs[static_cast<std::size_t>(i - 1)];
    if (record) return recordName(object, *record);
    return GameText::upper(object.name);
}

std::optional<std::string> Names::objectTag(std::int64_t i) const {
    if (i < 1 || i > count()) return std::nullopt;
    return recs[static_cast<std::size_t>(i - 1)].first.tag;
}

// Both functions hold a pointer to this Names, so the index must not outlive it.
ObjectIndex Names::index() const {
    return {[this](std::int64_t i) { return objectName(i); }, [this](std::int64_t i) { return objectTag(i); }};
}

// Builds a figure for each FIGR or PLAY object that has a record, skipping those whose type has no
// assets. The returned pairs keep each figure with its record, which restoreFigureTasks needs for
// the task numbers.
std::vector<std::pair<std::shared_ptr<Figure>, ObjRec>> restoreFigures(GameSession& session, const Names& names) {
    World& world = *session.world;
    ScriptVM& vm = *session.vm;
    const GameResources& resources = *world.resources;
    std::vector<std::pair<std::shared_ptr<Figure>, ObjRec>> made;
    for (const auto& [object, record] : names.recs) {
        if ((object.tag != "FIGR" && object.tag != "PLAY") || !record) continue;
        const std::string type = GameText::upper(record->name());
        const std::string name = recordName(object, *record);
        std::shared_ptr<WorldAssets> assets;
        {
            // The lock covers the lookup only; the shared pointer keeps the assets alive
            // afterwards.
            std::lock_guard guard(resources.lock());
            assets = resources.worldAssets(type);
        }
        if (!assets) {
            world.warnOnce("resume: no figure type " + record->name());
            continue;
        }
        const std::int64_t speed = resources.figureProperty(name, type, "MY_SPEED", 512);
        const std::int64_t elasticity = resources.figureProperty(name, type, "ELASTICITY", 200);
        auto figure = std::make_shared<Figure>(name, type, assets, speed, elasticity);
        const auto p = record->pos();
        figure->pos = Vec3{double(p[0]), double(p[1]), double(p[2])};
        figure->heading = record->heading();
        // A base motion that stays in force when the record names none or one that is not found.
        figure->setMotion("STAND", true, false, false, false);

        // The player gets no camera list, so no camera's absence from a list hides it. Other
        // figures get a list even when it is empty, and an empty one matches no camera.
        if (object.tag == "PLAY") {
            figure->viewCams.reset();
        } else {
            std::vector<std::string> cams;
            for (const std::string& cam : record->viewCams()) cams.push_back(GameText::upper(cam));
            figure->viewCams = std::move(cams);
        }
        const std::string ai = record->aiName();
        figure->aiType = ai.empty() ? std::nullopt : std::optional<std::string>(ai);
        // Signed, as level loading and the writer keep it: a saved -1 stays -1.
        figure->hold = record->aiOff();

        applyFigureRecord(world, *figure, *record, name, names.index());
        areaOf(world, *figure->pos, *figure);
        const Bytes triggers = record->inTrig();
        // Taken only when it has one byte for each of the level's triggers; otherwise the figure
        // keeps the state it was created with.
        if (triggers.size() == world.data.triggers.size()) figure->inTrig = triggers;

        world.figures.setValue(figure, name);
        if (object.tag == "PLAY") world.setPlayerName(name);

        // Locals recorded under "PLAYER" go to the world's player name when one is set, which is
        // why setPlayerName comes before this.
        const std::string key = name == "PLAYER" && world.playerName() ? *world.playerName() : name;
        vm.objects.insert_or_assign(key, vm.guardGodWrite(key, localValues(*record)));
        made.emplace_back(figure, *record);
    }
    return made;
}

// Matches item records with the items already in the world, creates those that are held by
// something other than a figure, and puts the world's items into record order. A created item's
// key is noted in names.itemKeys under its 1-based record number.
void restoreItems(GameSession& session, Names& names) {
    World& world = *session.world;
    ScriptVM& vm = *session.vm;
    std::map<std::string, std::deque<std::string>> byName;
    // Filled before any item is added, so a created item cannot be taken for a later record of the
    // same name.
    for (const std::string& key : world.items.keys()) byName[GameText::upper((*world.items.find(key))->name)].push_back(key);

    std::vector<std::string> kept;
    for (std::size_t i = 0; i < names.recs.size(); ++i) {
        const auto& [object, record] = names.recs[i];
        if (object.tag != "ITEM" || !record) continue;
        const std::string name = recordName(object, *record);
        const std::int64_t holder = record->holder();
        // An item without a holder or held by a FIGR must already exist. Records of equal name use
        // up the keys in order: the second "SWORD" record gets the second "SWORD" key, and one too
        // many is dropped.
        if (holder == 0 || names.objectTag(holder) == "FIGR") {
            auto& keys = byName[name];
            if (keys.empty()) continue;
            kept.push_back(keys.front());
            keys.pop_front();
            continue;
        }
        auto item = std::make_shared<Item>(name, GameText::upper(record->name()), names.objectName(holder));
        const std::string hand = GameText::upper(record->hand());
        item->slot = hand.empty() ? std::string("INVENTORY") : hand;
        const std::string key = world.addItem(item)->key;
        names.itemKeys[static_cast<std::int64_t>(i) + 1] = key;
        vm.objects.insert_or_assign(key, vm.guardGodWrite(key, localValues(*record)));
        kept.push_back(key);
    }

    OrderedMap<std::shared_ptr<Item>> ordered;
    for (const std::string& key : kept) ordered.setValue(*world.items.find(key), key);
    // Items no record claimed follow in their old order: with A, B, C in the world and records for
    // C and A, the result is C, A, B.
    for (const std::string& key : world.items.keys()) {
        if (!ordered.contains(key)) ordered.setValue(*world.items.find(key), key);
    }
    world.items = std::move(ordered);
}

// Reconnects figures with their saved tasks in three passes: motions, the player's keyboard hook,
// then AI. The hook pass takes its process out of resumed, so the AI pass can no longer find it.
void restoreFigureTasks(GameSession& session, const SaveState& state,
                        const std::vector<std::pair<std::shared_ptr<Figure>, ObjRec>>& figures, Resumed& resumed) {
    World& world = *session.world;
    for (const auto& [figure, record] : figures) {
        const Slot* task = state.script.slot(record.motionTask());
        if (task && task->a.size() >= 2 && task->vtable() == kMotionTaskClass) {
            // A first part cut short holds as much of the name as it reaches.
            const std::string motion = GameText::upper(cString(50, 75, task->a));
            const Motion* found = figure->assets ? figure->assets->assets.motion(motion) : nullptr;
            if (found) {
                // The four taunts play once even when the motion itself is marked as looping.
                const bool taunt = motion.ends_with("TAUNT1") || motion.ends_with("TAUNT2") ||
                                   motion.ends_with("TAUNT3") || motion.ends_with("TAUNT4");
                if (figure->setMotion(motion, motionLoops(*found) && !taunt, false, false, false)) {
                    figure->taskName = motion;
                    figure->unwaited = true;
                }
            }
        }
    }
    for (const auto& [figure, record] : figures) {
        if (record.tag() != "PLAY" || record.hookTask() == 0) continue;
        const auto hook = resumed.find(record.hookTask());
        if (hook == resumed.end()) continue;
        // Copied before the erase, which invalidates the iterator. The process is then finished,
        // and only its upper-case block name lives on as the key hook.
        const auto process = hook->second;
        resumed.erase(hook);
        world.keyboardCaptured = true;
        world.show.keyHook = GameText::upper(process->block ? process->block->name : std::string());
        world.show.keyHookOwner = "level";
        session.vm->finish(process);
    }
    for (const auto& [figure, record] : figures) {
        const auto ai = resumed.find(record.aiTask());
        if (ai == resumed.end()) continue;
        figure->aiProc = ai->second;
        const std::string block = GameText::upper(ai->second->block ? ai->second->block->name : std::string());
        // A block named "GUARD_AI" sets the AI type to "GUARD", replacing the one from the record;
        // other block names leave it as it was.
        if (block.ends_with("_AI")) figure->aiType = block.substr(0, block.size() - 3);
    }
}

} // namespace NativeRestore
} // namespace tarnveil
