#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "host/MIDISynth.hpp"

struct _fluid_hashtable_t;
struct _fluid_synth_t;

namespace tarnveil {

// General MIDI music on a SoundFont synthesiser: the game thread queues channel messages stamped in samples, the
// audio thread renders 44100 Hz float stereo and applies each message when its sample comes. The synthesiser works
// in blocks of 64 frames, so a message sounds from the first block boundary at or after its stamp. Every operation
// holds the one lock for its whole call.
class GMStream final : public MIDISynth {
public:
    static constexpr std::int64_t rate = 44100;
    // Applied messages are dropped from the queue only once there are more than this many.
    static constexpr std::size_t compactAfter = 1024;
    // With the usual General MIDI SoundFonts one piano note peaks near 0.11, about one AdLib voice at full level,
    // and a six-note string chord near 0.6, short of clipping.
    static constexpr double gain = 1.0;

    struct Message {
        std::int64_t sample = 0;
        std::uint8_t status = 0, data1 = 0, data2 = 0;
        bool operator==(const Message&) const = default;
    };

    GMStream();
    ~GMStream() override;
    GMStream(const GMStream&) = delete;
    GMStream& operator=(const GMStream&) = delete;

    // Game thread. Dropped without a synthesiser.
    void send(std::span<const std::uint8_t> message, double delay) override;
    // Audio thread: `frames` interleaved stereo frames.
    void render(float* output, int frames);
    // Game thread: the preset count, or none when the bytes are not a usable SoundFont 2 file (the synthesiser
    // loaded before stays).
    std::optional<int> load(std::span<const std::uint8_t> bytes);
    // Silence, every channel back on preset 0, the queue emptied.
    void reset();

    // Inspection for tests.
    bool loaded() const;
    std::int64_t clock() const;
    std::int64_t last() const;
    std::vector<Message> pending() const;
    std::size_t queued() const; // applied ones not yet compacted included
    // The bank and preset a channel plays.
    std::optional<std::pair<int, int>> program(int channel) const;

private:
    void apply(const Message& message);

    mutable std::mutex lock_;
    _fluid_hashtable_t* settings_ = nullptr;
    _fluid_synth_t* synth_ = nullptr;
    std::vector<Message> queue_;
    std::size_t head_ = 0;
    std::int64_t clock_ = 0;
    std::int64_t last_ = 0;
};

} // namespace tarnveil
