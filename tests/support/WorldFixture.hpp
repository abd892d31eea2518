#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// Script values and argument lists written briefly.
ScriptValue num(std::int64_t v);
ScriptValue text(const char* s);
std::vector<ScriptValue> intValues(std::initializer_list<std::int64_t> values);
std::vector<ScriptValue> scriptArgs(std::initializer_list<ScriptValue> values);
// An object's record of ten locals: these first, then zeros.
std::vector<ScriptValue> objectLocals(std::initializer_list<std::int64_t> head);

// The script text of a block of that name and body.
std::string scriptBlock(const std::string& name, const std::string& body = "WAIT 1");

// A process of no script whose current figure and item are these.
std::shared_ptr<ScriptProcess> processWith(std::optional<std::string> fig = std::nullopt,
                                           std::optional<std::string> item = std::nullopt);

// The World's figure of that key, which must be there.
Figure& figureNamed(World& world, const std::string& key);

// Gives the object that energy, in the first field of its record.
void setEnergy(ScriptVM& vm, const std::string& key, std::int64_t energy);

// A cut-scene "intro" of one black frame.
std::shared_ptr<FlicPlayer> oneFrameFlic();

// How many of the texts are exactly this one.
std::int64_t occurrences(const std::vector<std::string>& texts, const std::string& text);

} // namespace tarnveil::fixtures
