#include "host/GameHost.hpp"

#include <utility>

#include "core/screens/Options.hpp"
#include "core/world/GameSession.hpp"
#include "core/world/PlayLog.hpp"
#include "core/world/World.hpp"
#include "host/Autosave.hpp"
#include "host/HostAudio.hpp"
#include "host/HostLog.hpp"
#include "host/HostPlatform.hpp"
#include "host/InputRouter.hpp"

namespace tarnveil {

GameHost::GameHost(std::shared_ptr<InputRouter> input, std::shared_ptr<HostAudio> audio,
                   std::shared_ptr<PlayLog> playLog, std::filesystem::path autosaves, std::shared_ptr<HostLog> log)
    : log(std::move(log)), input_(std::move(input)), audio_(std::move(audio)), playLog_(std::move(playLog)),
      autosaves_(std::move(autosaves)) {}

bool GameHost::optionsDialogOpen(const World& world) {
    const auto& options = world.options();
    return options && !options->closed && !options->resumed;
}

void GameHost::gameStarted() {
    autosaveWriter_.wait();
    clock_.reset();
    loggedWarnings_ = 0;
    ++generation_;
}

bool GameHost::tick(GameSession& session, World& world, HostPlatform& platform) {
    session.tick();
    playLog_->observe(world);
    Autosave::saveIfDue(
        world, autosaves_, [this](const std::string& line) { playLog_->note(line); }, dateNow(), autosaveWriter_);
    audio_->sync(world);
    // Each request is taken once: one the platform cannot carry out leaves the running game as it was, rather
    // than being asked for again on every tick.
    if (std::exchange(world.exitRequested, false)) {
        platform.terminate();
        return false;
    }
    if (std::exchange(world.newGameRequested, false)) {
        platform.startNewGame();
        return false;
    }
    if (world.pendingLoad) {
        platform.startPendingLoad();
        world.pendingLoad.reset();
        return false;
    }
    return true;
}

void GameHost::advance(double dt) {
    // The platform may replace the session inside a tick; this call keeps the old one alive until it returns.
    const std::shared_ptr<GameSession> running = session;
    const std::shared_ptr<HostPlatform> shell = platform.lock();
    if (!running || !shell) return;
    const std::shared_ptr<World> world = running->world;

    const auto& warnings = world->warnings;
    const auto count = static_cast<std::int64_t>(warnings.size());
    if (log)
        for (std::int64_t i = loggedWarnings_; i < count; ++i)
            log->error("game", warnings[static_cast<std::size_t>(i)]);
    loggedWarnings_ = count;

    TickClock working = clock_;
    const std::uint64_t generation = generation_;
    const TickClock::Outcome outcome = working.advance(
        dt, [&] { return shell->now(); }, [&] { return running->pictureHoldDue(); },
        [&] { return tick(*running, *world, *shell); });
    // A session started inside the loop reset the clock for itself.
    if (generation_ == generation) clock_ = working;

    if (outcome.kind == TickClock::Outcome::Kind::holding) {
        shell->redrawGame();
        return;
    }
    if (outcome.kind == TickClock::Outcome::Kind::stopped) return;

    audio_->setPaused(optionsDialogOpen(*world));
    shell->reportFileError(*world);
    shell->afterTicks(*world);
    // A hold still set after a call that ran started in it.
    if (outcome.ticks > 0 || working.holding()) shell->redrawGame();
}

void GameHost::setSuspended(bool suspended, bool inGame) {
    const std::shared_ptr<GameSession> running = session;
    input_->releaseAll(running ? running->world.get() : nullptr);
    if (suspended) audio_->setPaused(true);
    else if (inGame) audio_->setPaused(running && running->world && optionsDialogOpen(*running->world));
}

} // namespace tarnveil
