/*
 * Runs compiled script blocks as cooperative processes on a shared tick counter. Loading a script
 * files its blocks by name, and a block is compiled on first use. Each tick walks the registered
 * processes and hands those that are due to the run loop, which steps through instructions until
 * the process yields, waits, ends or uses up its budget. A wait for another process is thrown as
 * Blocked and leaves the program counter in place, so the same instruction is tried again later.
 */
#include "core/script/ScriptVM.hpp"

#include <algorithm>

#include "core/data/GameText.hpp"
#include "core/script/ScriptMath.hpp"
#include "core/script/ScriptParser.hpp"

namespace tarnveil {

std::shared_ptr<ScriptVM> ScriptVM::create(std::shared_ptr<ScriptEngine> engine, std::shared_ptr<ScriptDefs> defs) {
    std::shared_ptr<ScriptVM> vm(new ScriptVM());
    vm->defs = defs ? std::move(defs) : std::make_shared<ScriptDefs>();
    vm->engine = engine ? std::move(engine) : std::make_shared<RecordingEngine>();
    vm->recording_ = dynamic_cast<RecordingEngine*>(vm->engine.get());
    for (const auto& [name, value] : vm->defs->vars) vm->globals.emplace(name, ScriptValue(value));
    vm->engine->attach(vm);
    return vm;
}

ScriptVM::~ScriptVM() {
    // Waiters, CALL children and generators link processes to each other; cut the links so that
    // processes waiting on each other do not keep each other alive after the interpreter.
    for (const auto& weak : made_) {
        if (const auto p = weak.lock()) {
            p->waitOn.reset();
            p->waiters.clear();
            p->pending.clear();
            p->gen = nullptr;
            p->waitPred = nullptr;
            p->jumpOn.reset();
            p->ramp.reset();
        }
    }
}

std::vector<std::string> ScriptVM::objectKeys() const {
    std::vector<std::string> keys;
    keys.reserve(objects.size());
    for (const auto& entry : objects) keys.push_back(entry.first);
    return keys;
}

void ScriptVM::warn(const std::string& message) {
    if (!warned.insert(message).second) return;
    warnings.push_back("tick " + std::to_string(tick) + ": " + message);
}

// ---- scripts and code

std::shared_ptr<ScriptFile> ScriptVM::load(std::shared_ptr<const DecodedScript> script) {
    auto file = ScriptParser::parseFile(std::move(script), *defs);
    files.push_back(file);
    for (const auto& block : file->blocks()) {
        std::string key = GameText::upper(block->name);
        while (!key.empty() && key.back() == '(') key.pop_back();
        // Names are matched in upper case without trailing brackets, so `Door(` is filed as DOOR.
        // The first block with a key keeps it, which makes load order matter; later ones are only
        // noted.
        if (blocks.count(key))
            duplicates.push_back({key, file->name, block->line});
        else
            blocks.emplace(std::move(key), block);
    }
    return file;
}

// One compilation per block address, shared by its processes. Compiling again would give new Ins
// objects, and ScriptProcess::loops is keyed by Ins address.
std::shared_ptr<ScriptCode> ScriptVM::code(const std::shared_ptr<ScriptBlock>& block) {
    const auto it = codes.find(block.get());
    if (it != codes.end()) return it->second;
    auto compiled = ScriptCode::compile(block);
    codes.emplace(block.get(), compiled);
    return compiled;
}

std::int64_t ScriptVM::instructionCount(const std::shared_ptr<ScriptBlock>& block) {
    return static_cast<std::int64_t>(code(block)->ins.size());
}

// Maps a file offset to an instruction index. A statement can own several instructions and emplace
// keeps the lowest: if 3 and 4 belong to one statement, the answer is 3. Statements without an
// instruction are passed over, and if nothing is found the last instruction is the answer.
std::int64_t ScriptVM::locate(const std::shared_ptr<ScriptBlock>& block, std::int64_t offset) {
    const auto compiled = code(block);
    std::unordered_map<const ScriptStmt*, std::int64_t> first;
    for (std::size_t i = 0; i < compiled->ins.size(); ++i)
        if (compiled->ins[i].stmt) first.emplace(compiled->ins[i].stmt.get(), static_cast<std::int64_t>(i));
    if (const auto file = block->file.lock()) {
        for (const auto& entry : file->statements(offset)) {
            if (entry.block != block.get()) break;
            const auto it = first.find(entry.stmt.get());
            if (it != first.end()) return it->second;
        }
    }
    return static_cast<std::int64_t>(compiled->ins.size()) - 1;
}

// ---- processes

std::shared_ptr<ScriptProcess> ScriptVM::process(std::int64_t handle) const {
    const auto it = procs.map.find(handle);
    return it == procs.map.end() ? nullptr : it->second;
}

// Does nothing on null or on a process already done. The waitOn test skips a waiter that has
// meanwhile moved on, say through its JUMPON watch.
void ScriptVM::finish(const std::shared_ptr<ScriptProcess>& p) {
    if (!p || p->done) return;
    p->done = true;
    procs.remove(p->handle);
    const auto waiters = std::move(p->waiters);
    p->waiters.clear();
    for (const auto& w : waiters) {
        if (w->waitOn == p && !w->done) {
            w->waitOn.reset();
            // Without the hold, a waiter standing later in the walk would run in this same tick,
            // and an earlier one in the next. With it, a child ending in tick 40 lets either run
            // from 41.
            if (walking) w->hold = tick;
        }
    }
}

// Climbs from a process to the one whose pending CALL children include it: if A calls B and B
// calls C, the chain for C is C, B, A. A caller already in the chain ends the search, which would
// otherwise go round forever.
std::vector<std::shared_ptr<ScriptProcess>> ScriptVM::callerChain(const std::shared_ptr<ScriptProcess>& p) const {
    std::vector<std::shared_ptr<ScriptProcess>> chain{p};
    const auto ordered = procs.ordered();
    while (true) {
        std::shared_ptr<ScriptProcess> caller;
        for (const auto& q : ordered) {
            const bool calls = std::any_of(q->pending.begin(), q->pending.end(),
                                           [&](const auto& entry) { return entry.second == chain.back(); });
            if (calls) {
                caller = q;
                break;
            }
        }
        if (!caller || std::find(chain.begin(), chain.end(), caller) != chain.end()) break;
        chain.push_back(caller);
    }
    return chain;
}

// Does not return. The link is set on both sides: the child's list lets finish release the waiter,
// and the waiter's pointer makes the walk pass over it until then.
void ScriptVM::waitFor(const std::shared_ptr<ScriptProcess>& p, const std::shared_ptr<ScriptProcess>& child) {
    p->waitOn = child;
    child->waiters.push_back(p);
    throw Blocked{};
}

// Builds the process but does not enter it in procs. The pruning of made_ happens only at sizes
// 1024, 2048, 4096 and so on, so with 1024 live processes the next pass comes at 2048, not on the
// next start.
std::shared_ptr<ScriptProcess> ScriptVM::newProcess(std::shared_ptr<ScriptBlock> block, std::shared_ptr<ScriptCode> compiled,
                                                    std::int64_t handle) {
    auto p = std::make_shared<ScriptProcess>();
    p->vm = weak_from_this();
    p->handle = handle;
    p->block = std::move(block);
    p->code = std::move(compiled);
    p->wake = tick;
    // Forget processes that are gone now and then, so the list stays as long as the live ones.
    if (made_.size() >= 1024 && (made_.size() & (made_.size() - 1)) == 0)
        made_.erase(std::remove_if(made_.begin(), made_.end(), [](const auto& w) { return w.expired(); }), made_.end());
    made_.push_back(p);
    return p;
}

void ScriptVM::runNow(const std::shared_ptr<ScriptProcess>& p) {
    if (runDepth_ >= maxRunDepth) {
        warn(blockName(*p) + ": started more than " + std::to_string(maxRunDepth) +
             " levels deep; it runs in the next tick");
        return;
    }
    if (startsTick_ != tick) {
        startsTick_ = tick;
        starts_ = 0;
    }
    // Each start may run a whole statement budget and start others in turn: without a count the work of
    // one tick would grow with the depth of such chains.
    if (++starts_ > maxStartsPerTick) {
        warn(blockName(*p) + ": more than " + std::to_string(maxStartsPerTick) +
             " processes started in one tick; it runs in the next tick");
        return;
    }
    run(p);
}

bool ScriptVM::tableFull(const std::string& block) {
    if (procs.size() < maxProcesses) return false;
    warn(block + ": process table full");
    return true;
}

// ---- the run loop

bool ScriptVM::jumpOnFires(const std::shared_ptr<ScriptProcess>& p) {
    const auto it = globals.find(p->jumpOn->key);
    if (it == globals.end() || !it->second.isTrue()) return false;
    const ScriptProcess::JumpOn watch = std::move(*p->jumpOn);
    p->jumpOn.reset();
    if (p->waitOn) {
        // Leave the child's list before dropping the pointer to it: `ws` lives inside the child,
        // which may die with that pointer.
        auto& ws = p->waitOn->waiters;
        ws.erase(std::remove(ws.begin(), ws.end(), p), ws.end());
        p->waitOn.reset();
    }
    p->waitPred = nullptr;
    jumpTo(p, *watch.code, watch.pc);
    p->wake = tick;
    return true;
}

void ScriptVM::jumpTo(const std::shared_ptr<ScriptProcess>& p, ScriptCode& target, std::int64_t pc) {
    if (&target != p->code.get()) {
        p->code = target.shared_from_this();
        if (p->block != p->code->block) p->block = p->code->block;
    }
    p->pc = pc;
}

void ScriptVM::run(const std::shared_ptr<ScriptProcess>& p) {
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    } depth(runDepth_);

