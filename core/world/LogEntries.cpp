/*
 * Changes the world's records for running scripts: log entries, killed figures, removed items and
 * the object a process refers to. Log entries live in two lists per category, texts and times,
 * matched by index. Removing a figure or item also has to deal with the processes tied to it, and
 * there the calling process is spared an immediate end because it is still at work.
 */
#include "core/world/LogEntries.hpp"

#include <algorithm>

#include "core/audio/SoundEffects.hpp"
#include "core/data/GameText.hpp"
#include "core/figures/Figure.hpp"
#include "core/items/Item.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/NativeHelpers.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

// An entry already in its category is refused and keeps its first time. Both lists grow by one
// here, which keeps their indexes matched.
bool addLogEntry(World& world, const std::string& category, const std::string& entry) {
    const std::string c = GameText::upper(category);
    const std::string e = GameText::upper(entry);
    auto* entries = world.logEntries.find(c);
    if (entries && std::find(entries->begin(), entries->end(), e) != entries->end()) return false;
    if (entries) {
        entries->push_back(e);
    } else {
        world.logEntries.setValue(std::vector<std::string>{e}, c);
    }
    world.logEntryTimes[c].push_back(world.show.worldClock(world.vmTick()));
    return true;
}

// Rebuilds both lists side by side, so each remaining entry keeps its own time. The category
// itself stays, possibly with empty lists.
void removeLogEntry(World& world, const std::string& category, const std::string& entry) {
    const std::string c = GameText::upper(category);
    const std::string e = GameText::upper(entry);
    const auto* entries = world.logEntries.find(c);
    const auto times = world.logEntryTimes.find(c);
    std::vector<std::string> keptEntries;
    std::vector<std::int64_t> keptTimes;
    if (entries && times != world.logEntryTimes.end()) {
        const std::size_t n = std::min(entries->size(), times->second.size());
        for (std::size_t i = 0; i < n; ++i) {
            if ((*entries)[i] == e) continue;
            keptEntries.push_back((*entries)[i]);
            keptTimes.push_back(times->second[i]);
        }
    }
    world.logEntries.setValue(std::move(keptEntries), c);
    world.logEntryTimes[c] = std::move(keptTimes);
}

void kill(World& world, const std::shared_ptr<Figure>& target, const std::shared_ptr<ScriptProcess>& caller) {
    if (!target) return;
    // The reference may be the map's own entry, which the removal below destroys.
    const std::shared_ptr<Figure> figure = target;
    if (const auto attached = world.vm.lock()) {
        const std::string key = world.objectKey(figure->name);
        std::vector<ScriptValue> record = attached->objectRecord(key);
        // A record stored empty counts as a fresh one.
        if (record.empty()) record.resize(10);
        record[0] = ScriptValue(-666);
        attached->objects[key] = attached->guardGodWrite(key, std::move(record));
        // A figure's own AI process may be the one calling; it is then not finished here, and the
        // figure only lets go of it below.
        if (figure->aiProc && figure->aiProc != caller && !figure->aiProc->done) attached->finish(figure->aiProc);
        // Handles are gathered first, because erasing from soundPos inside the loop over it would
        // invalidate the iteration.
        std::vector<std::int64_t> following;
        for (const auto& [handle, position] : world.soundPos)
            if (position.key == figure->name) following.push_back(handle);
        for (const std::int64_t handle : following) {
            stopSound(world, handle);
            world.soundPos.erase(handle);
        }
    }
    figure->aiProc.reset();
    figure->go.reset();
    figure->afterGo.reset();
    figure->inTrig.reset();
    figure->avoid.clear();
    // The figure leaves the live map, but deadFigures still holds the object. World::loadLevelFile
    // clears deadFigures and killedFigures for the next level.
    world.figures.setValue(std::nullopt, figure->name);
    world.deadFigures[figure->name] = figure;
    world.killedFigures.insert(figure->name);
}

// Without the check for a null object, processes with no living referent would all match, since
// their lock gives null too. The caller is only marked as ended, while the others are marked done,
// lose their waiters and leave the process table.
void World::endProcessesOfReferent(const std::shared_ptr<void>& object, const std::shared_ptr<ScriptProcess>& caller) {
    const auto attached = vm.lock();
    if (!object || !attached) return;
    for (const auto& process : attached->procs.ordered()) {
        if (process->referent.lock() != object) continue;
        if (process == caller) {
            process->ended = true;
            continue;
        }
        process->done = true;
        process->waiters.clear();
        attached->procs.remove(process->handle);
    }
}

// The item is fetched before its entry is removed, because it is still needed to find the
// processes that refer to it.
void killCurrentItem(World& world, const std::shared_ptr<ScriptProcess>& process) {
    const auto item = currentItem(world, process);
    world.items.setValue(std::nullopt, process && process->curItem ? *process->curItem : std::string());
    world.endProcessesOfReferent(item, process);
    if (process) process->curItem.reset();
}

// A figure takes precedence over an item; if the argument resolves to neither, the old referent
// stays.
void setReferent(World& world, const std::shared_ptr<ScriptProcess>& process, const std::vector<ScriptValue>& args) {
    if (args.empty() || !process) return;
    const auto object = world.resolveProcessObject(process, args[0]);
    if (object.figure) process->referent = object.figure;
    else if (object.item) process->referent = object.item;
}

// The amount only decides whether anything happens: each integer other than 0 sets the script
// global to 0.
void incVirtualSeconds(World& world, const std::vector<ScriptValue>& args) {
    if (args.empty() || !args[0].isInt() || args[0].asInt() == 0) return;
    if (const auto attached = world.vm.lock()) attached->globals.insert_or_assign("_timetest", ScriptValue(0));
}

} // namespace tarnveil
