/*
 * Records the calls handed to the engine and answers them from a table of canned results, looked
 * up by name alone, so a statement and a function of the same name share one answer.
 */
#include "core/script/ScriptEngine.hpp"

#include "core/script/ScriptProcess.hpp"
#include "core/script/ScriptVM.hpp"

namespace tarnveil {

std::string_view callKindText(CallKind kind) { return kind == CallKind::stmt ? "stmt" : "func"; }

std::optional<CallKind> callKindFromText(std::string_view text) {
    if (text == "stmt") return CallKind::stmt;
    if (text == "func") return CallKind::function;
    return std::nullopt;
}

RecordingEngine::Entry RecordingEngine::entryFor(CallKind kind, const std::string& name,
                                                 const std::vector<ScriptValue>& args,
                                                 const std::shared_ptr<ScriptProcess>& process) const {
    // The link is weak and may be empty, in which case the tick is 0.
    const auto attached = vm.lock();
    return Entry{attached ? attached->tick : 0,
                 process && process->block ? process->block->name : std::string(),
                 kind, name, args};
}

ScriptValue RecordingEngine::call(CallKind kind, const std::string& name, const std::vector<ScriptValue>& args,
                                  const std::shared_ptr<ScriptProcess>& process) {
    // Logged before the lookup, so a call without a canned result, answered with 0, is recorded
    // too.
    log.push_back(entryFor(kind, name, args, process));
    const auto it = returns.find(name);
    return it == returns.end() ? ScriptValue(0) : it->second;
}

} // namespace tarnveil