    if (p->gen) {
        // A native process makes one generator call per run: a number is the ticks to sleep, no
        // value ends the process.
        const std::optional<std::int64_t> delay = p->gen();
        if (!delay)
            finish(p);
        else
            p->wake = ScriptMath::add(tick, *delay);
        return;
    }
    if (p->done) return;
    std::int64_t attempts = 0;
    while (true) {
        if (p->jumpOn) jumpOnFires(p);
        // The pc is left alone, so the loop goes on where it was in a later tick. With a budget of
        // 5, four instructions run and the fifth attempt yields.
        if (++attempts >= statementBudget) {
            warn(blockName(*p) + ": statement budget exhausted (runaway loop?), forcing a yield");
            p->wake = tick + 1;
            return;
        }
        // The process holds its code while the instruction runs; only the step's final jump may replace it,
        // and nothing reads the instruction after that.
        const ScriptCode& current = *p->code;
        if (p->pc < 0 || static_cast<std::size_t>(p->pc) >= current.ins.size()) {
            finish(p);
            return;
        }
        const Ins& ins = current.ins[static_cast<std::size_t>(p->pc)];
        // Stamps count from `origin`, set at the first stamped instruction if still empty. With
        // origin 100 and stamp 30, tick 110 gives 10 < 30 and sets wake to 130, when the same
        // instruction passes.
        if (ins.ts) {
            if (!p->origin) p->origin = tick;
            if (ScriptMath::sub(tick, *p->origin) < *ins.ts) {
                p->wake = ScriptMath::addSaturating(*p->origin, *ins.ts);
                return;
            }
        }
        StepOutcome outcome;
        try {
            outcome = step(p, ins);
        } catch (const Blocked&) {
            return;
        }
        if (outcome.kind == StepOutcome::Kind::end) {
            finish(p);
            return;
        }
        if (outcome.kind == StepOutcome::Kind::yield || p->done) return;
    }
}

