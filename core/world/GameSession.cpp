/*
 * Pairs a World with the interpreter that runs scripts on it, advances both each tick and tells
 * the host when a still picture is due to be held. The World is made first because the interpreter
 * is created over it, and the level's scripts are loaded before newGame spawns handlers from them.
 */
#include "core/world/GameSession.hpp"

#include "core/render/FrameComposition.hpp"
#include "core/screens/Options.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

GameSession::GameSession(std::shared_ptr<GameResources> resources, const std::string& level,
                         std::optional<std::string> camera, std::optional<std::filesystem::path> stateDirectory) {
    // `resources` is copied rather than moved because the next two lines still use it.
    world = std::make_shared<World>(resources, level, std::move(camera), std::move(stateDirectory));
    vm = ScriptVM::create(world, std::make_shared<ScriptDefs>(resources->game()));
    vm->loadLevel(level, resources->library());
}

GameSession::GameSession(std::shared_ptr<World> w, std::shared_ptr<ScriptVM> v) : world(std::move(w)), vm(std::move(v)) {}

std::shared_ptr<GameSession> GameSession::newGame(std::shared_ptr<GameResources> resources,
                                                  const Configure& configure) {
    auto session = std::make_shared<GameSession>(std::move(resources), "TITLE");
    if (configure) configure(*session);
    session->world->spawnEvent("TITLE_LOAD");
    session->vm->spawn(ScriptValue("GAME"), {}, std::nullopt, true, std::string("global"));
    return session;
}

void GameSession::tick() {
    vm->tickOnce();
    world->step();
    if (autoDifficulty) world->chooseDefaultDifficulty();
}

bool GameSession::pictureHoldDue() {
    // dialogWasOpen_ holds the state seen by the previous call. With a still picture shown, calls
    // that see open, closed, closed answer false, true, false. If a FLIC is open on the closing
    // call, the answer is false and is not made up later.
    bool due = dialogWasOpen_;
    if (due) {
        const auto& dialog = world->options();
        due = (!dialog || dialog->closed) && !world->flicOpen() && pictureFrame(*world).has_value();
    }
    dialogWasOpen_ = world->isOptionsOpen();
    return due;
}

} // namespace tarnveil
