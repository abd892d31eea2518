/*
 * Prepares a running game and places figures and items in it for item tests. The game is started
 * and its scripts loaded first; the other helpers then change its World or interpreter directly.
 * Clearing the items belongs before placing new ones, since it removes those as well.
 */
#include "tests/support/ItemFixtures.hpp"

#include "demo/ScriptTokenizer.hpp"

namespace tarnveil::fixtures {

RunningGame handsGame() {
    GameBuilder game = GameBuilder::smallGame();
    // Must come before start, which takes the builder as it stands at that moment.
    game.withHands();
    RunningGame running = RunningGame::start(game);
    running.loadScripts();
    return running;
}

std::shared_ptr<Figure> standingPlayer(World& world, const Vec3& at, double heading) {
    auto hero = world.makeFigure("PLAYER");
    hero->pos = at;
    hero->heading = heading;
    hero->setMotion("STAND", true, false, true, false);
    return hero;
}

std::shared_ptr<Item> lyingItem(World& world, const std::string& type, const Vec3& at) {
    // The type serves as the name too, and the missing third argument means that nobody owns the
    // item.
    auto item = world.addItem(std::make_shared<Item>(type, type, std::nullopt));
    item->pos = at;
    item->matrix = Mat3::identity;
    return item;
}

std::shared_ptr<Item> carriedItem(World& world, const std::string& type, const Figure& owner, const std::string& slot) {
    // The owner is recorded by name, not by a pointer to the figure.
    auto item = world.addItem(std::make_shared<Item>(type, type, owner.name));
    item->slot = slot;
    return item;
}

void clearItems(World& world) {
    // Walks a copy of the keys, because setting an entry to no value removes it from the table
    // during the loop.
    for (const std::string& key : std::vector<std::string>(world.items.keys())) world.items.setValue(std::nullopt, key);
}

void loadScriptText(const RunningGame& game, const std::string& text) {
    // The text is decoded with newly made symbols, not with any taken from the game.
    game.vm->load(decodeScriptText(text, ScriptSymbols()));
}

} // namespace tarnveil::fixtures