StepOutcome ScriptVM::step(const std::shared_ptr<ScriptProcess>& p, const Ins& ins) {
    const std::int64_t next = p->pc + 1;
    switch (ins.op) {
    case Ins::Op::end: return StepOutcome::end();
    case Ins::Op::jz: p->pc = evaluate(p, *ins.expr).isTrue() ? next : ins.target; return StepOutcome::proceed();
    case Ins::Op::jmp: p->pc = ins.target; return StepOutcome::proceed();
    case Ins::Op::switchOp: {
        const ScriptValue selector = evaluate(p, *ins.expr);
        // Case values are evaluated in order and only up to the first match. If one of them
        // blocks, the whole switch starts again later, selector included.
        for (const auto& [value, index] : ins.sw->cases) {
            if (evaluate(p, value) == selector) {
                p->pc = index;
                return StepOutcome::proceed();
            }
        }
        p->pc = ins.sw->defaultTarget.value_or(ins.sw->end);
        return StepOutcome::proceed();
    }
    case Ins::Op::breakOp: {
        if (!ins.expr) {
            p->pc = next;
            return StepOutcome::proceed();
        }
        const ScriptValue v = evaluate(p, *ins.expr);
        // A wrong index only warns: BREAK 7 inside switch 8 is reported and still takes the jump.
        if (!(v.isInt() && v.asInt() == ins.sw->idx))
            warn(blockName(*p) + ":" + std::to_string(ins.line) + ": BREAK " + pyStr(v) +
                 " != innermost switch index " + std::to_string(ins.sw->idx));
        p->pc = ins.target;
        return StepOutcome::proceed();
    }
    case Ins::Op::stmt: break;
    }
    const StepOutcome outcome = execute(p, *ins.stmt, ins);
    switch (outcome.kind) {
    case StepOutcome::Kind::proceed:
    case StepOutcome::Kind::yield: p->pc = next; return outcome;
    case StepOutcome::Kind::end: return outcome;
    case StepOutcome::Kind::jump: break;
    }
    jumpTo(p, *outcome.code, outcome.pc);
    // The run loop does not look at waitPred, only the walk does, so going on here would skip the
    // wait.
    if (p->waitPred) {
        p->wake = tick + 1;
        return StepOutcome::yield();
    }
    return StepOutcome::proceed();
}

