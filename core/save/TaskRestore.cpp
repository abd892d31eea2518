// Processes of a restored game from the task kernel's slots.
#include <algorithm>
#include <cstdio>
#include <set>
#include <typeinfo>

#include "core/data/GameText.hpp"
#include "core/figures/Figure.hpp"
#include "core/figures/Missile.hpp"
#include "core/save/NativeRestore.hpp"
#include "core/save/SaveBytes.hpp"
#include "core/script/ScriptMath.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/GameSession.hpp"
#include "core/world/World.hpp"

namespace tarnveil::NativeRestore {

namespace {

// Compared with Slot::vtable() to choose how a slot is restored. kRampType below is compared with
// Slot::type() instead.
constexpr std::uint16_t kWaitClass = 0x6677;
constexpr std::uint16_t kMissileClass = 0x47A9;
constexpr std::uint16_t kRampType = 0x10E;
// restoreBlockers passes over this blocker number without a warning.
constexpr std::uint16_t kIgnoredBlocker = 0x408;

// The script file's name upper-cased, without its extension.
std::string baseName(const std::string& name) {
    // Makes names comparable whatever their case or extension: "Town.scr" and "TOWN.SCP" both give
    // "TOWN". Only the part after the last dot is cut.
    const std::string upper = GameText::upper(name);
    const auto dot = upper.rfind('.');
    return dot == std::string::npos ? upper : upper.substr(0, dot);
}

std::string blockName(const ScriptProcess& p) { return p.block ? p.block->name : std::string(); }

// The handle a slot's process runs under: its serial, unless that is 0 or another restored process holds it;
// then the next free one, so that no process shadows another.
std::int64_t restoredHandle(GameSession& session, const Slot& slot) {
    ScriptVM& vm = *session.vm;
    const std::int64_t serial = slot.serial();
    // A free serial is returned without touching nextHandle; only the fallback below moves it, so
    // native restorers call keepHandleAhead afterwards.
    if (serial != 0 && !vm.process(serial)) return serial;
    std::int64_t handle = std::max<std::int64_t>(vm.nextHandle, 1);
    while (vm.process(handle)) handle = ScriptMath::add(handle, 1);
    vm.nextHandle = ScriptMath::add(handle, 1);
    session.world->warnOnce("resume: slot " + std::to_string(slot.index) + ": handle " + std::to_string(serial) +
                            " is not free, resumed as " + std::to_string(handle));
    return handle;
}

// Handle 20 with nextHandle 15 moves it to 21, while handle 3 changes nothing. The largest value
// is left alone because adding 1 would overflow.
void keepHandleAhead(ScriptVM& vm, std::int64_t handle) {
    if (handle >= vm.nextHandle && handle < INT64_MAX) vm.nextHandle = handle + 1;
}

// Whether making `process` wait on `target` would make it wait on itself, at once or through a chain of waits.
bool closesWaitCycle(const ScriptProcess* process, const ScriptProcess* target) {
    // Follows the waitOn links from `target`. If B waits on C and C on A, letting A wait on B is
    // refused; so is a process waiting on itself. `seen` ends the walk should the chain already
    // loop without passing through `process`.
    std::set<const ScriptProcess*> seen;
    for (const ScriptProcess* at = target; at && seen.insert(at).second; at = at->waitOn.get()) {
        if (at == process) return true;
    }
    return false;
}

// Each number is put in quotes, as in ["5", "0"], for the warning in restoreModifyVar.
std::string listText(const std::vector<std::int64_t>& numbers) {
    std::string text = "[";
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0) text += ", ";
        text.append("\"").append(std::to_string(numbers[i])).append("\"");
    }
    return text + "]";
}

} // namespace

std::vector<CallSite> calls(const ScriptExpr& expr) {
    std::vector<CallSite> found;
    // An explicit stack: a long chain of operators nests as deep as it is long.
    std::vector<const ScriptExpr*> stack{&expr};
    while (!stack.empty()) {
        const ScriptExpr* e = stack.back();
        stack.pop_back();
        switch (e->kind()) {
        case ScriptExpr::Kind::call:
            // A call is recorded before its arguments are searched, and then falls through so that
            // calls nested in them are found as well.
            found.push_back({e->text(), e->items(), e->number()});
            [[fallthrough]];
        case ScriptExpr::Kind::unary:
        case ScriptExpr::Kind::binary:
        case ScriptExpr::Kind::within:
        case ScriptExpr::Kind::list:
            // Pushed in reverse so that the first operand is popped first. The result is in
            // reading order: F(G(1), H(2)) gives F, G, H.
            for (auto it = e->items().rbegin(); it != e->items().rend(); ++it) stack.push_back(&*it);
            break;
        default: break;
        }
    }
    return found;
}

