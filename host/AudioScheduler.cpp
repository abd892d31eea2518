/*
 * Passes the World's sound and music logs on to the audio engines once per tick. The sound logs go
 * to the mixer; new music requests and volume changes are merged by tick into the sequencer, whose
 * events then drive either the OPL2 stream or the synthesiser. Counters remember how much of each
 * log was handled. A new game or device rebuilds the music engines and sets the music counters to
 * zero, so the next sync replays the music from its start.
 */
#include "host/AudioScheduler.hpp"

#include <algorithm>
#include <array>
#include <exception>

#include "core/audio/AdLibBank.hpp"
#include "core/audio/MusicLibrary.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/Settings.hpp"
#include "core/world/World.hpp"
#include "host/HostLog.hpp"
#include "host/MIDISynth.hpp"

namespace tarnveil {

namespace {

// Turns a tick into music time: tick 90 is 3.0 seconds.
constexpr double tickSeconds = 1.0 / 30.0;

SoundLogView soundLogs(const World& world) {
    return SoundLogView{world.soundLog,   world.soundVolumes, world.soundRates, world.soundStops,
                        world.sfxLog,     world.soundReleases, &world.soundLoops};
}

} // namespace

AudioScheduler::AudioScheduler(std::shared_ptr<MIDISynth> synth, std::shared_ptr<HostLog> log)
    : synth_(std::move(synth)), log_(std::move(log)) {}

void AudioScheduler::allNotesOff() {
    if (!synth_) return;
    for (std::uint8_t channel = 0; channel < 16; ++channel) {
        // Controller 123 is MIDI's All Notes Off; channel 9 gives status byte 0xB9. It is sent
        // with the full lead because notes already handed over may still be waiting that long, and
        // an earlier message would miss them.
        const std::array<std::uint8_t, 3> message{static_cast<std::uint8_t>(0xB0 | channel), 123, 0};
        synth_->send(message, midiLead);
    }
}

void AudioScheduler::reloadMusic() {
    allNotesOff();
    music_.reset();
    adlib_.reset();
    // The current World's whole music log is fed again at the next sync.
    musicLogged_ = 0;
    musicVolLogged_ = 0;
    // Without a game or device the music stays null, and the next sync only moves the counters to
    // the ends of the logs.
    if (!game_ || !device_) return;
    try {
        music_ = std::make_unique<MusicSequencer>(MusicLibrary::load(*game_, *device_), musicInitial_);
        // Whether adlib_ exists is what chooses the route in sync, so it is made for the AdLib
        // arrangement alone.
        if (*device_ == MusicArrangement::adlib) adlib_ = std::make_unique<AdLibSequencer>(AdLibBank::load(*game_));
    } catch (const std::exception& error) {
        // The sequencer may already exist when the bank fails to load. Both are dropped, so a
        // failed load leaves no music instead of half of it, and the game goes on.
        music_.reset();
        adlib_.reset();
        if (log_) log_->error("audio", std::string("music load failed: ") + error.what());
    }
}

void AudioScheduler::newGame(const GameFolder& game, std::int64_t musicLevel, std::optional<MusicArrangement> device) {
    game_ = game;
    musicInitial_ = musicLevel;
    device_ = device;
    opl_.reset(oplPad);
    // Reads the game, level and device set above, so it has to follow them.
    reloadMusic();
    mixer_.reset(pad);
    logged_ = 0;
}

void AudioScheduler::setMusicDevice(std::optional<MusicArrangement> device, World* world) {
    // Choosing the device already in use leaves the music playing, with no reload or replay.
    if (device == device_) return;
    device_ = device;
    if (!game_) return;
    // Has to come before reloadMusic, which drops adlib_. The registers run from 0xB0 to 0xB8, and
    // writing zero clears the key-on bit in each.
    if (adlib_) {
        // Key off on all nine FM channels, so no note hangs.
        std::vector<AdLibSequencer::Write> keyOff;
        for (std::uint8_t channel = 0; channel < 9; ++channel)
            keyOff.push_back({0, static_cast<std::uint8_t>(0xB0 + channel), 0});
        opl_.push(keyOff);
    }
    reloadMusic();
    if (world) {
        // The replay happens within the sync below. Note-ons from before this time are held back,
        // while program and controller messages still go out, so the new device ends up with the
        // right instruments and volumes. At tick 300 the limit is 10.0 seconds.
        replayUntil_ = static_cast<double>(world->vmTick()) * tickSeconds;
        sync(*world);
    }
}

void AudioScheduler::sync(World& world) {
    const auto& sounds = world.soundLog;
    // A log shorter than its counter belongs to a World that came without newGame: nothing of it is new.
    const std::size_t firstNew = std::min(logged_, sounds.size());
    const std::int64_t first = firstNew < sounds.size() ? sounds[firstNew].tick : world.vmTick();
    mixer_.keepUp(first, pad);
    mixer_.sync(soundLogs(world), *world.resources->soundBank(world.settings->language));
    if (log_)
        for (std::size_t i = firstNew; i < sounds.size(); ++i) {
            const SoundEvent& e = sounds[i];
            log_->info("audio", "voice tick " + std::to_string(e.tick) + " #" + std::to_string(e.index) + " " +
                                    e.name + " vol " + std::to_string(e.volume) + " pitch " + std::to_string(e.pitch) +
                                    " handle " + std::to_string(e.handle));
        }
    logged_ = sounds.size();

    const auto& requests = world.musicLog;
    const auto& volumes = world.musicVolLog;
    if (music_) {
        std::size_t r = std::min(musicLogged_, requests.size());
        std::size_t v = std::min(musicVolLogged_, volumes.size());
        // Merges the two logs, each taken to be in tick order. Requests at ticks 5 and 9 with
        // volumes at 5 and 7 go out as request 5, volume 5, volume 7, request 9.
        while (r < requests.size() || v < volumes.size()) {
            // On one tick the request goes first.
            const bool volumeFirst = v < volumes.size() && (r == requests.size() || volumes[v].tick < requests[r].tick);
            if (volumeFirst) {
                music_->setVolume(volumes[v].music, static_cast<double>(volumes[v].tick) * tickSeconds);
                ++v;
            } else {
                const auto& request = requests[r];
                // A value that is no integer is passed over but still counted, so it is not looked
                // at again.
                if (request.value.isInt())
                    music_->request(request.value.asInt(), static_cast<double>(request.tick) * tickSeconds);
                ++r;
            }
        }
        const double now = static_cast<double>(world.vmTick()) * tickSeconds;
        const auto events = music_->advance(now);
        const auto serving = music_->takeServingChanges();
        if (adlib_) {
            const auto writes = adlib_->advance(events, serving, now);
            if (!writes.empty()) {
                opl_.keepUp(writes.front().sample);
                opl_.push(writes);
            }
        } else if (synth_) {
            for (const auto& event : events) {
                // A MIDI channel message has a status byte and at least one data byte; anything
                // shorter is dropped.
                if (event.bytes.size() < 2) continue;
                if (replayUntil_ && *replayUntil_ > event.time && (event.bytes[0] & 0xF0) == 0x90) continue;
                // The delay keeps the spacing of events within a tick: one 0.02 seconds before now
                // waits about 0.073 seconds. An event later than the whole lead goes out at once.
                synth_->send(event.bytes, std::max(0.0, event.time + midiLead - now));
            }
        }
        // The limit serves one replay; the syncs after it send their note-ons again.
        replayUntil_.reset();
    }
    // Moved on even when no music is loaded, so old requests come back only through reloadMusic,
    // which zeroes the counters.
    musicLogged_ = requests.size();
    musicVolLogged_ = volumes.size();
}

// The game and device are kept, but the music stays null until newGame or a change of device loads
// it again.
void AudioScheduler::stop() {
    allNotesOff();
    music_.reset();
    adlib_.reset();
    opl_.reset(0);
}

} // namespace tarnveil
