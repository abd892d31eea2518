#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/script/ScriptCode.hpp"
#include "core/script/ScriptStmt.hpp"
#include "core/script/ScriptValue.hpp"

namespace tarnveil {

class ScriptVM;

// The context a new process inherits.
struct ScriptContext {
    std::optional<std::string> curFig;
    std::optional<std::string> curItem;
    std::string owner = "level";
};

// One running instance of a script block, or a native process driven by a generator.
// The engine reads and writes several of these fields; their meaning is the contract between the two.
class ScriptProcess {
public:
    using Generator = std::function<std::optional<std::int64_t>()>;
    // A variable ramp (MODIFYVAREVERYNTH), kept for the saved-game code.
    struct Ramp {
        std::function<std::int64_t()> value;
        std::int64_t step = 0;
        std::int64_t end = 0;
        std::int64_t start = 0;
        std::int64_t period = 0;
    };
    // A JUMPON watch: when the global `key` turns true, continue at `pc` of `code`.
    struct JumpOn {
        std::string key;
        std::shared_ptr<ScriptCode> code;
        std::int64_t pc = 0;
    };

    std::weak_ptr<ScriptVM> vm;
    std::int64_t handle = 0;
    std::shared_ptr<ScriptBlock> block;
    std::shared_ptr<ScriptCode> code;
    std::int64_t pc = 0;
    std::array<ScriptValue, 10> locals{};
    std::optional<std::string> curFig;
    std::optional<std::string> curItem;
    std::int64_t figIndex = 0;
    std::string owner = "level";
    std::function<bool()> waitPred;       // set by the engine: sleep until it answers true
    std::optional<std::string> gotoLabel; // set by the engine: continue at this label after the statement
    bool ended = false;                   // set by the engine: finish after the statement
    bool yieldNow = false;                // set by the engine: yield after the statement
    std::weak_ptr<void> referent;         // the object the process acts for, compared by identity
    std::int64_t wake = 0;
    bool suspended = false;
    bool done = false;
    ScriptValue retval;
    std::shared_ptr<ScriptProcess> waitOn;
    std::vector<std::shared_ptr<ScriptProcess>> waiters;
    std::map<std::int64_t, std::shared_ptr<ScriptProcess>> pending; // CALL children by call-site id
    std::unordered_map<const Ins*, std::int64_t> loops;             // counted LOOP statements
    std::optional<std::int64_t> origin;                              // tick the timeline started
    Generator gen;
    std::optional<Ramp> ramp;
    std::optional<JumpOn> jumpOn;
    bool scene = false;
    std::optional<std::int64_t> hold; // a tick in which it must not run
    std::vector<std::string> cameras;

    bool isWaiting() const { return waitOn != nullptr; }
};

// The live processes by handle, in the order they were registered (the scheduler's walking order).
struct ProcessTable {
    std::unordered_map<std::int64_t, std::shared_ptr<ScriptProcess>> map;
    // Handles of removed processes stay here until they are many, so that finishing one of thousands of
    // processes does not cost a pass over all of them; readers skip handles that `map` does not hold.
    std::vector<std::int64_t> order;

    std::vector<std::shared_ptr<ScriptProcess>> ordered() const;
    std::size_t size() const { return map.size(); }
    // A handle registered again keeps its place in the order.
    void add(const std::shared_ptr<ScriptProcess>& process);
    void remove(std::int64_t handle);

private:
    void compact();
    std::unordered_set<std::int64_t> removed_; // handles in `order` that `map` no longer holds
};

// Thrown by a statement or function that has recorded a wait for another process.
struct Blocked {};

} // namespace tarnveil
