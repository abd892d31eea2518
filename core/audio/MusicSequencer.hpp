#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/audio/AdLibSequencer.hpp"
#include "core/audio/MusicLibrary.hpp"
#include "core/audio/MusicMIDIEvent.hpp"

namespace tarnveil {

// Turns the game's music requests (song numbers; -4 or -1 stop, -2 pause, -3 resume) and music volume
// changes into timed MIDI channel messages and serving changes, device-neutral. Times are seconds on the
// music clock; inside, time counts in 1/120-second steps. Game thread only.
class MusicSequencer final {
  public:
    // What the AdLib sequencer takes along with the messages.
    using ServingChange = AdLibSequencer::ServingChange;

    MusicSequencer(std::shared_ptr<MusicLibrary> library, std::optional<std::int64_t> volume);

    void request(std::int64_t value, double time);
    void setVolume(std::int64_t volume, double time);
    std::vector<MusicMIDIEvent> advance(double time);
    std::vector<ServingChange> takeServingChanges();

    // The step of a time: floor(t * 120 + 0.5).
    static std::int64_t stepOf(double time);

  private:
    struct QueuedNote {
        std::uint8_t channel = 0;
        std::uint8_t key = 0;
        std::int64_t end = 0; // step of its note-off
    };

    enum class Status { paused, playing, ended };

    struct Player {
        std::shared_ptr<const Sequence> sequence;
        std::size_t index = 0;
        std::int64_t baseStep = 0;
        std::int64_t baseTick = 0;
        std::int64_t measure = -1;
        std::vector<std::pair<std::size_t, std::int64_t>> stack; // open loops: index after the start, count
        std::array<std::optional<QueuedNote>, 32> queue;
        std::map<int, std::uint8_t> controllers; // (controller << 4) | channel
        std::map<int, std::uint8_t> programs;
        std::map<int, std::array<std::uint8_t, 2>> bends;
        Status status = Status::playing;

        Player(std::shared_ptr<const Sequence> sequence, std::size_t index, std::int64_t step);
        std::int64_t stepOfItem(std::size_t i) const;
        double nextTime() const; // seconds; infinity with nothing left
    };

    struct Wait {
        std::int64_t song = 0;
        std::int64_t transition = 0;
    };

    void run(double time, bool inclusive);
    void step(Player& p);
    void emit(const std::vector<std::uint8_t>& bytes, double time, Player* player);
    void releaseNotes(Player& p, double time);
    void releaseSustain(Player& p, double time);
    void restore(Player& p, double time);
    void hush(Player& p, double time); // a playing player lets go of its notes and sustain and stops
    void silence(std::optional<Player>& p, double time);
    void silencePlayers(double time);
    // The song asked for, the waits and the pause: everything a stop makes the sequencer forget.
    void forgetRequests();
    void startSong(std::int64_t song, double time, bool fresh);
    void enterSong(std::int64_t song, double time);
    void apply(std::int64_t value, double time);
    void poll(double time);
    void setServing(bool on, double time);
    void stopAll();
    template <typename F> void guarded(F&& body);

    std::shared_ptr<MusicLibrary> library_;
    std::optional<Player> main_;
    std::optional<Player> transition_;
    std::optional<std::int64_t> songID_;
    std::map<std::int64_t, std::int64_t> entries_;
    std::optional<Wait> wait_;
    std::int64_t ref_ = 0;
    std::int64_t tick_ = 0;
    bool polling_ = false;
    std::optional<std::int64_t> after_;
    std::optional<std::int64_t> pending_;
    std::optional<double> pausedAt_;
    std::optional<std::int64_t> held_;
    std::vector<MusicMIDIEvent> output_;
    bool serving_ = false;
    std::vector<ServingChange> servingChanges_;
    double lastTime_ = 0.0;
    std::optional<std::int64_t> volume_;
    std::optional<std::int64_t> lastSong_;
    std::map<int, std::int64_t> cc7_;
};

} // namespace tarnveil
