#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "host/Autosave.hpp"
#include "host/TickClock.hpp"

namespace tarnveil {

class GameSession;
class HostAudio;
class HostLog;
class HostPlatform;
class InputRouter;
class PlayLog;
class World;

// The game loop: advances the running session at 30 ticks a second from the time the front end reports, holds
// the picture after the options dialog closes, forwards the World's warnings to the log and pauses the audio
// while the dialog is open. Main thread only; one per application.
class GameHost {
public:
    using DateClock = std::function<std::chrono::system_clock::time_point()>;

    GameHost(std::shared_ptr<InputRouter> input, std::shared_ptr<HostAudio> audio, std::shared_ptr<PlayLog> playLog,
             std::filesystem::path autosaves, std::shared_ptr<HostLog> log);

    // Replaced by the front end whenever a game starts, is restored or ends; gameStarted() follows.
    std::shared_ptr<GameSession> session;
    std::shared_ptr<HostLog> log;
    // The front end owns the host, so the host must not keep it alive.
    std::weak_ptr<HostPlatform> platform;
    // The date autosaves are named by; the system clock unless a test sets another.
    DateClock dateNow = [] { return std::chrono::system_clock::now(); };

    const std::shared_ptr<InputRouter>& input() const { return input_; }
    const std::shared_ptr<HostAudio>& audio() const { return audio_; }
    const std::shared_ptr<PlayLog>& playLog() const { return playLog_; }
    const std::filesystem::path& autosaves() const { return autosaves_; }
    const TickClock& clock() const { return clock_; }
    std::int64_t loggedWarnings() const { return loggedWarnings_; }
    Autosave::Writer& autosaveWriter() { return autosaveWriter_; }

    // After each new or restored session is installed; waits for an autosave still being written.
    void gameStarted();
    // Seconds since the previous call.
    void advance(double dt);
    void setSuspended(bool suspended, bool inGame);

    // The World's options dialog is up: present, neither closed nor resumed.
    static bool optionsDialogOpen(const World& world);

private:
    bool tick(GameSession& session, World& world, HostPlatform& platform);

    std::shared_ptr<InputRouter> input_;
    std::shared_ptr<HostAudio> audio_;
    std::shared_ptr<PlayLog> playLog_;
    std::filesystem::path autosaves_;
    TickClock clock_;
    std::int64_t loggedWarnings_ = 0;
    // Grows with every gameStarted(), so a loop that switched sessions leaves the new clock alone.
    std::uint64_t generation_ = 0;
    // Last, so that the host waits for its write before anything else goes.
    Autosave::Writer autosaveWriter_;
};

} // namespace tarnveil
