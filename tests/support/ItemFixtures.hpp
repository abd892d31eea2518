#pragma once

#include <memory>
#include <optional>
#include <string>

#include "tests/support/WorldFixture.hpp"

namespace tarnveil::fixtures {

// The small game with items in hands (GameBuilder::withHands), its TITLE scripts loaded.
RunningGame handsGame();
// The player's figure (type KAI) standing at the position with that heading.
std::shared_ptr<Figure> standingPlayer(World& world, const Vec3& at, double heading = 0);
// A new item lying at the position, turned by the identity.
std::shared_ptr<Item> lyingItem(World& world, const std::string& type, const Vec3& at);
// A new item carried by the figure in the slot.
std::shared_ptr<Item> carriedItem(World& world, const std::string& type, const Figure& owner, const std::string& slot);
// Removes every item of the World, for tests that place their own.
void clearItems(World& world);
// Loads script text (type tables, blocks) into the game's interpreter.
void loadScriptText(const RunningGame& game, const std::string& text);

} // namespace tarnveil::fixtures