// Finds the first CALL in the statement whose target is `block`, ignoring letter case. Its id is
// the key under which restoreBlockers files the pending call.
std::optional<CallSite> findCallSite(const ScriptStmt& stmt, const std::string& block) {
    const std::string wanted = GameText::upper(block);
    for (const ScriptExpr& arg : stmt.args) {
        for (CallSite& site : calls(arg)) {
            // Only a target written as a plain name can be matched; a computed one is passed over.
            if (site.name != "CALL" || site.args.empty() || site.args[0].kind() != ScriptExpr::Kind::name) continue;
            if (GameText::upper(site.args[0].text()) == wanted) return std::move(site);
        }
    }
    return std::nullopt;
}

// Looks among the loaded files first, so that a script already in the interpreter is reused with
// its blocks instead of being loaded again. Returns null when the library has no such script.
std::shared_ptr<ScriptFile> scriptFile(GameSession& session, const std::string& name) {
    ScriptVM& vm = *session.vm;
    const std::string wanted = baseName(name);
    for (const auto& file : vm.files) {
        if (file && baseName(file->name) == wanted) return file;
    }
    // The extension is fixed here, whatever the saved name carried: "TOWN.SCP" is looked up as
    // "TOWN.scr".
    const auto decoded = session.world->resources->library().script(wanted + ".scr");
    if (!decoded) return nullptr;
    return vm.load(decoded);
}

std::shared_ptr<ScriptProcess> resumeScriptSlot(GameSession& session, const Slot& slot, const Proc& proc,
                                                const Names& names) {
    World& world = *session.world;
    ScriptVM& vm = *session.vm;
    const std::string script = proc.script();
    const auto file = scriptFile(session, script);
    // Saved block numbers start at 1 and the file's table at 0, so block 3 is definition 2, and 0
    // is rejected before the subtraction. A missing file ends in the same warning as a missing
    // block.
    const auto block = file && proc.block >= 1 ? file->blockForDef(proc.block - 1) : nullptr;
    if (!block) {
        world.warnOnce("resume: slot " + std::to_string(slot.index) + ": block #" + std::to_string(proc.block) +
                       " of " + script + " not found");
        return nullptr;
    }
    // Turns the saved source offset into the instruction index that the interpreter runs on.
    const std::int64_t index = vm.locate(block, proc.pc);

    // Object numbers run from 1 to names.count(); a current object outside that range gives way to
    // objA.
    std::int64_t o = proc.curObj;
    if (o < 1 || o > names.count()) o = proc.objA;
    const auto tag = names.objectTag(o);
    ScriptContext ctx;
    if (tag == "FIGR" || tag == "PLAY") ctx.curFig = names.objectName(o);
    if (tag == "ITEM") {
        // A key recorded for the item in itemKeys takes precedence over the object's own name.
        const auto made = names.itemKeys.find(o);
        ctx.curItem = made != names.itemKeys.end() ? std::optional<std::string>(made->second) : names.objectName(o);
    }
    ctx.owner = "level";

    const auto p = vm.adopt(block, index, restoredHandle(session, slot), ctx);
    // At most ten locals are taken. Going through a signed 32-bit value keeps negative numbers: a
    // stored 0xFFFFFFFF becomes -1.
    for (std::size_t i = 0; i < std::min<std::size_t>(10, proc.locals.size()); ++i)
        p->locals[i] = ScriptValue(std::int64_t(static_cast<std::int32_t>(proc.locals[i])));
    // The saved list replaces whatever adopt set up. Objects without a name are left out.
    p->cameras.clear();
    for (const std::uint16_t object : proc.objs) {
        if (const auto name = names.objectName(object)) p->cameras.push_back(*name);
    }
    p->suspended = (readLEOrZero(slot.a, 14, 1) & 1) != 0;
    if (proc.pc0 != proc.pc) {
        // When the saved counters differ, the clock origin is set so that the timestamp of the
        // statement at pc0 falls on the current tick: tick 500 and timestamp 120 give origin 380.
        const auto& ins = p->code->ins[static_cast<std::size_t>(vm.locate(block, proc.pc0))];
        if (ins.ts) p->origin = ScriptMath::sub(vm.tick, *ins.ts);
    }
    return p;
}

