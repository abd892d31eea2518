/*
 * Turns the interpreter's running processes into task records whose program counters are source
 * offsets instead of instruction indexes. exportTasks walks the processes, sends blocks without a
 * file to nativeTask and the others to scriptTask, and drops those that give no record. Live
 * missiles follow, and the keyboard hook comes last because its handle is chosen above those of
 * the records already collected. One OffsetMaps lasts for a whole export and is shared by the
 * script tasks.
 */
#include <algorithm>
#include <filesystem>
#include <limits>
#include <set>
#include <unordered_map>

#include "core/data/GameText.hpp"
#include "core/figures/Figure.hpp"
#include "core/figures/Missile.hpp"
#include "core/save/StateExport.hpp"
#include "core/script/ScriptFile.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

namespace {

using Offsets = std::unordered_map<const ScriptStmt*, std::int64_t>;

// Statement → source offset of each file, built once per export however many processes run its blocks. A
// statement listed twice keeps the later, larger offset.
class OffsetMaps {
public:
    // Only the first request for a file fills its map. The returned reference stays valid when
    // other files are added later, since an unordered_map does not move its elements on rehashing.
    const Offsets& of(const ScriptFile& file) {
        auto [it, inserted] = maps_.try_emplace(&file);
        if (inserted) {
            it->second.reserve(file.positions().size());
            for (const auto& position : file.positions()) it->second[position.stmt.get()] = position.offset;
        }
        return it->second;
    }

private:
    std::unordered_map<const ScriptFile*, Offsets> maps_;
};

// Drops directory and extension: "maps/Town.scr" becomes "TOWN.SCP".
std::string scriptName(const ScriptFile& file) {
    return GameText::upper(std::filesystem::path(file.name).stem().string()) + ".SCP";
}

// The block's file when the saved game can name the block: a decoded source and a definition number that the
// file's table maps back to this very block.
std::shared_ptr<ScriptFile> nameableFile(const ScriptBlock& block) {
    auto file = block.file.lock();
    if (!file || !file->source || !block.defid) return nullptr;
    if (file->blockForDef(*block.defid).get() != &block) return nullptr;
    return file;
}

// Subtracts as unsigned so that extreme values wrap instead of overflowing. A wake tick already
// past gives a negative result, such as 100 - 130 = -30, which each caller raises to its own
// minimum.
std::int64_t ticksLeft(std::int64_t wake, std::int64_t tick) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(wake) - static_cast<std::uint64_t>(tick));
}

std::optional<SaveWrite::TaskState> nativeTask(const ScriptProcess& p, std::int64_t tick) {
    const std::string& name = p.block->name;
    SaveWrite::TaskState task(p.handle);
    if (name == "TIMED" && !p.waitOn) {
        // At least 1, even when the wake tick has been reached.
        task.timed = std::max<std::int64_t>(ticksLeft(p.wake, tick), 1);
        return task;
    }
    if (name == "MODIFYVAREVERYNTH" && p.gen && p.ramp) {
        const auto& ramp = *p.ramp;
        // The current value comes from a callback, because the counter lives inside the process's
        // stepping; without a callback 0 is saved.
        task.ramp = SaveWrite::RampState{ramp.value ? ramp.value() : 0, ramp.step,  ramp.end,
                                         ramp.start,                     ramp.period, std::max<std::int64_t>(ticksLeft(p.wake, tick), 0)};
        return task;
    }
    // Other native processes get no record here. Those of missiles are covered by the liveMissiles
    // loop in exportTasks.
    return std::nullopt;
}

