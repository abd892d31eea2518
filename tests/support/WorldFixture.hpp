#pragma once

#include <memory>
#include <string>

// Tests reach into every kind of object the World holds, so the fixture brings all their types along.
#include "core/audio/AmbientBinding.hpp"
#include "core/figures/Figure.hpp"
#include "core/items/FlatObject.hpp"
#include "core/items/Fragment.hpp"
#include "core/items/Item.hpp"
#include "core/items/VelocityObject.hpp"
#include "core/screens/MonitorScreen.hpp"
#include "core/screens/Options.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/SessionRecorder.hpp"
#include "core/world/Settings.hpp"
#include "core/world/World.hpp"
#include "demo/GameBuilder.hpp"

namespace tarnveil::fixtures {

// A game folder written out, its resources, a World on one of its levels and, unless asked otherwise, an
// interpreter attached to the World as its engine.
struct RunningGame {
    std::unique_ptr<TempGameFolder> folder;
    std::shared_ptr<GameResources> resources;
    std::shared_ptr<World> world;
    std::shared_ptr<ScriptVM> vm; // null when started without one

    // The current level's scripts into the interpreter, as a level change loads them.
    void loadScripts() const;

    static RunningGame start(const GameBuilder& game = GameBuilder::smallGame(), const std::string& level = "TITLE",
                             bool withVM = true);
};

} // namespace tarnveil::fixtures