// Runs after all slots have been turned into processes, because a blocker may sit in a later slot
// than the process it holds up. `slots` must therefore include the native processes too.
void restoreBlockers(GameSession& session, const ScriptDat& script, const std::shared_ptr<ScriptProcess>& process,
                     const Proc& proc, const Resumed& slots) {
    World& world = *session.world;
    ScriptVM& vm = *session.vm;
    for (const std::uint16_t w : proc.l1) {
        if (w == kIgnoredBlocker) continue;
        const Slot* waited = script.slot(w);
        // A wait slot that did not become a process of its own is a plain delay of this one: tick
        // 500 and a stored count of 30 give wake 530. A wait slot that did become one is handled
        // below like any other process.
        if (waited && waited->vtable() == kWaitClass && !slots.count(w)) {
            process->wake = ScriptMath::add(vm.tick, std::int64_t(readLEOrZero(waited->a, 64, 2)));
            continue;
        }
        const auto target = slots.find(w);
        // A wait that would close a cycle is refused, since none of the processes in it could ever
        // go on; it ends in the warning at the bottom of the loop.
        if (target != slots.end() && !closesWaitCycle(process.get(), target->second.get())) {
            const auto& waitedOn = target->second;
            // Both directions are linked: the process knows what it waits on, and the other one
            // knows who is waiting.
            process->waitOn = waitedOn;
            waitedOn->waiters.push_back(process);
            // Equal counters mark a process stopped inside a statement, so the call it waits for
            // is looked up there and filed under its id. If no matching CALL is found, the wait
            // itself stays in place and only a warning is given.
            if (proc.pc == proc.pc0) {
                const auto& ins = process->code->ins[static_cast<std::size_t>(process->pc)];
                const auto site = ins.stmt ? findCallSite(*ins.stmt, blockName(*waitedOn)) : std::nullopt;
                if (site) {
                    process->pending[site->id] = waitedOn;
                } else {
                    char pc[24];
                    std::snprintf(pc, sizeof pc, "%x", unsigned(proc.pc));
                    world.warnOnce("resume: " + blockName(*process) + ": CALL of " + blockName(*waitedOn) +
                                   " not found at pc 0x" + pc);
                }
            }
            continue;
        }
        world.warnOnce("resume: " + blockName(*process) + ": blocked on unknown task slot " + std::to_string(w));
    }
}

