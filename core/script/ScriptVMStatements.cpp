// The statements and functions the interpreter serves itself, jump resolution, JUMPON and variable ramps.
#include <algorithm>

#include "core/data/GameText.hpp"
#include "core/script/ScriptMath.hpp"
#include "core/script/ScriptVM.hpp"

namespace tarnveil {

namespace {

// Bits outside 0 to 63 give an empty mask, with which setting, clearing and toggling leave the
// value as it was. The shift is done unsigned, so bit 63 yields the sign bit without signed
// overflow; bit 5 gives 32.
std::int64_t flagMask(std::int64_t bit) { return bit >= 0 && bit <= 63 ? static_cast<std::int64_t>(std::uint64_t{1} << bit) : 0; }

// The literal a JUMP warning shows for a target it could not resolve.
ScriptValue literalOf(const ScriptExpr& e) {
    using K = ScriptExpr::Kind;
    switch (e.kind()) {
    case K::num:
    case K::constant:
    case K::local:
    case K::defid: return e.number();
    case K::within: return e.negated() ? 1 : 0;
    case K::list: {
        ScriptValue::List items;
        for (const ScriptExpr& item : e.items()) items.push_back(literalOf(item));
        return items;
    }
    default: return e.text();
    }
}

// After a ramp assigned `counter`: the delay before its next step, or nothing when it has reached or
// passed its end (or cannot move, with step 0).
std::optional<std::int64_t> rampDelay(std::int64_t counter, std::int64_t end, std::int64_t step, std::int64_t delay) {
    // Reaching the end exactly stops the ramp. Otherwise it goes on only while the step points
    // towards the end: with end 10 and step 4, counter 7 continues and 11 stops, so the last
    // assigned value may overshoot. A delay below 1 becomes 1.
    if (counter == end) return std::nullopt;
    const bool before = counter < end ? step > 0 : step < 0;
    if (before) return std::max<std::int64_t>(delay, 1);
    return std::nullopt;
}

} // namespace

// Statements the VM serves itself return from inside the switch; V::engine alone breaks out of it
// and reaches the engine call below. A missing argument read through value() counts as 0.
StepOutcome ScriptVM::execute(const std::shared_ptr<ScriptProcess>& p, const ScriptStmt& stmt, const Ins& ins) {
    const auto& args = stmt.args;
    const auto value = [&](std::size_t k) { return k < args.size() ? evaluate(p, args[k]) : ScriptValue(0); };
    const auto liveProcess = [&](const ScriptValue& v) { return v.isInt() ? process(v.asInt()) : nullptr; };
    using V = Ins::Vm;
    switch (ins.vm) {
    case V::assign: {
        if (args.size() < 2) return StepOutcome::proceed();
        // The right side is evaluated before the target is read, so a compound assignment sees a
        // change that a function on the right makes to the target.
        const ScriptValue v = evaluate(p, args[1]);
        if (ins.assign == Ins::Assign::set) {
            assign(p, args[0], v);
            return StepOutcome::proceed();
        }
        const std::int64_t a = evaluate(p, args[0]).asInt();
        const std::int64_t b = v.asInt();
        std::int64_t result = 0;
        switch (ins.assign) {
        case Ins::Assign::add: result = ScriptMath::add(a, b); break;
        case Ins::Assign::sub: result = ScriptMath::sub(a, b); break;
        case Ins::Assign::mul: result = ScriptMath::mul(a, b); break;
        default: result = ScriptMath::divide(a, b); break;
        }
        assign(p, args[0], ScriptValue(result));
        return StepOutcome::proceed();
    }
    case V::expr:
        value(0);
        return StepOutcome::proceed();
    case V::wait: {
        std::int64_t t = value(0).asInt();
        if (args.size() > 1 && args[1].kind() == ScriptExpr::Kind::name) {
            const std::string unit = GameText::upper(args[1].text());
            if (unit == "SECOND" || unit == "SECONDS") t = ScriptMath::mul(t, ticksPerSecond);
        }
        // Zero or negative waits still last until the next tick, and the saturating sum keeps a
        // huge wait from wrapping round to a tick already past.
        p->wake = t < 1 ? tick + 1 : ScriptMath::addSaturating(tick, t);
        return StepOutcome::yield();
    }
    case V::suspend: p->wake = tick + 1; return StepOutcome::yield();
    case V::suspendWhile: {
        const auto child = liveProcess(value(0));
        if (child && !child->done) {
            // The position moves on before waiting, so the process resumes at the following
            // statement instead of evaluating the handle again.
            p->pc += 1;
            waitFor(p, child);
        }
        return StepOutcome::proceed();
    }
    case V::ret:
        p->retval = value(0);
        return StepOutcome::end();
    case V::jump:
        if (args.empty()) return StepOutcome::proceed();
        return resolveJump(p, args[0], ins);
    case V::loop: {
        if (args.empty()) return StepOutcome::proceed();
        if (args.size() == 1) return resolveJump(p, args[0], ins);
        const std::int64_t n = value(1).asInt();
        const auto it = p->loops.find(&ins);
        // Passes are counted per process and per LOOP statement, the current one included. With a
        // count of 3 the jump is taken for c = 1 and c = 2 but not for c = 3, so a body ahead of
        // the statement runs three times. Erasing the entry then lets a later arrival start
        // afresh.
        const std::int64_t c = (it == p->loops.end() ? 0 : it->second) + 1;
        if (c < n) {
            p->loops[&ins] = c;
            return resolveJump(p, args[0], ins);
        }
        p->loops.erase(&ins);
        return StepOutcome::proceed();
    }
    case V::localVar:
        if (stmt.initial && !args.empty()) assign(p, args[0], evaluate(p, *stmt.initial));
        return StepOutcome::proceed();
    case V::killProcess:
        if (const auto target = liveProcess(value(0))) finish(target);
        return StepOutcome::proceed();
    case V::suspendProcess:
    case V::resumeProcess:
        if (const auto target = liveProcess(value(0))) target->suspended = ins.vm == V::suspendProcess;
        return StepOutcome::proceed();
    case V::jumpOn: {
        std::vector<ScriptValue> values;
        for (const ScriptExpr& a : args) values.push_back(evaluate(p, a));
        engine->call(CallKind::stmt, stmt.op, values, p);
        setJumpOn(p, values);
        return StepOutcome::proceed();
    }
    case V::resetRealTime: p->origin.reset(); return StepOutcome::proceed();
    case V::setFlag:
    case V::clearFlag:
    case V::toggleFlag: {
        if (args.size() < 2) return StepOutcome::proceed();
        const std::int64_t cur = evaluate(p, args[0]).asInt();
        const std::int64_t mask = flagMask(value(1).asInt());
        const std::int64_t result = ins.vm == V::setFlag ? (cur | mask) : ins.vm == V::clearFlag ? (cur & ~mask) : (cur ^ mask);
        assign(p, args[0], ScriptValue(result));
        return StepOutcome::proceed();
    }
    case V::engine: break;
    }

    std::vector<ScriptValue> values;
    values.reserve(args.size());
    for (const ScriptExpr& a : args) values.push_back(evaluate(p, a));
    // The engine answers through fields of the process, read below in a fixed order: an ended
    // process wins over a yield, a yield over a jump, and a resolved jump over a wait.
    engine->call(CallKind::stmt, stmt.op, values, p);
    if (p->ended) return StepOutcome::end();
    if (p->yieldNow) {
        p->yieldNow = false;
        return StepOutcome::yield();
    }
    if (p->gotoLabel) {
        // The label is taken out and cleared before the lookup, so an unknown one is dropped and
        // cannot take effect after a later statement.
        const std::string label = std::move(*p->gotoLabel);
        p->gotoLabel.reset();
        if (const auto index = p->code->label(label)) return StepOutcome::jump(*p->code, *index);
    }
    if (p->waitPred) {
        p->wake = tick + 1;
        return StepOutcome::yield();
    }
    return StepOutcome::proceed();
}

// Tries the nearest meaning of a name first: a label in the running code, the process's own block,
// another block of that name, then a label elsewhere in the same file. A definition number is
// looked up through the file instead. A target that stays unresolved is warned about, and the
// script goes on with the next statement.
StepOutcome ScriptVM::resolveJump(const std::shared_ptr<ScriptProcess>& p, const ScriptExpr& target, const Ins& ins) {
    ScriptCode& current = *p->code;
    if (ins.localJump) return StepOutcome::jump(current, *ins.localJump);
    const std::string where = blockName(*p) + ":" + std::to_string(ins.line) + ": JUMP ";
    if (target.kind() == ScriptExpr::Kind::name) {
        const std::string n = GameText::upper(target.text());
        if (const auto index = current.label(n)) {
            // The index is kept on the instruction, so later passes return at the top without a
            // search. It is kept only when the running code belongs to the process's own block;
            // otherwise the name is looked up again.
            if (&current == p->code.get() && current.block == p->block) ins.localJump = *index;
            return StepOutcome::jump(current, *index);
        }
        if (p->block && n == GameText::upper(p->block->name)) return StepOutcome::jump(current, 0);
        if (const auto it = blocks.find(n); it != blocks.end()) {
            warn(where + n + " targets another block");
            return StepOutcome::jump(*code(it->second), 0);
        }
        if (const auto file = p->block ? p->block->file.lock() : nullptr) {
            for (const auto& other : file->blocks()) {
                const auto otherCode = code(other);
                if (const auto index = otherCode->label(n)) {
                    warn(where + n + " targets a label in block " + other->name);
                    return StepOutcome::jump(*otherCode, *index);
                }
            }
        }
    } else if (target.kind() == ScriptExpr::Kind::defid) {
        const std::int64_t n = target.number();
        const auto file = p->block ? p->block->file.lock() : nullptr;
        if (const auto block = file ? file->blockForDef(n) : nullptr) {
            const auto blockCode = code(block);
            const auto it = blockCode->defidx.find(n);
            // A block found for the number but without an exact entry for it is entered at its
            // start.
            return StepOutcome::jump(*blockCode, it == blockCode->defidx.end() ? 0 : it->second);
        }
        warn(where + "#" + std::to_string(n) + " unresolved; ignored");
        return StepOutcome::proceed();
    }
    warn(where + pyRepr(literalOf(target)) + " unresolved; ignored");
    return StepOutcome::proceed();
}

void ScriptVM::setJumpOn(const std::shared_ptr<ScriptProcess>& p, const std::vector<ScriptValue>& values) {
    std::vector<std::string> strings;
    // Only strings count, in order: the first is the variable, the second the label, and integers
    // or lists among them are passed over.
    for (const ScriptValue& v : values)
        if (v.isStr()) strings.push_back(v.str());
    const std::string variable = strings.size() > 0 ? strings[0] : std::string();
    const std::string label = strings.size() > 1 ? strings[1] : std::string();
    // The earlier JUMPON is dropped before the checks, so one that fails them leaves the process
    // with none.
    p->jumpOn.reset();
    if (label.empty()) {
        warn("JUMPON: needs a label (error 0x29)");
        return;
    }
    if (variable.empty()) {
        warn("JUMPON: needs a variable (error 6)");
        return;
    }
    // Globals are keyed by an underscore and the lower-cased name, so Health is looked up as
    // _health. The variable must already exist.
    std::string key = "_";
    key += GameText::lower(variable);
    if (!globals.count(key)) {
        warn("JUMPON " + variable + ": unknown variable (error 0x17)");
        return;
    }
    const auto index = p->code->label(GameText::upper(label));
    if (!index) {
        warn("JUMPON " + variable + " " + label + ": unknown label (error 0x11)");
        return;
    }
    // The code is stored with the index, because the index has a meaning only within that code and
    // the process may since have jumped to another block.
    p->jumpOn = ScriptProcess::JumpOn{key, p->code, *index};
}

ScriptValue ScriptVM::callFunction(const std::shared_ptr<ScriptProcess>& p, const std::string& name,
                                   const std::vector<ScriptExpr>& args, std::int64_t callID) {
    if (name == "CALL" || name == "PROCESS") {
        if (args.empty()) return 0;
        const ScriptValue block = args[0].kind() == ScriptExpr::Kind::name ? args[0].literal() : evaluate(p, args[0]);
        std::vector<ScriptValue> further;
        // A list as the sole further argument is spread out, so [1, 2] passes two arguments. With
        // another argument after it, the list stays a single one.
        if (args.size() == 2 && args[1].kind() == ScriptExpr::Kind::list) {
            const ScriptValue items = evaluate(p, args[1]);
            further = items.items();
        } else {
            for (std::size_t k = 1; k < args.size(); ++k) further.push_back(evaluate(p, args[k]));
        }
        const ScriptContext ctx{p->curFig, p->curItem, p->owner};
        if (name == "PROCESS") {
            const bool runAtOnce = p->block && p->block->kind == "routine";
            const auto child = spawn(block, further, ctx, runAtOnce);
            return child ? ScriptValue(child->handle) : ScriptValue(0);
        }
        std::shared_ptr<ScriptProcess> child;
        // A CALL whose child has not finished is evaluated again when the process resumes. The
        // entry under callID then leads back to the running child; without it a second one would
        // be spawned.
        if (const auto it = p->pending.find(callID); it != p->pending.end()) {
            child = it->second;
        } else {
            child = spawn(block, further, ctx, false);
            if (!child) return 0;
            p->pending[callID] = child;
            runNow(child);
        }
        if (child->done) {
            p->pending.erase(callID);
            return child->retval;
        }
        waitFor(p, child);
    }
    if (name == "ISPROCESSVALID") {
        if (args.empty()) return 0;
        const ScriptValue v = evaluate(p, args[0]);
        return v.isInt() && process(v.asInt()) ? 1 : 0;
    }
    if (name == "MODIFYVAREVERYNTH") return startRamp(p, args);
    if (name == "GETFLAG") {
        if (args.size() < 2) return 0;
        const std::int64_t x = evaluate(p, args[0]).asInt();
        const std::int64_t b = evaluate(p, args[1]).asInt();
        // Bits beyond 63 read as copies of the sign, as if the number went on to the left: bit 70
        // of -1 is 1 and of 5 is 0.
        if (b < 0) return 0;
        if (b >= 64) return x < 0 ? 1 : 0;
        return static_cast<std::int64_t>((static_cast<std::uint64_t>(x) >> b) & 1);
    }

    std::vector<ScriptValue> values;
    values.reserve(args.size() + 1);
    for (const ScriptExpr& a : args) values.push_back(evaluate(p, a));
    if (name == "RUNFLIC" && args.size() >= 3 && args[2].kind() == ScriptExpr::Kind::variable && engine->isWorld())
        values.emplace_back(args[2].text());
    if (name == "SETCURRENTFIGURE" && !values.empty()) {
        // ENEMY is relative to the figure that was current before, so that name is saved before
        // curFig is overwritten. This precedes the engine call, so the process already carries the
        // new figure by then.
        const std::optional<std::string> previous = p->curFig;
        p->curFig = GameText::upper(pyStr(values[0]));
        if (*p->curFig == "ENEMY") {
            const auto enemy = engine->enemyOf(previous);
            if (enemy && !enemy->empty()) p->curFig = *enemy;
        }
    }
    if (name == "SETCURRENTITEM" && !values.empty() && !engine->isWorld()) p->curItem = GameText::upper(pyStr(values[0]));
    return engine->call(CallKind::function, name, values, p);
}

ScriptValue ScriptVM::startRamp(const std::shared_ptr<ScriptProcess>& p, const std::vector<ScriptExpr>& args) {
    if (args.size() < 5) return 0;
    // The target is copied as an expression, not evaluated, because the ramp assigns to it after
    // this call has returned.
    const ScriptExpr target = args[0];
    const std::int64_t step = evaluate(p, args[1]).asInt();
    const std::int64_t start = evaluate(p, args[2]).asInt();
    const std::int64_t end = evaluate(p, args[3]).asInt();
    const std::int64_t period = evaluate(p, args[4]).asInt();
    if (tableFull("MODIFYVAREVERYNTH")) return 0;

    struct State {
        std::int64_t counter;
        // False until the first run, which assigns the start value unchanged; later runs add the
        // step first. From 0 by 5 to 12 the variable takes 0, 5, 10 and 15.
        bool started = false;
    };
    const auto state = std::make_shared<State>(State{start});
    // The VM's process table holds the ramp and the ramp holds this closure, so a strong pointer
    // here would close a cycle and keep the VM alive.
    const std::weak_ptr<ScriptVM> weakVM = weak_from_this();
    const std::shared_ptr<ScriptProcess> context = p;
    auto gen = [state, weakVM, context, target, step, end, period]() -> std::optional<std::int64_t> {
        const auto vm = weakVM.lock();
        if (!vm) return std::nullopt;
        if (state->started) state->counter = ScriptMath::add(state->counter, step);
        state->started = true;
        vm->assign(context, target, ScriptValue(state->counter));
        return rampDelay(state->counter, end, step, period);
    };
    const std::int64_t handle = nextHandle++;
    auto ramp = startNative("MODIFYVAREVERYNTH", handle, p->owner, std::move(gen));
    ramp->curFig = p->curFig;
    ramp->curItem = p->curItem;
    ramp->ramp = ScriptProcess::Ramp{[state] { return state->counter; }, step, end, start, period};
    procs.add(ramp);
    runNow(ramp);
    return handle;
}

} // namespace tarnveil