std::optional<SaveWrite::TaskState> scriptTask(const ScriptProcess& p, std::int64_t tick, OffsetMaps& maps) {
    const auto file = nameableFile(*p.block);
    if (!file || !p.code) return std::nullopt;
    const Offsets& offsets = maps.of(*file);
    const auto offsetOf = [&](const Ins& ins) -> std::optional<std::int64_t> {
        // Some instructions carry no statement, so the searches below step over them to the
        // nearest one that has an offset.
        if (!ins.stmt) return std::nullopt;
        const auto it = offsets.find(ins.stmt.get());
        return it == offsets.end() ? std::nullopt : std::optional<std::int64_t>(it->second);
    };
    const auto& ins = p.code->ins;
    const auto count = static_cast<std::int64_t>(ins.size());
    // A counter equal to `count` is allowed and means the process has run past its last
    // instruction.
    const std::int64_t at = std::clamp<std::int64_t>(p.pc, 0, count);
    std::optional<std::int64_t> next;
    // Searches forward from the counter, while the loop after it searches backward. At instruction
    // 5, with offsets only on 3 and 7, `next` comes from 7 and `previous` from 3.
    for (std::int64_t i = at; i < count && !next; ++i) next = offsetOf(ins[static_cast<std::size_t>(i)]);
    std::optional<std::int64_t> previous;
    // Ends up at the instruction that gave `previous`. It may be read only when `previous` is set,
    // which also guarantees that its statement exists.
    const Ins* previousIns = nullptr;
    for (std::int64_t i = at; i > 0 && !previous; --i) {
        previousIns = &ins[static_cast<std::size_t>(i - 1)];
        previous = offsetOf(*previousIns);
    }
    if (!next && !previous) return std::nullopt;

    SaveWrite::TaskState task(p.handle);
    // With nothing left to run, the offset just past the last statement is used: 40 becomes 41.
    task.pc = next ? *next : *previous + 1;
    // pc0 names the statement before pc only when no call and no wait condition holds the process;
    // otherwise both are equal.
    task.pc0 = p.pending.empty() && !p.waitPred && previous ? *previous : task.pc;
    // A saved game keeps no GO destination, only the walking motion: a process still waiting on its GO is saved
    // standing at that GO, so the loaded game issues it again and waits on the walk as the live game does.
    if (previous && previousIns->stmt->op == "GO" && p.waitPred && !p.waitOn && p.pending.empty() && !p.waitPred())
        task.pc = task.pc0 = *previous;
    // A pending call without a process is written as 0, and repeated handles stay in `calls`.
    // `blockers` holds each handle once: calls 7, 7, 9 with a wait on 9 give blockers 7, 9.
    for (const auto& [id, child] : p.pending) task.calls.push_back(child ? child->handle : 0);
    for (const std::int64_t h : task.calls) {
        if (std::find(task.blockers.begin(), task.blockers.end(), h) == task.blockers.end()) task.blockers.push_back(h);
    }
    if (p.waitOn &&
        std::find(task.blockers.begin(), task.blockers.end(), p.waitOn->handle) == task.blockers.end())
        task.blockers.push_back(p.waitOn->handle);
    // A process held up by another one has no countdown of its own, so its wake tick is not used.
    task.wait = p.waitOn || !p.pending.empty() ? 0 : std::max<std::int64_t>(ticksLeft(p.wake, tick), 0);
    task.script = scriptName(*file);
    // Saved block numbers start at 1, definition numbers at 0; resumeScriptSlot takes the 1 off
    // again. nameableFile has already made sure that defid is set.
    task.block = *p.block->defid + 1;
    for (const ScriptValue& v : p.locals) task.locals.push_back(v.asInt());
    // An item in the context takes precedence over a figure.
    if (p.curItem && !p.curItem->empty()) task.cur = GameText::upper(*p.curItem);
    else if (p.curFig && !p.curFig->empty()) task.cur = GameText::upper(*p.curFig);
    for (const auto& camera : p.cameras) task.cameras.push_back(GameText::upper(camera));
    task.nlocals = exportLocalCount(*p.block, task.locals);
    task.figIndex = p.figIndex;
    task.suspended = p.suspended;
    return task;
}

std::optional<std::string> firingFigure(const World& world, const Missile& missile) {
    const auto owner = missile.ownerFig.lock();
    if (!owner) return std::nullopt;
    for (const std::string& key : world.figures.keys()) {
        // Compares the objects themselves, not names, so a figure that has left the World's list
        // gives no result.
        if (*world.figures.find(key) == owner) return GameText::upper(key);
    }
    return std::nullopt;
}