// Turns an item already in the World into a Missile under the same key and gives it a native
// process. Returns null before changing any item when no suitable one is found.
std::shared_ptr<ScriptProcess> restoreMissile(GameSession& session, const Slot& slot, const Names& names) {
    World& world = *session.world;
    ScriptVM& vm = *session.vm;
    const ByteView a = slot.a;
    const ByteView b = slot.b;
    // Two lists of 16-bit entries, with their counts at 24 and 34, come before the object numbers
    // in the second block. Counts of 2 and 1 make 6 bytes, so f is read at 8 and i at 10.
    const std::int64_t lists = 2 * (std::int64_t(readU16LE(24, a)) + readU16LE(34, a));
    const std::int64_t f = readU16LE(lists + 2, b);
    const std::int64_t i = readU16LE(lists + 4, b);
    const bool fired = readU32LE(68, a) != 0;
    const std::int64_t dist = readU32LE(72, a);
    const std::vector<std::int64_t> spin{readI16LE(76, a), readI16LE(78, a), readI16LE(80, a)};

    const auto made = names.itemKeys.find(i);
    const std::string name =
        GameText::upper(made != names.itemKeys.end() ? made->second : names.objectName(i).value_or(""));
    const ObjRec* record = nullptr;
    if (i != 0 && names.objectTag(i) == "ITEM") {
        // Object numbers start at 1 while recs starts at 0, hence the check for 0 before the
        // subtraction.
        const auto& rec = names.recs[static_cast<std::size_t>(i - 1)].second;
        if (rec) record = &*rec;
    }
    std::optional<std::string> key;
    if (record) {
        for (const std::string& k : world.items.keys()) {
            const Item& item = **world.items.find(k);
            // An item that is already a Missile is skipped, so a second task cannot take over one
            // restored earlier.
            if (GameText::upper(k) == name && typeid(item) != typeid(Missile)) {
                key = k;
                break;
            }
        }
    }
    if (!key) {
        world.warnOnce("resume: missile task " + std::to_string(slot.serial()) + ": item #" + std::to_string(i) +
                       " not found");
        return nullptr;
    }

    auto missile = std::make_shared<Missile>(*key, GameText::upper(record->name()), std::nullopt);
    // The missile's own loader: the items' one passes missiles over, which left them without gravity or extent.
    missile->loadPhysics(world);
    const auto pos = record->pos();
    missile->pos = Vec3{double(pos[0]), double(pos[1]), double(pos[2])};
    // Its flight turns the integer rows, so they and the matrix are set together.
    missile->setRows(record->matrix());
    const auto vel = record->velocity();
    missile->vel = {vel[0], vel[1], vel[2]};
    missile->noCollide = (record->flags() & ObjRec::flagCollisions) != 0;
    missile->dist = dist;
    missile->spin = spin;
    // The owner is linked only when the fired field is non-zero and the figure is in the World.
    // Otherwise ownerFig stays empty, and a later export finds no firing figure.
    if (f != 0 && fired) {
        if (const auto owner = names.objectName(f)) {
            if (const auto* figure = world.figures.find(*owner)) missile->ownerFig = *figure;
        }
    }
    missile->key = *key;
    // The missile takes the place of the plain item under its key.
    world.items.setValue(std::static_pointer_cast<Item>(missile), *key);

    const std::int64_t handle = restoredHandle(session, slot);
    const auto p = vm.restoreNativeProcess("MISSILE", handle);
    keepHandleAhead(vm, handle);
    // Ties the item to its process: liveMissiles looks the process up by this handle, so without
    // it the missile would not be exported again.
    missile->handle = handle;
    return p;
}

// Resumes a running MODIFYVAREVERYNTH. The variable it changes is recovered from the script: a
// call with the same four numbers is searched for in the loaded files, and its first argument is
// that variable.
std::shared_ptr<ScriptProcess> restoreModifyVar(GameSession& session, const Slot& slot) {
    World& world = *session.world;
    ScriptVM& vm = *session.vm;
    const ByteView a = slot.a;
    const std::int64_t current = readI32LE(69, a);
    const std::int64_t step = readI16LE(73, a);
    const std::int64_t end = readI16LE(75, a);
    const std::int64_t start = readI16LE(77, a);
    const std::int64_t period = readU16LE(79, a);
    const std::int64_t left = readU16LE(81, a);
    // In the order of the call's arguments, which differs from the slot, where end comes before
    // start.
    const std::vector<std::int64_t> pattern{step, start, end, period};

    std::optional<CallSite> site;
    for (const auto& file : vm.files) {
        if (!file) continue;
        for (const auto& block : file->blocks()) {
            for (const auto& stmt : ScriptFile::walk(block->body)) {
                for (const ScriptExpr& arg : stmt->args) {
                    for (CallSite& call : calls(arg)) {
                        // At least five arguments are needed: the variable and the four numbers
                        // that are compared.
                        if (call.name != "MODIFYVAREVERYNTH" || call.args.size() <= 4 ||
                            call.args[0].kind() != ScriptExpr::Kind::variable)
                            continue;
                        bool same = true;
                        // Argument k + 1 must be a literal number equal to pattern[k]; an
                        // expression that merely works out to the same value does not match.
                        for (std::size_t k = 0; k < 4 && same; ++k) {
                            const ScriptExpr& n = call.args[k + 1];
                            same = n.kind() == ScriptExpr::Kind::num && n.number() == pattern[k];
                        }
                        // The search goes on after a match, so of several equal calls the last one
                        // is used.
                        if (same) site = std::move(call);
                    }
                }
            }
        }
    }
    if (!site) {
        world.warnOnce(GameText::concat({"resume: MODIFYVAREVERYNTH task ", std::to_string(slot.serial()),
                                         ": no call site with args ", listText(pattern)}));
        return nullptr;
    }

    const std::int64_t handle = restoredHandle(session, slot);
    const auto p = vm.restoreNativeProcess("MODIFYVAREVERYNTH", handle);
    keepHandleAhead(vm, handle);
    // The counter the interpreter's stepping keeps, followed here so that a later save finds the value.
    struct Counter {
        bool first = true;
        std::int64_t value;
    };
    // Shared by the stepping and the ramp's value callback, so that both see the same number.
    const auto counter = std::make_shared<Counter>(Counter{true, current});
    auto stepping = vm.resumedRampStep(left, period, current, step, p, site->args[0], end);
    // The first step leaves the counter alone because the saved value is already current: from 10
    // with step 5 the counter reads 10 after the first call and 15 after the second.
    p->gen = [counter, stepping = std::move(stepping), step]() mutable {
        if (!counter->first) counter->value = ScriptMath::add(counter->value, step);
        counter->first = false;
        return stepping();
    };
    p->ramp = ScriptProcess::Ramp{[counter] { return counter->value; }, step, end, start, period};
    p->wake = vm.tick;
    // Run only once gen, ramp and wake are set, as the stepping may start at once.
    vm.run(p);
    return p;
}

