// Creating processes: by block name, at a label, from a saved game, and the native processes.
#include <unordered_map>

#include "core/data/GameText.hpp"
#include "core/script/ScriptMath.hpp"
#include "core/script/ScriptVM.hpp"

namespace tarnveil {

namespace {

// In ticks: at 30 per second this is about 33 million seconds, or some 386 days of game time.
constexpr std::int64_t kLongLived = 1000000000;

// The first call gives the wait, at least one tick even for 0 or a negative count; the second
// gives nothing, which ends the generator.
ScriptProcess::Generator oneShot(std::int64_t ticks) {
    return [fired = false, ticks]() mutable -> std::optional<std::int64_t> {
        if (fired) return std::nullopt;
        fired = true;
        return std::max<std::int64_t>(ticks, 1);
    };
}

// A native block and its code never change, so every process of one name shares them: a sound starts one
// such process, and making and compiling a block for each cost more than the rest of the start.
const std::shared_ptr<ScriptCode>& nativeCode(const std::string& name) {
    // One cache per thread needs no lock, and its entries last as long as the thread. References
    // to them stay valid when the map grows, so returning one is sound.
    thread_local std::unordered_map<std::string, std::shared_ptr<ScriptCode>> made;
    auto it = made.find(name);
    if (it == made.end()) it = made.emplace(name, ScriptCode::compile(ScriptBlock::native(name))).first;
    return it->second;
}

} // namespace

std::shared_ptr<ScriptProcess> ScriptVM::spawn(const ScriptValue& blockName, const std::vector<ScriptValue>& args,
                                               const std::optional<ScriptContext>& ctx, bool runAtOnce,
                                               const std::optional<std::string>& owner) {
    const auto it = blocks.find(GameText::upper(pyStr(blockName)));
    if (it == blocks.end()) {
        warn("unknown block " + pyRepr(blockName));
        return nullptr;
    }
    // Checked before a handle is taken, so a refused spawn uses up no number.
    if (tableFull(it->second->name)) return nullptr;
    const std::int64_t handle = nextHandle;
    auto p = newProcess(it->second, code(it->second), handle);
    if (ctx) {
        p->curFig = ctx->curFig;
        p->curItem = ctx->curItem;
        p->owner = ctx->owner;
    }
    ++nextHandle;
    if (recording_) p->referent = recording_->processReferent(p);
    // An explicit owner overrides the one copied from the context; an empty one counts as not
    // given.
    if (owner && !owner->empty()) p->owner = *owner;
    // Arguments keep their positions and only integers are copied: 5, "A", 7 sets slots 0 and 2
    // and leaves slot 1 as it was. Arguments beyond the last slot are ignored.
    for (std::size_t i = 0; i < args.size() && i < p->locals.size(); ++i)
        if (args[i].isInt()) p->locals[i] = args[i];
    // The process must be in the table before it runs, so that its handle can be found meanwhile.
    // With runAtOnce it may already have finished when it is returned.
    procs.add(p);
    if (runAtOnce) runNow(p);
    return p;
}

std::optional<std::int64_t> ScriptVM::fire(const std::string& block, const std::optional<std::string>& owner) {
    const auto p = spawn(ScriptValue(block), {}, std::nullopt, true, owner);
    return p ? std::optional<std::int64_t>(p->handle) : std::nullopt;
}

std::shared_ptr<ScriptProcess> ScriptVM::spawnAt(const std::string& block, const std::string& label,
                                                 const std::vector<ScriptValue>& args,
                                                 const std::optional<ScriptContext>& ctx,
                                                 const std::optional<std::string>& owner) {
    const auto it = blocks.find(GameText::upper(block));
    if (it == blocks.end()) return nullptr;
    // The label is looked up before anything is spawned, so an unknown one leaves no process
    // behind.
    const auto index = code(it->second)->label(GameText::upper(label));
    if (!index) return nullptr;
    // Spawned without running, because the start position has to be set first; otherwise the block
    // would run from its beginning.
    auto p = spawn(ScriptValue(block), args, ctx, false, owner);
    if (!p) return nullptr;
    p->pc = *index;
    runNow(p);
    return p;
}

// Puts a process back under a given handle and at a given instruction. It is not run here, and the
// limit on the table's size is not applied.
std::shared_ptr<ScriptProcess> ScriptVM::adopt(const std::shared_ptr<ScriptBlock>& block, std::int64_t index,
                                               std::int64_t handle, const std::optional<ScriptContext>& ctx) {
    auto p = newProcess(block, code(block), handle);
    if (ctx) {
        p->curFig = ctx->curFig;
        p->curItem = ctx->curItem;
        p->owner = ctx->owner;
    }
    p->pc = index;
    procs.add(p);
    // Keeps new handles clear of adopted ones: adopting 7 while the next is 5 makes the next 8,
    // and adopting 3 changes nothing.
    if (handle >= nextHandle) nextHandle = ScriptMath::add(handle, 1);
    return p;
}

// Only builds the process; the caller has to add it to the table and then run it.
std::shared_ptr<ScriptProcess> ScriptVM::startNative(const std::string& name, std::int64_t handle,
                                                     const std::string& owner, ScriptProcess::Generator gen) {
    const std::shared_ptr<ScriptCode>& compiled = nativeCode(name);
    auto p = newProcess(compiled->block, compiled, handle);
    p->owner = owner;
    p->gen = std::move(gen);
    return p;
}

std::int64_t ScriptVM::timedHandle(std::int64_t ticks, const std::string& owner) {
    const std::int64_t handle = nextHandle++;
    // Refused, the handle names no process: waiting on it ends at once.
    if (tableFull("TIMED")) return handle;
    auto p = startNative("TIMED", handle, owner, oneShot(ticks));
    procs.add(p);
    runNow(p);
    return handle;
}

// Stands for something whose end the interpreter does not time itself: the process simply waits
// out kLongLived unless it is ended sooner.
std::int64_t ScriptVM::nativeHandle(const std::string& name, const std::string& owner) {
    return nativeGenerator(name, owner, oneShot(kLongLived));
}

std::int64_t ScriptVM::nativeGenerator(const std::string& name, const std::string& owner, ScriptProcess::Generator gen) {
    const std::int64_t handle = nextHandle++;
    // As in timedHandle, the caller gets a handle even when no process could be started.
    if (tableFull(name)) return handle;
    auto p = startNative(name, handle, owner, std::move(gen));
    procs.add(p);
    runNow(p);
    return handle;
}

// The handle is reused as given and nextHandle is not moved, unlike in adopt, so whoever restores
// must keep nextHandle above it. `ticks` is the wait from now on.
std::shared_ptr<ScriptProcess> ScriptVM::restoreTimedProcess(std::int64_t handle, std::int64_t ticks) {
    auto p = startNative("TIMED", handle, "level", oneShot(ticks));
    procs.add(p);
    runNow(p);
    return p;
}

// The long wait starts afresh, since only the name and handle are passed in.
std::shared_ptr<ScriptProcess> ScriptVM::restoreNativeProcess(const std::string& name, std::int64_t handle) {
    auto p = startNative(name, handle, "level", oneShot(kLongLived));
    procs.add(p);
    runNow(p);
    return p;
}

} // namespace tarnveil
