#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/script/ScriptCode.hpp"
#include "core/script/ScriptDefs.hpp"
#include "core/script/ScriptEngine.hpp"
#include "core/script/ScriptFile.hpp"
#include "core/script/ScriptLibrary.hpp"
#include "core/script/ScriptProcess.hpp"

namespace tarnveil {

// What a statement or instruction tells the run loop.
struct StepOutcome {
    enum class Kind { proceed, yield, end, jump };
    Kind kind = Kind::proceed;
    ScriptCode* code = nullptr; // jump: kept alive by the cache, a process or a watch
    std::int64_t pc = 0;

    static StepOutcome proceed() { return {}; }
    static StepOutcome yield() { return {Kind::yield, nullptr, 0}; }
    static StepOutcome end() { return {Kind::end, nullptr, 0}; }
    static StepOutcome jump(ScriptCode& code, std::int64_t pc) { return {Kind::jump, &code, pc}; }
};

// The script interpreter: loaded scripts, globals and object records, the process table, and the
// scheduler that advances every process once per tick, 30 ticks per second of game time.
class ScriptVM : public std::enable_shared_from_this<ScriptVM> {
public:
    static constexpr std::int64_t ticksPerSecond = 30;
    // A process that runs this many attempts in one turn is forced to yield.
    static constexpr std::int64_t statementBudget = 100000;
    // Processes started and run at once (CALL, PROCESS, spawn-and-run) nest in native code; past this
    // depth the new process waits for the next tick walk instead.
    static constexpr int maxRunDepth = 100;
    // Far above what a busy level runs (a few hundred): a script that spawns without end is refused here
    // ("<BLOCK>: process table full") instead of exhausting the machine.
    static constexpr std::size_t maxProcesses = 10000;
    // Processes run at once when they start (CALL, PROCESS, spawn-and-run, native processes), per tick; later
    // ones wait for the next tick walk. With the table bound and the statement budget this bounds a tick's work.
    static constexpr std::int64_t maxStartsPerTick = 10000;
    // A list a script builds holds at most this many levels of lists.
    static constexpr int maxListDepth = 100;

    struct Change {
        std::int64_t tick = 0;
        std::string name;
        ScriptValue old;
        ScriptValue now;
    };
    struct Duplicate {
        std::string name;
        std::string file;
        std::int64_t line = 0;
    };

    // Without an engine the interpreter records its calls in a RecordingEngine of its own.
    static std::shared_ptr<ScriptVM> create(std::shared_ptr<ScriptEngine> engine, std::shared_ptr<ScriptDefs> defs);
    ~ScriptVM();
    ScriptVM(const ScriptVM&) = delete;
    ScriptVM& operator=(const ScriptVM&) = delete;

    std::shared_ptr<ScriptDefs> defs;
    std::shared_ptr<ScriptEngine> engine;
    std::map<std::string, ScriptValue, std::less<>> globals; // lower-case names
    std::map<std::string, std::vector<ScriptValue>, std::less<>> objects;
    std::unordered_map<std::string, std::shared_ptr<ScriptBlock>> blocks; // upper-case names, first wins
    std::vector<std::shared_ptr<ScriptFile>> files;
    std::unordered_map<const ScriptBlock*, std::shared_ptr<ScriptCode>> codes;
    ProcessTable procs;
    std::int64_t nextHandle = 1;
    std::int64_t tick = 0;
    bool walking = false;
    std::vector<Change> changes;
    std::vector<std::string> warnings; // "tick <n>: <message>"
    std::vector<Duplicate> duplicates;
    std::unordered_set<std::string> warned;
    std::optional<std::string> godKey; // whose record element 0 may not decrease

    std::vector<std::shared_ptr<ScriptProcess>> processes() const { return procs.ordered(); }
    std::vector<std::string> objectKeys() const;

    // Scripts and code.
    std::shared_ptr<ScriptFile> load(std::shared_ptr<const DecodedScript> script);
    std::shared_ptr<ScriptCode> code(const std::shared_ptr<ScriptBlock>& block);
    std::int64_t instructionCount(const std::shared_ptr<ScriptBlock>& block);
    // The first instruction of the block's first statement at or after a byte offset of its tokenised file.
    std::int64_t locate(const std::shared_ptr<ScriptBlock>& block, std::int64_t offset);

    // Level scripts.
    std::vector<std::shared_ptr<ScriptFile>> loadLevel(const std::string& level, const ScriptLibrary& library);
    void unloadScripts();
    std::int64_t killLevelOwned(const std::shared_ptr<ScriptProcess>& caller, std::optional<std::int64_t> keep);
    void endUnloaded(const std::shared_ptr<ScriptProcess>& caller);

    // Processes.
    std::shared_ptr<ScriptProcess> process(std::int64_t handle) const;
    void finish(const std::shared_ptr<ScriptProcess>& p);
    void stop(const std::shared_ptr<ScriptProcess>& p) { finish(p); }
    std::vector<std::shared_ptr<ScriptProcess>> callerChain(const std::shared_ptr<ScriptProcess>& p) const;
    void run(const std::shared_ptr<ScriptProcess>& p);
    // Runs a process that was just started, unless the nesting of such runs is already too deep.
    void runNow(const std::shared_ptr<ScriptProcess>& p);

