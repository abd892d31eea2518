/*
 * Starts a small game from a folder written for the test, and supplies short helpers for script
 * values, processes and objects. The parts of a running game are built in order, each from the one
 * before: folder, resources, World, interpreter. Level scripts are a separate step, loadScripts,
 * which start does not call.
 */
#include "tests/support/WorldFixture.hpp"

#include <algorithm>

#include "demo/FlicWriter.hpp"

namespace tarnveil::fixtures {

RunningGame RunningGame::start(const GameBuilder& game, const std::string& level, bool withVM) {
    RunningGame running;
    // The folder is the first member of the result and so is destroyed last, after the result has
    // let go of the resources and the World that use it.
    running.folder = game.build();
    running.resources = std::make_shared<GameResources>(running.folder->folder());
    running.world = std::make_shared<World>(running.resources, level, std::nullopt);
    if (withVM) running.vm = ScriptVM::create(running.world, std::make_shared<ScriptDefs>(running.folder->folder()));
    return running;
}

// Needs the interpreter, so it must not be called on a game started with withVM false.
void RunningGame::loadScripts() const { vm->loadLevel(world->level, resources->library()); }

ScriptValue num(std::int64_t v) { return ScriptValue(v); }

// The pointer must not be null, as std::string is built from it.
ScriptValue text(const char* s) { return ScriptValue(std::string(s)); }

std::vector<ScriptValue> intValues(std::initializer_list<std::int64_t> values) {
    std::vector<ScriptValue> out;
    for (const auto v : values) out.emplace_back(v);
    return out;
}

std::vector<ScriptValue> scriptArgs(std::initializer_list<ScriptValue> values) { return values; }

// The list may hold ten values at most, since the writes are not bounds-checked. {5, 7} gives 5, 7
// and eight zeros.
std::vector<ScriptValue> objectLocals(std::initializer_list<std::int64_t> head) {
    std::vector<ScriptValue> r(10, ScriptValue(0));
    std::size_t i = 0;
    for (std::int64_t v : head) r[i++] = v;
    return r;
}

std::string scriptBlock(const std::string& name, const std::string& body) {
    return "{" + name + "\n" + body + "\n}\n";
}

std::shared_ptr<ScriptProcess> processWith(std::optional<std::string> fig, std::optional<std::string> item) {
    auto p = std::make_shared<ScriptProcess>();
    p->curFig = std::move(fig);
    p->curItem = std::move(item);
    return p;
}

// Dereferences the lookup result and then the pointer it holds, with no check on either.
Figure& figureNamed(World& world, const std::string& key) { return **world.figures.find(key); }

// The record is edited as a copy, so it has to be stored back to take effect; the store also
// creates the entry if objects had none.
void setEnergy(ScriptVM& vm, const std::string& key, std::int64_t energy) {
    auto record = vm.objectRecord(key);
    record[0] = energy;
    vm.objects[key] = record;
}

// No frame is decoded here, so a test takes the first one itself.
std::shared_ptr<FlicPlayer> oneFrameFlic() {
    FlicWriter flc;
    flc.frame({FlicWriter::black()});
    return std::make_shared<FlicPlayer>("intro", std::make_shared<const Bytes>(flc.build()));
}

std::int64_t occurrences(const std::vector<std::string>& texts, const std::string& text) {
    return std::count(texts.begin(), texts.end(), text);
}

} // namespace tarnveil::fixtures
