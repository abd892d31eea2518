#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "core/audio/SoundBank.hpp"
#include "core/audio/SoundEvent.hpp"

namespace tarnveil {

// The effects mixer: turns the World's tick-stamped sound logs into 16-bit mono samples at 22050 Hz.
// Game tick t sounds at output sample origin + 735 t, so sounds keep the game's timing however the game
// thread (reset, keepUp, sync and the voice operations) and the audio thread (render) drift apart.
class SoundMixer {
  public:
    static constexpr std::int64_t rate = 22050;
    static constexpr std::int64_t samplesPerTick = 735;

    explicit SoundMixer(std::int64_t origin = 0);
    SoundMixer(const SoundMixer&) = delete;
    SoundMixer& operator=(const SoundMixer&) = delete;

    // A new game: no voices, nothing fed, full effect level, tick 0 sounds pad samples from now.
    void reset(std::int64_t pad);
    // When tick would already have played, moves the origin so that it plays pad samples from now.
    void keepUp(std::int64_t tick, std::int64_t pad);
    void setLevel(std::int64_t tick, std::int64_t sfx);

    void play(const SoundSample& sample, std::vector<std::int8_t> pcm, std::int64_t tick, std::int64_t volume,
              std::int64_t pitch, std::int64_t handle, bool looped);
    // These act on the most recently started voice of the handle; without one they do nothing.
    void setVolume(std::int64_t handle, std::int64_t tick, std::int64_t volume);
    void setRate(std::int64_t handle, std::int64_t tick, std::int64_t rate);
    void stop(std::int64_t handle, std::int64_t tick);
    void release(std::int64_t handle, std::int64_t tick);

    // Feeds everything the World logged since the last sync; `bank` is the World's bank for its language.
    void sync(const SoundLogView& world, const SoundBank& bank);
    // Audio thread: the next buffer.size() samples.
    void render(std::span<std::int16_t> buffer);

    // The whole logs mixed offline from tick 0 to endTick.
    static std::vector<std::int16_t> mix(const SoundLogView& world, const SoundBank& bank,
                                         std::int64_t endTick);

    std::int64_t playhead() const;

  private:
    static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

    struct Segment {
        std::int64_t frame; // output samples from the voice's start
        double base;        // source position there
        double step;        // source frames per output sample from there on
    };

    struct Voice {
        std::int64_t handle = 0;
        std::vector<std::int8_t> pcm;
        std::int64_t loopStart = 0, loopEnd = 0;
        bool loops = false;
        std::int64_t start = 0;  // output sample of frame 0
        std::int64_t volume = 0; // effective volume at the start
        std::int64_t tick0 = 0;
        double step = 0;
        std::int64_t end = kNever;
        std::int64_t release = kNever;
        std::optional<std::pair<double, double>> released; // loop position at the release: wrapped, unwrapped
        std::vector<Segment> segs;
        std::ptrdiff_t seg = -1;
        std::vector<double> xs, ys; // volume envelope: game seconds, volumes
        std::size_t cursor = 0;
        std::int64_t lastTick = -1;
    };

    struct Fed {
        std::size_t log = 0, volumes = 0, rates = 0, stops = 0, sfx = 0, releases = 0;
    };

    std::int64_t sampleOfTick(std::int64_t tick) const; // callers hold the lock
    std::int64_t effectiveVolume(std::int64_t volume, std::int64_t tick);
    Voice* lastVoice(std::int64_t handle);
    bool renderVoice(Voice& v, std::int64_t a, std::int64_t b);

    mutable std::mutex lock_;
    std::vector<Voice> voices_;
    std::vector<double> scratch_;
    std::int64_t origin_;
    Fed fed_;
    std::vector<SfxLevel> levels_;
    std::map<std::int64_t, std::vector<int>> tables_;
    std::int64_t playhead_ = 0;
};

} // namespace tarnveil
