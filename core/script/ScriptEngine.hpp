#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/script/ScriptValue.hpp"

namespace tarnveil {

class ScriptVM;
class ScriptProcess;

// Whether the interpreter hands over a statement or a function.
enum class CallKind { stmt, function };

// "stmt" or "func".
std::string_view callKindText(CallKind kind);
// Only exactly "stmt" or "func" give a kind.
std::optional<CallKind> callKindFromText(std::string_view text);

// The game behind the scripts: every statement and function the interpreter does not serve itself.
class ScriptEngine {
public:
    virtual ~ScriptEngine() = default;

    // For a statement the result is dropped; for a function it is the function's value.
    virtual ScriptValue call(CallKind kind, const std::string& name, const std::vector<ScriptValue>& args,
                             const std::shared_ptr<ScriptProcess>& process) = 0;
    // Called once by the interpreter at the end of its creation.
    virtual void attach(const std::shared_ptr<ScriptVM>& vm) { (void)vm; }
    // While true the interpreter runs no ticks at all.
    virtual bool paused() { return false; }
    // The key under which the interpreter stores an object's record.
    virtual std::string objectKey(const std::string& name) { return name; }
    virtual std::optional<std::string> enemyOf(const std::optional<std::string>& figure) {
        (void)figure;
        return std::nullopt;
    }
    // Read before each process of a cut-scene runs; false finishes that process.
    virtual bool sceneAlive() { return true; }
    // True only for the World: RUNFLIC then receives the name of its result variable, and the World
    // sets a process's current item itself.
    virtual bool isWorld() { return false; }
};

// The base engine: records every call it receives and answers from canned results by name.
// The World derives from it; the interpreter makes one for itself when it is given no engine.
class RecordingEngine : public ScriptEngine {
public:
    struct Entry {
        std::int64_t tick = 0; // the interpreter's tick, 0 without one
        std::string block;     // the block the calling process runs
        CallKind kind = CallKind::stmt;
        std::string name;
        std::vector<ScriptValue> args;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    explicit RecordingEngine(std::map<std::string, ScriptValue> returns = {}) : returns(std::move(returns)) {}

    std::vector<Entry> log;
    std::map<std::string, ScriptValue> returns;
    std::weak_ptr<ScriptVM> vm; // the interpreter holds its engine, so this link is weak

    ScriptValue call(CallKind kind, const std::string& name, const std::vector<ScriptValue>& args,
                     const std::shared_ptr<ScriptProcess>& process) override;
    void attach(const std::shared_ptr<ScriptVM>& attached) override { vm = attached; }
    bool paused() override { return paused_; }
    virtual void setPaused(bool value) { paused_ = value; }
    std::string objectKey(const std::string& name) override { return name; }
    std::optional<std::string> enemyOf(const std::optional<std::string>& figure) override {
        (void)figure;
        return std::nullopt;
    }
    bool sceneAlive() override { return true; }

    // The object a newly spawned process acts for; the interpreter keeps it in the process's `referent`.
    virtual std::shared_ptr<void> processReferent(const std::shared_ptr<ScriptProcess>& process) {
        (void)process;
        return nullptr;
    }
    // Once per tick, after the interpreter has walked its processes and before its tick advances.
    virtual void endOfWalk() {}

    // The entry a call made now would be recorded as.
    Entry entryFor(CallKind kind, const std::string& name, const std::vector<ScriptValue>& args,
                   const std::shared_ptr<ScriptProcess>& process) const;

protected:
    bool paused_ = false;
};

} // namespace tarnveil
