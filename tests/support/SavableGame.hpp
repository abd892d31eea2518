#pragma once

#include <memory>

#include "core/script/ScriptVM.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/World.hpp"
#include "demo/GameBuilder.hpp"
#include "demo/TempGameFolder.hpp"
#include "tests/support/GameWithGamedat.hpp"

namespace tarnveil::fixtures {

// A new game of SavedGame's small game (its task scripts) running on TITLE with its scripts loaded, in a game
// folder that has its start state beside it, so it can be saved; and an empty saves folder the World points at.
struct SavableGame {
    GameWithGamedat env;
    std::shared_ptr<GameResources> resources;
    std::shared_ptr<World> world;
    std::shared_ptr<ScriptVM> vm;
    TempGameFolder saves{false};

    explicit SavableGame(const GameBuilder& game);
    SavableGame();

    // Everything a saved game holds: the player (PLAYER, placed, landing), a dead GUARD2, GUARD1 in a motion task and with
    // an AI process, a free SWORD, the KEY held by GUARD1, a flying missile, the key hook, two lists, variables,
    // and processes of every kind: WORKER asleep with locals, PARENT waiting on its CALL child, a "TIMED" wait,
    // a MODIFYVAREVERYNTH ramp, and two processes bound to cameras, one
    // asleep under another camera, one awake under the current one.
    void makeBusy();
};

} // namespace tarnveil::fixtures
