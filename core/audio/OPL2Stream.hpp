#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/audio/AdLibSequencer.hpp"
#include "core/audio/OPL2.hpp"

namespace tarnveil {

// Carries stamped chip writes from the game thread to the audio thread and applies each exactly at its
// sample plus the pad while rendering. Every operation holds the one lock for its whole call.
class OPL2Stream final {
public:
    OPL2Stream();

    // Game thread: a new chip and an empty queue; `pad` is also the latency target re-basing restores.
    void reset(std::int64_t pad);
    // Game thread: when `sample` would already be in the past, moves the pad so it falls `lead` ahead.
    void keepUp(std::int64_t sample);
    // Game thread.
    void push(const std::vector<AdLibSequencer::Write>& writes);
    // Audio thread: `count` float samples in [-1, 1).
    void render(float* output, int count);

    // Inspection for the host's diagnostics and for tests.
    std::int64_t clock() const;
    std::int64_t pad() const;
    std::size_t queued() const; // writes held, applied ones not yet compacted included
    std::size_t head() const;

private:
    mutable std::mutex lock_;
    std::unique_ptr<OPL2> chip_;
    std::vector<AdLibSequencer::Write> queue_;
    std::size_t head_ = 0;
    std::int64_t clock_ = 0;
    std::int64_t pad_ = 0;
    std::int64_t lead_ = 0;
    std::vector<std::int16_t> scratch_;
};

} // namespace tarnveil
