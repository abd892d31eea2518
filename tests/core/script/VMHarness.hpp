/*
 * Runs scripts given as text through a ScriptVM and lets a test read back what they asked of the
 * engine. A test sets up the TestEngine's fields, then calls load, which decodes the text and
 * hands it to the VM. The engine's call passes each statement to the recording base and then to a
 * handler, if one is set. Afterwards calls and argsOf read the engine's log, while handles and
 * global read the VM's own state.
 */
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/script/ScriptVM.hpp"
#include "demo/ScriptTokenizer.hpp"

namespace tarnveil::vmtest {

// A recording engine whose statements can act on the calling process, as the World's handlers do.
class TestEngine : public RecordingEngine {
public:
    using Handler = std::function<void(const std::vector<ScriptValue>&, ScriptProcess&)>;

    // Keyed by statement name alone, so one handler answers for that name under every CallKind.
    std::map<std::string, Handler> handlers;
    std::shared_ptr<void> referent;
    bool alive = true;
    int walks = 0;
    std::map<std::string, std::string> enemies;
    bool world = false;

    bool isWorld() override { return world; }
    ScriptValue call(CallKind kind, const std::string& name, const std::vector<ScriptValue>& args,
                     const std::shared_ptr<ScriptProcess>& process) override {
        ScriptValue result = RecordingEngine::call(kind, name, args, process);
        // Runs after the result is fixed, so a handler can change the process but not the value
        // the statement returns. The process must not be null when a handler matches.
        if (const auto it = handlers.find(name); it != handlers.end()) it->second(args, *process);
        return result;
    }
    std::shared_ptr<void> processReferent(const std::shared_ptr<ScriptProcess>&) override { return referent; }
    void endOfWalk() override { ++walks; }
    bool sceneAlive() override { return alive; }
    std::optional<std::string> enemyOf(const std::optional<std::string>& figure) override {
        const auto it = enemies.find(figure.value_or(""));
        return it == enemies.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
};

// An interpreter over a test engine, loading scripts written as readable text.
struct VMHarness {
    std::shared_ptr<TestEngine> engine = std::make_shared<TestEngine>();
    std::shared_ptr<ScriptDefs> defs = std::make_shared<ScriptDefs>();
    std::shared_ptr<ScriptVM> vm;

    explicit VMHarness(std::map<std::string, std::int64_t, std::less<>> vars = {}) {
        // Filled before the VM is created, so the variables are already there for whatever create
        // reads from defs.
        defs->vars = std::move(vars);
        vm = ScriptVM::create(engine, defs);
    }

    std::shared_ptr<ScriptFile> load(const std::string& text, const std::string& name = "TEST.scr") {
        const auto file = vm->load(fixtures::decodeScriptText(text, ScriptSymbols(), name));
        // ADD_FAILURE marks the test failed without stopping it, so the file is still returned.
        for (const auto& failure : file->failures)
            ADD_FAILURE() << name << ":" << failure.line << ": " << failure.text << ": " << failure.message;
        return file;
    }

    // Each recorded call as "tick block NAME args".
    std::vector<std::string> calls() const {
        std::vector<std::string> out;
        for (const auto& e : engine->log) {
            // A call without arguments gets no trailing space: tick 3, block B and name STOP give
            // "3 B STOP".
            std::string line = std::to_string(e.tick) + " " + e.block + " " + e.name;
            for (const auto& a : e.args) {
                line += ' ';
                line += pyRepr(a);
            }
            out.push_back(line);
        }
        return out;
    }

    // The values of the calls of one statement, in order.
    std::vector<std::vector<ScriptValue>> argsOf(const std::string& name) const {
        std::vector<std::vector<ScriptValue>> out;
        // A call without arguments adds an empty list, so the result's size is the number of
        // calls.
        for (const auto& e : engine->log)
            if (e.name == name) out.push_back(e.args);
        return out;
    }

    std::vector<std::int64_t> handles() const {
        std::vector<std::int64_t> out;
        for (const auto& p : vm->processes()) out.push_back(p->handle);
        return out;
    }

    ScriptValue global(const std::string& name) const {
        const auto it = vm->globals.find(name);
        // An unset global reads as 0, just like one set to 0; find leaves the map unchanged.
        return it == vm->globals.end() ? ScriptValue(0) : it->second;
    }
};

} // namespace tarnveil::vmtest
