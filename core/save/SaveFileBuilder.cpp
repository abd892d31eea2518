/*
 * Builds the files of a saved game in memory and returns their bytes by file name. A template
 * state, either the base save or the game's start state, supplies what the input does not set. The
 * current level is rebuilt first because its object numbers feed the task table; the table's slots
 * then go into the figure states and the serials before these are encoded. At the end each level
 * name gives one file, either rebuilt or encoded from its parsed form.
 */
#include <algorithm>

#include "core/data/GameText.hpp"
#include "core/save/LevelRebuild.hpp"
#include "core/save/SaveWrite.hpp"
#include "core/save/TaskTable.hpp"

namespace fs = std::filesystem;

namespace tarnveil::SaveWrite {

namespace {

// Serials below this index keep what misc started with; the code below clears or refills only
// those from 6 on.
constexpr std::size_t kKernelSlots = 6;

SaveState loadGamedat(const GameFolder& game) {
    const auto folder = game.gamedat();
    if (!folder) throw FormatError("GAMEDAT not found next to " + game.url().string());
    return SaveState::load(*folder);
}

} // namespace

std::map<std::string, Bytes> buildFiles(const BuildInput& in) {
    // Every member starts from a template state: the base saved game, else the game's own start state.
    std::optional<SaveState> gamedat;
    if (!in.base) gamedat = loadGamedat(in.game);
    // T refers into in.base or gamedat, so gamedat has to stay alive until the function returns.
    const SaveState& T = in.base ? *in.base : *gamedat;

    Misc misc;
    if (in.base) {
        misc = Misc(in.base->misc.raw);
    } else {
        misc = Misc(Bytes(Misc::size, 0));
        misc.objA = 4;
        misc.objB = 5;
        for (std::size_t i = kKernelSlots; i < misc.serials.size(); ++i) misc.serials[i] = 0;
    }
    misc.saveName = in.slotName;
    misc.level = in.level + ".IFF";
    misc.camera = in.camera.value_or("");
    misc.autoCamera = in.autoCamera ? 1 : 0;

    Bytes script = in.base ? in.base->script.encode() : systemScriptDat(T.script);

    // Levels the level folder lacks come from the game's "INITGAME".
    LevelFolder levels(in.levelDir, in.game.initgame());
    RebuiltLevel current = rebuildLevel(levels, in.level, in.killed, in.player, in.figureStates, in.figureOrder,
                                        in.playerTemplate, in.itemStates, in.itemOrder, in.itemExtra, true);

    // A copy, because the slots found below are filled in while the input stays const. Only the
    // current level is written from it.
    std::map<std::string, FigureState> figureStates = in.figureStates;
    if (in.tasks) {
        std::map<std::string, std::string> motions;
        for (const auto& [name, state] : in.figureStates)
            if (state.motionTask) motions[name] = state.motion;
        std::optional<ShippedGamedat> ownShipped;
        if (gamedat) ownShipped = readShippedGamedat(*gamedat);
        else ownShipped = readShippedGamedat(in.game);
        const TaskTable table = buildTaskTable(T.script, in.game, *in.tasks, current.numbers, motions, &*ownShipped);
        script = table.scriptDat;

        std::map<std::int64_t, std::int64_t> slotOfHandle;
        // Turns slot-to-handle into handle-to-slot; emplace keeps the first slot if a handle
        // repeats. An entry of slot 7 with handle 42 gives a figure whose aiHandle is 42 the
        // aiSlot 7.
        for (const auto& [slot, handle] : table.serials) slotOfHandle.emplace(handle, slot);
        std::int64_t hookSlot = 0;
        for (const TaskState& task : *in.tasks)
            if (task.hook) {
                if (const auto it = slotOfHandle.find(task.handle); it != slotOfHandle.end()) hookSlot = it->second;
                // The search ends at the first hook task even if its handle has no slot; hookSlot
                // then stays 0.
                break;
            }
        const std::string player = in.player ? GameText::upper(*in.player) : std::string();
        // A figure without an entry in motionSlots keeps its motionSlot, whereas aiSlot falls back
        // to 0. Only a figure whose name matches the player's, ignoring case, gets the hook slot.
        for (auto& [name, state] : figureStates) {
            if (const auto it = table.motionSlots.find(name); it != table.motionSlots.end()) state.motionSlot = it->second;
            const auto ai = state.aiHandle ? slotOfHandle.find(state.aiHandle) : slotOfHandle.end();
            state.aiSlot = ai == slotOfHandle.end() ? 0 : ai->second;
            state.hookSlot = in.player && GameText::upper(name) == player ? hookSlot : 0;
        }
        for (std::size_t i = kKernelSlots; i < misc.serials.size(); ++i) {
            const auto it = table.serials.find(std::int64_t(i));
            misc.serials[i] = it == table.serials.end() ? 0 : it->second;
        }
        // Taking the larger value keeps the counter from falling below the one misc started with.
        misc.nextSerial = std::max(misc.nextSerial, table.nextHandle);
    }

    DefFile vars{T.vars.head, T.vars.kind, in.base ? in.base->vars.items : defaultVars(in.game)};
    // Overrides only change variables already in the list; a name that matches none adds nothing.
    for (DefItem& item : vars.items)
        if (const auto it = in.variables.find(GameText::upper(item.name)); it != in.variables.end())
            item.value = it->second;

    std::map<std::string, Bytes> files;
    files["MISC.DAT"] = misc.encode();
    files["SCRIPT.DAT"] = std::move(script);
    files["VARS.DEF"] = vars.encode();
    files["SOUNDS.DEF"] = T.sounds.encode();
    files["LISTS.FLX"] = Lists::fromLists(in.lists, &T.lists).encode();

    std::map<std::string, const ExportedState::OtherLevel*> others;
    for (const auto& [name, other] : in.otherLevels) others[GameText::upper(name)] = &other;
    const std::string level = GameText::upper(in.level);
    const std::map<std::string, ItemState> noItems;
    for (const std::string& name : levels.names()) {
        // Cuts off the four characters of the extension, so CAVE.IFF becomes CAVE and can be
        // compared with the level names.
        const std::string key = GameText::upper(name.substr(0, name.size() - 4));
        Bytes bytes;
        if (key == level) {
            bytes = writeLevel(current.iff, current.objects, current.numbers, current.changed, in.positions,
                               figureStates, in.itemStates ? *in.itemStates : noItems, in.itemExtra, in.missiles);
        } else if (const auto other = others.find(key); other == others.end()) {
            bytes = levels.parsed(name).encode();
        } else {
            const ExportedState::OtherLevel& o = *other->second;
            const std::map<std::string, FigureState> noFigures;
            const std::map<std::string, FigureState>& figures = o.figures ? *o.figures : noFigures;
            // A figure list given for the level is taken as complete, so a FIGR record it does not
            // name counts as killed. With GUARD and WOLF stored and only Guard listed, WOLF goes
            // into killed. Without a list nothing is killed.
            std::set<std::string> killed;
            if (o.figures) {
                std::set<std::string> named;
                for (const auto& entry : figures) named.insert(GameText::upper(entry.first));
                for (const LevelIff::Chunk& c : levels.parsed(name).chunks)
                    if (c.id == "FIGR") {
                        std::string record = recordName(c.id, c.data);
                        if (!named.count(record)) killed.insert(std::move(record));
                    }
            }
            // Other levels get no player, positions or missiles, and their figure states are
            // passed as they came, without the slots resolved above.
            const RebuiltLevel rebuilt = rebuildLevel(levels, key, killed, std::nullopt, figures, o.figureOrder,
                                                      std::nullopt, o.states, o.order, o.extra, true);
            bytes = writeLevel(rebuilt.iff, rebuilt.objects, rebuilt.numbers, rebuilt.changed, {}, figures,
                               o.states, o.extra, {});
        }
        files[GameText::upper(name)] = std::move(bytes);
    }
    return files;
}

} // namespace tarnveil::SaveWrite
