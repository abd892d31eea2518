#include "host/AudioScheduler.hpp"

#include <array>

#include "host/MIDISynth.hpp"

namespace tarnveil {

AudioScheduler::AudioScheduler(std::shared_ptr<MIDISynth> synth, std::shared_ptr<HostLog> log)
    : synth_(std::move(synth)), log_(std::move(log)) {}

void AudioScheduler::allNotesOff() {
    if (!synth_) return;
    for (std::uint8_t channel = 0; channel < 16; ++channel) {
        const std::array<std::uint8_t, 3> message{static_cast<std::uint8_t>(0xB0 | channel), 123, 0};
        synth_->send(message, midiLead);
    }
}

void AudioScheduler::newGame(const GameFolder& game, std::int64_t musicLevel, std::optional<MusicArrangement> device) {
    game_ = game;
    musicInitial_ = musicLevel;
    device_ = device;
    opl_.reset(oplPad);
    allNotesOff();
    mixer_.reset(pad);
}

void AudioScheduler::setMusicDevice(std::optional<MusicArrangement> device, World*) { device_ = device; }

void AudioScheduler::sync(World&) {}

void AudioScheduler::stop() {
    allNotesOff();
    opl_.reset(0);
}

} // namespace tarnveil
