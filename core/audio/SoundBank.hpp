#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/data/Bytes.hpp"
#include "core/data/GameFolder.hpp"

namespace tarnveil {

// One sample of a language's sound archive.
struct SoundSample {
    std::int64_t index = 0;     // entry number in the archive
    std::string name;           // from the names entry; empty when there is none
    std::int64_t rate = 0;      // playback rate in Hz
    std::int64_t loopStart = 0; // first frame of the loop
    std::int64_t loopEnd = 0;   // loopStart + loop length; 0 without a loop
    std::int64_t length = 0;    // frames, one byte each; negative for an entry shorter than its header
    std::int64_t pcmOffset = 0; // byte offset of the first frame in the archive

    bool operator==(const SoundSample&) const = default;
};

// One language's digitised effects and speech ("SOUND/<language>SAMPLES.FLX") with the sound names of
// "SCRIPT/SOUNDS.DEF" and "SCRIPT/SOUNDS2.DEF".
struct SoundBank {
    std::vector<SoundSample> samples;
    Bytes data;                              // the whole archive as read
    std::map<std::string, std::int64_t> ids; // lower-cased sound name (24 characters at most) to sample index

    SoundBank() = default;
    // Throws FormatError when a file is missing or the archive is malformed.
    SoundBank(const GameFolder& game, const std::string& language);

    // The frames of a sample as signed values; empty for an index outside the bank or a sample without
    // frames.
    std::vector<std::int8_t> pcm(std::int64_t index) const;
    // Seconds the sample lasts at rate - pitch (at least 1 Hz); 0 for an index outside the bank.
    double duration(std::int64_t index, std::int64_t pitch) const;

    // The lines of "SCRIPT/<name>", split at LF; throws FormatError when the file is missing.
    static std::vector<std::string> readDefLines(const GameFolder& game, const std::string& name);
    // The name token a DEF line starts with ("_" then letters, digits, "_") and the rest of the line.
    static std::optional<std::pair<std::string, std::string>> defName(std::string_view line);
};

} // namespace tarnveil
