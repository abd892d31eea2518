#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "core/audio/AdLibSequencer.hpp"
#include "core/audio/MusicArrangement.hpp"
#include "core/audio/MusicSequencer.hpp"
#include "core/audio/OPL2Stream.hpp"
#include "core/audio/SoundMixer.hpp"
#include "core/data/GameFolder.hpp"

namespace tarnveil {

class HostLog;
class MIDISynth;
class World;

// Hands what the World made audible on each tick to the audio engines: effects to the mixer, music to the OPL2
// stream through the AdLib sequencer or to the General MIDI synthesiser, all stamped about 92.9 ms ahead of
// playback. Owns the choice of music device and the game's music. Main thread only; the engines lock themselves.
class AudioScheduler {
public:
    // The one lead in each engine's samples: 4096 samples at 44100 Hz.
    static constexpr std::int64_t pad = 2048;
    static constexpr std::int64_t oplPad = 4617;
    static constexpr double midiLead = 4096.0 / 44100.0;

    // Without a synthesiser General MIDI music is not sent anywhere.
    AudioScheduler(std::shared_ptr<MIDISynth> synth, std::shared_ptr<HostLog> log);
    AudioScheduler(const AudioScheduler&) = delete;
    AudioScheduler& operator=(const AudioScheduler&) = delete;

    void newGame(const GameFolder& game, std::int64_t musicLevel, std::optional<MusicArrangement> device);
    // With a world, its whole music history is played again into the new device up to now.
    void setMusicDevice(std::optional<MusicArrangement> device, World* world);
    // Once per game tick, after the tick.
    void sync(World& world);
    // All notes off, the music dropped, the OPL2 stream reset.
    void stop();

    // For the audio thread.
    SoundMixer& mixer() { return mixer_; }
    OPL2Stream& opl() { return opl_; }

    std::optional<MusicArrangement> device() const { return device_; }
    bool musicLoaded() const { return music_ != nullptr; }
    bool adlibLoaded() const { return adlib_ != nullptr; }
    std::size_t logged() const { return logged_; }
    std::size_t musicLogged() const { return musicLogged_; }
    std::size_t musicVolLogged() const { return musicVolLogged_; }

private:
    void allNotesOff();
    void reloadMusic();

    SoundMixer mixer_{0};
    OPL2Stream opl_;
    std::shared_ptr<MIDISynth> synth_;
    std::shared_ptr<HostLog> log_;
    std::size_t logged_ = 0;
    std::size_t musicLogged_ = 0;
    std::size_t musicVolLogged_ = 0;
    std::unique_ptr<MusicSequencer> music_;
    std::unique_ptr<AdLibSequencer> adlib_;
    std::optional<MusicArrangement> device_ = MusicArrangement::generalMIDI;
    std::optional<GameFolder> game_;
    std::int64_t musicInitial_ = 100;
    // General MIDI note-ons before this music time are not sent (a replay after a device change).
    std::optional<double> replayUntil_;
};

} // namespace tarnveil
