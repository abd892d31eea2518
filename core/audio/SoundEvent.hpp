#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

namespace tarnveil {

// One started sound, as the World logs it.
struct SoundEvent {
    std::int64_t tick = 0;   // script tick of the start
    std::int64_t index = 0;  // sample index in the language's sound bank
    std::string name;        // the sample's name
    std::int64_t volume = 0; // 0-255, the start level after distance
    std::int64_t pitch = 0;  // subtracted from the sample's rate
    std::int64_t handle = 0; // the sound's process handle; 0 when none could be made

    bool operator==(const SoundEvent&) const = default;
};

// The other sound logs of the World: every entry is stamped with the script tick it happened in.
struct SoundTickHandle { // soundStops, soundReleases
    std::int64_t tick = 0;
    std::int64_t handle = 0;
    bool operator==(const SoundTickHandle&) const = default;
};

struct SoundDrop {
    std::int64_t tick = 0;
    std::int64_t index = 0;
    std::string name;
    bool operator==(const SoundDrop&) const = default;
};

struct SoundVolumeChange {
    std::int64_t tick = 0;
    std::int64_t handle = 0;
    std::int64_t volume = 0;
    bool operator==(const SoundVolumeChange&) const = default;
};

struct SoundRateChange {
    std::int64_t tick = 0;
    std::int64_t handle = 0;
    std::int64_t rate = 0;
    bool operator==(const SoundRateChange&) const = default;
};

struct SfxLevel { // effect volume 0-100 from a tick on
    std::int64_t tick = 0;
    std::int64_t sfx = 0;
    bool operator==(const SfxLevel&) const = default;
};

using SoundHandleSet = std::set<std::int64_t>;

// Which handles a log of entries with a `handle` field holds, without a scan: soundHandles and soundStops grow
// all session. The index takes in what was appended since its last look and builds itself anew when the log was
// replaced or cut.
class SoundHandleIndex {
public:
    template <typename Entry>
    bool contains(const std::vector<Entry>& log, std::int64_t handle) {
        if (log.size() < seen_ || (seen_ > 0 && log[seen_ - 1].handle != last_)) {
            handles_.clear();
            seen_ = 0;
        }
        for (; seen_ < log.size(); ++seen_) handles_.insert(log[seen_].handle);
        if (seen_ > 0) last_ = log[seen_ - 1].handle;
        return handles_.count(handle) != 0;
    }

private:
    std::unordered_set<std::int64_t> handles_;
    std::size_t seen_ = 0;
    std::int64_t last_ = 0;
};

// What the effects mixer reads of the World's sound logs; the World hands out one of these over its own
// fields.
struct SoundLogView {
    std::span<const SoundEvent> soundLog;
    std::span<const SoundVolumeChange> soundVolumes;
    std::span<const SoundRateChange> soundRates;
    std::span<const SoundTickHandle> soundStops;
    std::span<const SfxLevel> sfxLog;
    std::span<const SoundTickHandle> soundReleases;
    const SoundHandleSet* soundLoops = nullptr; // handles of looping sounds; none counts as empty
};

} // namespace tarnveil