// ---- the scheduler

void ScriptVM::tickOnce() {
    if (engine->paused()) return;
    struct Walk {
        bool& walking;
        explicit Walk(bool& w) : walking(w) { walking = true; }
        ~Walk() { walking = false; }
    };
    {
        const Walk walk(walking);
        // A copy of the order: processes registered during the walk are left for the next one, and
        // those finished during it stay valid until the done test skips them.
        const auto snapshot = procs.ordered();
        for (const auto& p : snapshot) {
            if (p->done || p->suspended) continue;
            if (p->hold && *p->hold == tick) continue;
            if (p->scene && !engine->sceneAlive()) {
                finish(p);
                continue;
            }
            // Comes before the wait and wake tests so that a watch can break into a sleep or a
            // wait; a suspended process does not get this far.
            if (p->jumpOn && jumpOnFires(p)) {
                run(p);
                continue;
            }
            if (p->waitOn || tick < p->wake) continue;
            if (p->waitPred) {
                if (!p->waitPred()) continue;
                p->waitPred = nullptr;
            }
            run(p);
        }
        if (recording_) recording_->endOfWalk();
    }
    ++tick;
}

void ScriptVM::runTicks(std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) tickOnce();
}

// ---- globals and object records

void ScriptVM::setGlobal(const std::string& name, const ScriptValue& value) {
    const std::string key = GameText::lower(name);
    auto it = globals.find(key);
    if (it == globals.end()) {
        globals.emplace(key, value);
        // A global not yet present counts as 0: a first write of 5 is logged as 0 to 5, while a
        // first write of 0 creates the entry without a log.
        if (!(value == ScriptValue(0))) changes.push_back({tick, key, ScriptValue(0), value});
        return;
    }
    if (it->second == value) return;
    changes.push_back({tick, key, it->second, value});
    it->second = value;
}

std::vector<ScriptValue> ScriptVM::objectRecord(const std::string& key) const {
    const auto it = objects.find(key);
    return it == objects.end() ? std::vector<ScriptValue>(10) : it->second;
}

// Keeps element 0 of the godKey object from falling: with 100 stored, a write of 80 is turned back
// into 100, while 120 goes through. Other elements, and values that are not integers, pass
// unchanged.
std::vector<ScriptValue> ScriptVM::guardGodWrite(const std::string& key, std::vector<ScriptValue> record) const {
    if (!godKey || *godKey != key || record.empty() || !record[0].isInt()) return record;
    const auto it = objects.find(key);
    if (it == objects.end() || it->second.empty() || !it->second[0].isInt()) return record;
    if (record[0].asInt() < it->second[0].asInt()) record[0] = it->second[0];
    return record;
}

void ScriptVM::addToObject(const std::string& key, std::int64_t index, std::int64_t delta) {
    std::vector<ScriptValue> rec = objectRecord(key);
    if (index < 0 || static_cast<std::size_t>(index) >= rec.size()) return;
    auto& element = rec[static_cast<std::size_t>(index)];
    element = ScriptMath::add(element.asInt(), delta);
    objects[key] = guardGodWrite(key, std::move(rec));
}

// The target ends up as the source was: a missing source removes the target's record, an existing
// one replaces it. Moving the record out before the erase also lets both keys be equal.
void ScriptVM::renameObject(const std::string& oldKey, const std::string& newKey) {
    const auto it = objects.find(oldKey);
    if (it == objects.end()) {
        objects.erase(newKey);
        return;
    }
    std::vector<ScriptValue> rec = std::move(it->second);
    objects.erase(it);
    objects[newKey] = std::move(rec);
}

} // namespace tarnveil
