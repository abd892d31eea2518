/*
 * Takes a snapshot of a running World as one ExportedState: script variables, log lists, items,
 * figures, missiles, tasks and the levels left behind. World::exportState fills the result section
 * by section, and the helpers turn a single figure, item or level into its saved form, serving the
 * current level and the ones left behind alike. The interpreter is reached through a weak link
 * that may be empty: variables, missiles and tasks then come out empty, while items and figures
 * are still saved.
 */
#include "core/save/StateExport.hpp"

#include <algorithm>
#include <typeinfo>

#include "core/data/GameText.hpp"
#include "core/figures/Figure.hpp"
#include "core/figures/Missile.hpp"
#include "core/items/Item.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/World.hpp"
#include "core/world/WorldAssets.hpp"

namespace tarnveil {

namespace {

// Keeps order and count, so local number i is still entry i in the saved list.
std::vector<std::int64_t> integers(const std::vector<ScriptValue>& values) {
    std::vector<std::int64_t> out;
    out.reserve(values.size());
    for (const ScriptValue& v : values) out.push_back(v.asInt());
    return out;
}

// Exactly a Missile, not merely an item of some kind derived from one.
std::shared_ptr<Missile> exactMissile(const std::shared_ptr<Item>& item) {
    if (!item) return nullptr;
    const Item& held = *item;
    // typeid on a reference gives the object's dynamic type. Only an exact match gets past this
    // line, which is what makes the static cast below valid.
    if (typeid(held) != typeid(Missile)) return nullptr;
    return std::static_pointer_cast<Missile>(item);
}

// The key a figure's script record is stored under: "PLAYER" stands for the player's own name.
std::string recordKey(const World& world, const std::string& key) {
    std::string upper = GameText::upper(key);
    // The player's name is returned as the World holds it, without upper-casing. When there is no
    // player name, "PLAYER" itself is the key.
    if (upper == "PLAYER" && world.playerName()) return *world.playerName();
    return upper;
}

// Null when the figure has no assets, so callers test the result before using it.
const Motion* assetMotion(const Figure& f, const std::string& name) {
    return f.assets ? f.assets->assets.motion(name) : nullptr;
}

// Requires f.pos to be set, which exportFigureStates checks before the call. The motion is settled
// before the position, because the saved height depends on the motion finally chosen.
SaveWrite::FigureState figureState(const World& world, const std::string& key, const Figure& f, ScriptVM* vm) {
    const std::string record = recordKey(world, key);
    std::string m = f.motion.value_or("");
    // An unwaited, unfinished motion whose task carries the motion's own name is saved unchanged
    // and flagged in the state.
    const bool motionTask = !m.empty() && f.unwaited && f.taskName == m && !f.finished;
    bool dead = false;
    // DIE is kept only when the script record confirms it: a first local of 0 or less, or one that
    // is not an integer. A first local of 5, an empty record or no record at all leaves `dead`
    // false, and the figure is saved standing.
    if (m == "DIE" && vm) {
        const auto it = vm->objects.find(record);
        dead = it != vm->objects.end() && !it->second.empty() &&
               (!it->second[0].isInt() || it->second[0].asInt() <= 0);
    }
    // A one-shot motion is replaced by the standing one for the figure's combat state, provided
    // the assets have it; otherwise the original name stays.
    if (!m.empty() && !f.loop && !motionTask && !dead) {
        const char* standing = f.combat ? "ATK_STAND" : "STAND";
        if (assetMotion(f, standing)) m = standing;
    }

    // Works on a copy, so the live figure does not move. The height of the motion's first frame is
    // added: a figure at height 10 with a first frame at 3 is saved at 13.
    Vec3 pos = *f.pos;
    if (const Motion* motion = assetMotion(f, m); motion && !motion->frames.empty())
        pos[2] += static_cast<double>(motion->frames.front().pos[2]);

    using State = SaveWrite::FigureState;
    const std::int64_t flags = (f.gravity ? State::gravityFlag : 0) | (f.noCollide ? State::noCollideFlag : 0) |
                               (f.hidden ? State::hiddenFlag : 0) | (f.invulnerable ? State::invulnerableFlag : 0) |
                               (f.bouncy ? State::bouncyFlag : 0) | (f.combat ? State::combatFlag : 0);
    std::string enemy;
    if (f.enemy) {
        enemy = GameText::upper(*f.enemy);
        // The reverse of recordKey: the player's own name is folded back to "PLAYER". A figure
        // without an enemy gets an empty string.
        if (enemy == "PLAYER" || enemy == world.playerName()) enemy = "PLAYER";
    }
    State state(f.type, pos, f.heading, m, flags, vm ? integers(vm->objectRecord(record)) : std::vector<std::int64_t>{},
                enemy, f.hold);
    state.inTrig = f.inTrig;
    state.ai = f.aiType ? GameText::upper(*f.aiType) : "";
    state.vel = std::vector<std::int64_t>{f.vx, f.vy, f.vz};
    // The list stays unset when the figure has none, which keeps "no list" distinct from an empty
    // list.
    if (f.viewCams) {
        state.viewCams.emplace();
        for (const auto& cam : *f.viewCams) state.viewCams->push_back(GameText::upper(cam));
    }
    state.motionTask = motionTask;
    state.teeter = f.teeter;
    state.zCap = f.zCap;
    // An override on the figure wins over the offset of its assets; with neither, the field keeps
    // its default.
    if (f.footOverride) state.foot = f.footOverride;
    else if (f.assets) state.foot = f.assets->footOffset;
    // Unlike viewCams, this list is set even when there is nothing to avoid.
    state.avoid.emplace();
    for (const auto& [name, radius] : f.avoid) state.avoid->push_back({GameText::upper(name), radius});
    // 0 stands for no AI process, or one that is already done.
    state.aiHandle = f.aiProc && !f.aiProc->done ? f.aiProc->handle : 0;
    return state;
}

std::vector<LogList> exportLists(const World& world) {
    std::vector<LogList> lists;
    for (const std::string& name : world.logEntries.keys()) {
        const auto& entries = *world.logEntries.find(name);
        const auto times = world.logEntryTimes.find(name);
        const std::size_t stamps = times == world.logEntryTimes.end() ? 0 : times->second.size();
        LogList list{name, {}};
        // Entries and times are paired by index and cut to the shorter of the two: three entries
        // with two times give two items. A list without times is still exported, but empty.
        for (std::size_t i = 0; i < std::min(entries.size(), stamps); ++i)
            list.items.push_back({entries[i], times->second[i]});
        lists.push_back(std::move(list));
    }
    return lists;
}

} // namespace

SaveWrite::ItemState exportItemState(const Item& item) {
    SaveWrite::ItemState state;
    state.owner = item.owner;
    state.slot = item.slot;
    state.pos = item.pos;
    if (item.matrix) {
        state.matrix.emplace();
        for (const Vec3& row : item.matrix->r) state.matrix->push_back({row[0], row[1], row[2]});
    }
    return state;
}

std::map<std::string, SaveWrite::FigureState> exportFigureStates(const World& world,
                                                                  const std::vector<std::string>& order,
                                                                  const OrderedMap<std::shared_ptr<Figure>>& figures) {
    const auto vm = world.vm.lock();
    std::map<std::string, SaveWrite::FigureState> states;
    for (const std::string& key : order) {
        const auto* figure = figures.find(key);
        // The key may be unknown, the figure null or its position unset. The last check is what
        // figureState relies on when it dereferences the position.
        if (figure == nullptr || !*figure || !(*figure)->pos) continue;
        states.insert_or_assign(GameText::upper(key), figureState(world, key, **figure, vm.get()));
    }
    return states;
}

std::vector<std::pair<std::string, std::shared_ptr<Missile>>> liveMissiles(const World& world) {
    std::vector<std::pair<std::string, std::shared_ptr<Missile>>> live;
    const auto vm = world.vm.lock();
    if (!vm) return live;
    for (const std::string& key : world.items.keys()) {
        const auto missile = exactMissile(*world.items.find(key));
        if (!missile || missile->dead || !missile->pos) continue;
        const auto process = vm->procs.map.find(missile->handle);
        // A missile counts as live only while the process found under its handle exists and is not
        // done, whatever the item itself says.
        if (process == vm->procs.map.end() || !process->second || process->second->done) continue;
        live.emplace_back(key, missile);
    }
    return live;
}

std::map<std::string, ExportedState::OtherLevel> exportOtherLevels(const World& world) {
    std::map<std::string, ExportedState::OtherLevel> levels;
    for (const auto& [name, kept] : world.levelItems) {
        ExportedState::OtherLevel level;
        for (const auto& [item, locals] : kept) {
            if (!item) continue;
            const std::string key = GameText::upper(item->key);
            // Keys that differ only in letter case share one entry: "Key" then "KEY" gives one
            // "KEY" in the order, at the first one's place, with the second one's state.
            if (std::find(level.order.begin(), level.order.end(), key) == level.order.end()) level.order.push_back(key);
            level.states.insert_or_assign(key, exportItemState(*item));
            level.extra.insert_or_assign(key, ExportedState::ItemExtra{item->type, integers(locals)});
        }
        if (const auto figures = world.levelFigures.find(name); figures != world.levelFigures.end()) {
            level.figures = exportFigureStates(world, figures->second.keys(), figures->second);
            for (const std::string& key : figures->second.keys()) {
                const auto& figure = *figures->second.find(key);
                // The same filter as in exportFigureStates, so each name in the order has a state.
                if (figure && figure->pos) level.figureOrder.push_back(GameText::upper(key));
            }
        }
        levels.emplace(name, std::move(level));
    }
    return levels;
}

ExportedState World::exportState() const {
    const auto attached = vm.lock();

    std::map<std::string, std::int64_t> vars;
    if (attached) {
        // Of two names that differ only in letter case the later wins, so that one state always saves alike.
        for (const auto& [name, value] : attached->globals) {
            // Globals that are not integers are left out.
            if (value.isInt()) vars.insert_or_assign(GameText::upper(name), value.asInt());
        }
    }

    std::map<std::string, Vec3> positions;
    // These are the bare positions under the figures' own keys; figureStates holds upper-case keys
    // and the height adjusted for the motion.
    for (const std::string& key : figures.keys()) {
        const auto& figure = *figures.find(key);
        if (figure && figure->pos) positions.emplace(key, *figure->pos);
    }

    ExportedState state(level + ".IFF", scriptAuto, std::move(vars), exportLists(*this), std::move(positions));
    for (const std::string& key : items.keys()) {
        const auto& item = *items.find(key);
        if (item) state.items.insert_or_assign(key, exportItemState(*item));
    }
    state.figureStates = exportFigureStates(*this, figures.keys(), figures);

    for (const std::string& key : items.keys()) {
        const auto& item = *items.find(key);
        // Missiles are passed over here and get their extra record in the next loop, and only if
        // they are live.
        if (!item || exactMissile(item)) continue;
        std::vector<std::int64_t> locals;
        if (attached) locals = integers(attached->objectRecord(item->key));
        state.itemExtra.insert_or_assign(GameText::upper(key), ExportedState::ItemExtra{item->type, std::move(locals)});
    }
    for (const auto& [key, missile] : liveMissiles(*this)) {
        const std::string upper = GameText::upper(key);
        // A missile's record carries ten zero locals in place of values read from the interpreter.
        state.itemExtra.insert_or_assign(upper, ExportedState::ItemExtra{missile->type, std::vector<std::int64_t>(10, 0)});
        // One bit for each property, added up: a missile with gravity that also bounces gives 1 +
        // 16 = 17.
        const std::int64_t flags = (missile->gravity ? 1 : 0) | (missile->noCollide ? 2 : 0) |
                                   (missile->bouncy ? 16 : 0) | (missile->reflective ? 32 : 0);
        state.missiles.insert_or_assign(
            upper, ExportedState::MissileState{std::vector<std::int64_t>(missile->vel.begin(), missile->vel.end()), flags});
    }

    state.camera = currentCamera();
    state.player = playerName();
    state.tasks = exportTasks(*this);
    for (const std::string& key : figures.keys()) {
        const auto& figure = *figures.find(key);
        if (figure && figure->pos) state.figureOrder.push_back(GameText::upper(key));
    }
    state.killed = killedFigures;
    // Taken straight from the item list, with the keys' own spelling.
    state.itemOrder = items.keys();
    state.otherLevels = exportOtherLevels(*this);
    return state;
}

} // namespace tarnveil