namespace tarnveil {

// Continues a ramp already under way. With counter 10, step 5, end 20, 3 ticks remaining and a
// period of 8, the first run assigns nothing and returns 3, the second assigns 15 and returns 8,
// and the third assigns 20 and ends. A counter already at the end stops on the first run.
ScriptProcess::Generator ScriptVM::resumedRampStep(std::int64_t remainingDelay, std::int64_t period, std::int64_t counter,
                                                   std::int64_t step, std::shared_ptr<ScriptProcess> context,
                                                   ScriptExpr target, std::int64_t end) {
    struct State {
        bool skipFirst = true;
        std::int64_t nextDelay;
        std::int64_t counter;
    };
    auto state = std::make_shared<State>(State{true, remainingDelay, counter});
    return [state, weakVM = weak_from_this(), context = std::move(context), target = std::move(target), period, step,
            end]() -> std::optional<std::int64_t> {
        const auto vm = weakVM.lock();
        if (!vm) return std::nullopt;
        if (!state->skipFirst) {
            state->nextDelay = period;
            state->counter = ScriptMath::add(state->counter, step);
            vm->assign(context, target, ScriptValue(state->counter));
        }
        state->skipFirst = false;
        return rampDelay(state->counter, end, step, state->nextDelay);
    };
}

} // namespace tarnveil
