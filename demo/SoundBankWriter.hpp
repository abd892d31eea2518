#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/data/Bytes.hpp"
#include "demo/TempGameFolder.hpp"

namespace tarnveil::fixtures {

// Builds a language's "SOUND/<language>SAMPLES.FLX": one entry per sample (32-byte header, then the frames)
// and the names entry last. The sound names of "SCRIPT/SOUNDS.DEF" come from defNames().
struct SoundBankWriter {
    struct Sample {
        std::string name; // the names entry's 9-byte field
        std::vector<std::int8_t> pcm;
        std::uint16_t rate = 11025;
        std::uint32_t loopStart = 0;
        std::uint32_t loopLength = 0;
        std::optional<std::uint32_t> declaredLength; // header length field; the PCM size when absent
        std::optional<Bytes> raw;                    // the whole entry as given, header included
    };

    std::vector<Sample> samples;

    SoundBankWriter& add(std::string name, std::vector<std::int8_t> pcm, std::uint16_t rate = 11025,
                         std::uint32_t loopStart = 0, std::uint32_t loopLength = 0);

    Bytes archive() const;
    // "_<name>" per sample, in order: the n-th line of SOUNDS.DEF names sample n.
    std::vector<std::string> defNames() const;
    // Writes the archive and, through ScriptDefsWriter, the script folder's DEF files naming the samples.
    void writeTo(TempGameFolder& folder, const std::string& language = "E",
                 std::vector<std::string> sounds2 = {}) const;
};

} // namespace tarnveil::fixtures