    // Scheduler.
    void tickOnce();
    void runTicks(std::int64_t count);

    // Spawning.
    // The block is named by a value (a text name converts): its pyStr, upper-cased.
    std::shared_ptr<ScriptProcess> spawn(const ScriptValue& block, const std::vector<ScriptValue>& args = {},
                                         const std::optional<ScriptContext>& ctx = std::nullopt, bool run = false,
                                         const std::optional<std::string>& owner = std::nullopt);
    std::optional<std::int64_t> fire(const std::string& block, const std::optional<std::string>& owner = std::nullopt);
    std::shared_ptr<ScriptProcess> spawnAt(const std::string& block, const std::string& label,
                                           const std::vector<ScriptValue>& args = {},
                                           const std::optional<ScriptContext>& ctx = std::nullopt,
                                           const std::optional<std::string>& owner = std::nullopt);
    std::shared_ptr<ScriptProcess> adopt(const std::shared_ptr<ScriptBlock>& block, std::int64_t index,
                                         std::int64_t handle, const std::optional<ScriptContext>& ctx);
    std::int64_t timedHandle(std::int64_t ticks, const std::string& owner);
    std::int64_t nativeHandle(const std::string& name, const std::string& owner);
    std::int64_t nativeGenerator(const std::string& name, const std::string& owner, ScriptProcess::Generator gen);
    std::shared_ptr<ScriptProcess> restoreTimedProcess(std::int64_t handle, std::int64_t ticks);
    std::shared_ptr<ScriptProcess> restoreNativeProcess(const std::string& name, std::int64_t handle);
    // The generator of a ramp restored from a saved game: the first call only waits out the remaining delay.
    ScriptProcess::Generator resumedRampStep(std::int64_t remainingDelay, std::int64_t period, std::int64_t counter,
                                             std::int64_t step, std::shared_ptr<ScriptProcess> context,
                                             ScriptExpr target, std::int64_t end);

    // Globals and object records.
    void setGlobal(const std::string& name, const ScriptValue& value);
    std::vector<ScriptValue> objectRecord(const std::string& key) const;
    void addToObject(const std::string& key, std::int64_t index, std::int64_t delta);
    void renameObject(const std::string& oldKey, const std::string& newKey);
    std::vector<ScriptValue> guardGodWrite(const std::string& key, std::vector<ScriptValue> record) const;

    // Statements, functions and expressions.
    StepOutcome execute(const std::shared_ptr<ScriptProcess>& p, const ScriptStmt& stmt, const Ins& ins);
    ScriptValue callFunction(const std::shared_ptr<ScriptProcess>& p, const std::string& name,
                             const std::vector<ScriptExpr>& args, std::int64_t callID);
    StepOutcome resolveJump(const std::shared_ptr<ScriptProcess>& p, const ScriptExpr& target, const Ins& ins);
    void setJumpOn(const std::shared_ptr<ScriptProcess>& p, const std::vector<ScriptValue>& values);
    ScriptValue startRamp(const std::shared_ptr<ScriptProcess>& p, const std::vector<ScriptExpr>& args);
    ScriptValue evaluate(const std::shared_ptr<ScriptProcess>& p, const ScriptExpr& e);
    // A binary operator applied to the value of its left operand.
    ScriptValue applyBinary(const std::shared_ptr<ScriptProcess>& p, const ScriptExpr& e, ScriptValue left);
    void assign(const std::shared_ptr<ScriptProcess>& p, const ScriptExpr& target, const ScriptValue& value);
    std::string recordKey(const std::shared_ptr<ScriptProcess>& p, const std::string& name);

    void warn(const std::string& message);

private:
    ScriptVM() = default;

    StepOutcome step(const std::shared_ptr<ScriptProcess>& p, const Ins& ins);
    bool jumpOnFires(const std::shared_ptr<ScriptProcess>& p);
    void jumpTo(const std::shared_ptr<ScriptProcess>& p, ScriptCode& target, std::int64_t pc);
    [[noreturn]] void waitFor(const std::shared_ptr<ScriptProcess>& p, const std::shared_ptr<ScriptProcess>& child);
    std::shared_ptr<ScriptProcess> newProcess(std::shared_ptr<ScriptBlock> block, std::shared_ptr<ScriptCode> code,
                                              std::int64_t handle);
    std::shared_ptr<ScriptProcess> startNative(const std::string& name, std::int64_t handle, const std::string& owner,
                                               ScriptProcess::Generator gen);
    std::vector<ScriptValue>* record(const std::shared_ptr<ScriptProcess>& p, const std::string& object);
    std::string blockName(const ScriptProcess& p) const { return p.block ? p.block->name : std::string(); }
    // True, after a warning, when no further process may start.
    bool tableFull(const std::string& block);

    RecordingEngine* recording_ = nullptr; // the engine, when it is a RecordingEngine
    int runDepth_ = 0;
    std::int64_t startsTick_ = 0; // the tick `starts_` counts for
    std::int64_t starts_ = 0;
    // Every process made, held weakly, so that links between processes can be cut when the VM goes.
    std::vector<std::weak_ptr<ScriptProcess>> made_;
};

} // namespace tarnveil