// 1 + the largest handle in use; at the top of the range, where the next handle wraps, the smallest positive
// handle no record holds.
std::int64_t hookHandle(const std::vector<SaveWrite::TaskState>& tasks, std::int64_t nextHandle) {
    // nextHandle counts as used too: with nextHandle 12 and a record holding 15 the result is 16,
    // and with no larger record it is 13.
    std::int64_t largest = nextHandle;
    for (const auto& task : tasks) largest = std::max(largest, task.handle);
    if (largest < std::numeric_limits<std::int64_t>::max()) return largest + 1;
    std::set<std::int64_t> taken;
    for (const auto& task : tasks) taken.insert(task.handle);
    // With 1, 2 and 4 taken this gives 3.
    std::int64_t handle = 1;
    while (taken.count(handle)) ++handle;
    return handle;
}

std::optional<SaveWrite::TaskState> hookTask(const World& world, const ScriptVM& vm,
                                             const std::vector<SaveWrite::TaskState>& tasks) {
    if (!world.keyboardCaptured || !world.show.keyHook) return std::nullopt;
    const auto found = vm.blocks.find(GameText::upper(*world.show.keyHook));
    if (found == vm.blocks.end() || !found->second) return std::nullopt;
    const ScriptBlock& block = *found->second;
    const auto file = block.file.lock();
    if (!file || !file->source || !block.defid) return std::nullopt;
    // The hook starts at its block's beginning, found as the smallest offset among the block's
    // positions, so the order of the table does not matter.
    std::optional<std::int64_t> first;
    for (const auto& position : file->positions()) {
        if (position.block == &block && (!first || position.offset < *first)) first = position.offset;
    }
    if (!first) return std::nullopt;
    SaveWrite::TaskState task(hookHandle(tasks, vm.nextHandle));
    task.script = scriptName(*file);
    task.block = *block.defid + 1;
    task.pc = task.pc0 = *first;
    task.locals = {0, 0, 0};
    task.hook = true;
    // Passing no locals makes the count depend on the LOCALVAR statements alone.
    task.nlocals = exportLocalCount(block, {});
    return task;
}

} // namespace

// With two LOCALVAR statements and locals 5, 0, 7, 0 the last non-zero local is the third, so the
// count is 3. Trailing zeros add nothing beyond the declared ones.
std::int64_t exportLocalCount(const ScriptBlock& block, const std::vector<std::int64_t>& locals) {
    std::int64_t declared = 0;
    for (const auto& stmt : ScriptFile::walk(block.body)) {
        if (stmt && stmt->op == "LOCALVAR") ++declared;
    }
    std::int64_t used = 0;
    for (std::size_t i = locals.size(); i > 0; --i) {
        if (locals[i - 1] != 0) {
            used = static_cast<std::int64_t>(i);
            break;
        }
    }
    return std::min<std::int64_t>(10, std::max(declared, used));
}

std::vector<SaveWrite::TaskState> exportTasks(const World& world) {
    std::vector<SaveWrite::TaskState> tasks;
    const auto vm = world.vm.lock();
    if (!vm) return tasks;
    OffsetMaps maps;
    for (const auto& p : vm->procs.ordered()) {
        if (!p || p->done || !p->block) continue;
        // A block with no file behind it is taken as native and is then recognised by its name.
        const bool native = p->block->file.expired();
        auto task = native ? nativeTask(*p, vm->tick) : scriptTask(*p, vm->tick, maps);
        if (task) tasks.push_back(std::move(*task));
    }
    for (const auto& [key, missile] : liveMissiles(world)) {
        // The record reuses the handle of the missile's process, which nativeTask has left out
        // above, so the handle appears once.
        SaveWrite::TaskState task(missile->handle);
        task.missile = SaveWrite::MissileTask{GameText::upper(key), firingFigure(world, *missile), missile->dist,
                                              missile->spin};
        tasks.push_back(std::move(task));
    }
    if (auto hook = hookTask(world, *vm, tasks)) tasks.push_back(std::move(*hook));
    return tasks;
}

} // namespace tarnveil
