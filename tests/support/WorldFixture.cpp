#include "tests/support/WorldFixture.hpp"

namespace tarnveil::fixtures {

RunningGame RunningGame::start(const GameBuilder& game, const std::string& level, bool withVM) {
    RunningGame running;
    running.folder = game.build();
    running.resources = std::make_shared<GameResources>(running.folder->folder());
    running.world = std::make_shared<World>(running.resources, level, std::nullopt);
    if (withVM) running.vm = ScriptVM::create(running.world, std::make_shared<ScriptDefs>(running.folder->folder()));
    return running;
}

void RunningGame::loadScripts() const { vm->loadLevel(world->level, resources->library()); }

} // namespace tarnveil::fixtures