// Works in two passes: first each usable slot becomes a process, then the script processes are
// tied to what they wait on. Only script processes are returned; timed, ramp and missile processes
// serve as possible blockers and stay with the interpreter.
Resumed restoreTasks(GameSession& session, const SaveState& state, const Names& names) {
    ScriptVM& vm = *session.vm;
    // Handles handed out in place of unusable serials start above every saved one.
    std::int64_t above = std::max<std::int64_t>(vm.nextHandle, state.misc.nextSerial);
    // A highest saved serial of 41 makes the fallback handles start at 42 or above.
    for (const Slot& slot : state.script.slots) above = std::max<std::int64_t>(above, std::int64_t(slot.serial()) + 1);
    vm.nextHandle = above;

    // `proc` is set for script slots only, which is how the second pass tells them from native
    // ones.
    struct Entry {
        std::int64_t slot;
        std::shared_ptr<ScriptProcess> process;
        std::optional<Proc> proc;
    };
    std::vector<Entry> entries;
    for (const Slot& slot : state.script.slots) {
        if (slot.a.size() < 2) continue;
        if (slot.vtable() == kWaitClass) {
            std::optional<Slot::Task> task;
            try {
                // A slot whose task part cannot be parsed leaves `task` empty and is not restored
                // as a timed process; the error does not stop the rest of the restore.
                task = slot.task();
            } catch (const FormatError&) {
            }
            // A wait slot without an owner is a timed process in its own right. One with an owner
            // gets no entry here, and restoreBlockers reads it as its owner's delay.
            if (task && task->owner == 0) {
                std::int64_t ticks = std::int64_t(readLEOrZero(slot.a, 64, 2));
                // A stored count of 0 is raised to 1, the same minimum that the export keeps for
                // timed tasks.
                if (ticks == 0) ticks = 1;
                const std::int64_t handle = restoredHandle(session, slot);
                entries.push_back({slot.index, vm.restoreTimedProcess(handle, ticks), std::nullopt});
                keepHandleAhead(vm, handle);
                continue;
            }
        }
        if (slot.kind() == SlotKind::proc) {
            Proc proc = Proc::parse(slot.a, slot.b);
            if (auto p = resumeScriptSlot(session, slot, proc, names)) entries.push_back({slot.index, p, std::move(proc)});
            continue;
        }
        // The size is tested first so that type() is not asked of a slot too short for it.
        if (slot.a.size() > 7 && slot.type() == kRampType) {
            if (auto p = restoreModifyVar(session, slot)) entries.push_back({slot.index, p, std::nullopt});
            continue;
        }
        if (slot.vtable() == kMissileClass) {
            if (auto p = restoreMissile(session, slot, names)) entries.push_back({slot.index, p, std::nullopt});
        }
    }

    Resumed all;
    // Complete before the first call of restoreBlockers, which looks blockers up by slot number.
    for (const Entry& entry : entries) all[entry.slot] = entry.process;
    Resumed scripts;
    for (const Entry& entry : entries) {
        if (!entry.proc) continue;
        restoreBlockers(session, state.script, entry.process, *entry.proc, all);
        scripts[entry.slot] = entry.process;
    }
    return scripts;
}

} // namespace tarnveil::NativeRestore
