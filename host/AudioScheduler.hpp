#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "core/audio/MusicArrangement.hpp"
#include "core/audio/OPL2Stream.hpp"
#include "core/audio/SoundMixer.hpp"
#include "core/data/GameFolder.hpp"

namespace tarnveil {

class HostLog;
class MIDISynth;
class World;

// Between the game tick and the three audio engines the audio thread drains: the effects mixer, the OPL2 stream
// and a General MIDI synthesiser. For now it only keeps the engines and the music device: nothing is fed yet.
class AudioScheduler {
public:
    // The lead every engine is stamped ahead of playback: 4096 samples at 44100 Hz.
    static constexpr std::int64_t pad = 2048;    // samples at 22050 Hz
    static constexpr std::int64_t oplPad = 4617; // samples at 49716 Hz
    static constexpr double midiLead = 4096.0 / 44100.0;

    AudioScheduler(std::shared_ptr<MIDISynth> synth, std::shared_ptr<HostLog> log);
    AudioScheduler(const AudioScheduler&) = delete;
    AudioScheduler& operator=(const AudioScheduler&) = delete;

    void newGame(const GameFolder& game, std::int64_t musicLevel, std::optional<MusicArrangement> device);
    void setMusicDevice(std::optional<MusicArrangement> device, World* world);
    // After each game tick.
    void sync(World& world);
    // All notes off, the music dropped, the OPL2 stream reset.
    void stop();

    SoundMixer& mixer() { return mixer_; }
    OPL2Stream& opl() { return opl_; }
    std::optional<MusicArrangement> device() const { return device_; }

private:
    void allNotesOff();

    SoundMixer mixer_{0};
    OPL2Stream opl_;
    std::shared_ptr<MIDISynth> synth_;
    std::shared_ptr<HostLog> log_;
    std::optional<MusicArrangement> device_ = MusicArrangement::generalMIDI;
    std::optional<GameFolder> game_;
    std::int64_t musicInitial_ = 100;
};

} // namespace tarnveil
