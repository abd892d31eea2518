#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/data/Bytes.hpp"
#include "tests/support/TempGameFolder.hpp"

namespace tarnveil::fixtures {

// Builds a language's "SOUND/<language>SAMPLES.FLX" (32-byte sample headers, names entry last) and the
// "SCRIPT/SOUNDS.DEF" line per sample that names it.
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
    // "_<name>" per sample, in order, after a comment line.
    std::string soundsDef() const;
    // Writes the archive, SOUNDS.DEF and the given SOUNDS2.DEF text into the folder.
    void writeTo(TempGameFolder& folder, const std::string& language = "E",
                 const std::string& sounds2 = "") const;
};

} // namespace tarnveil::fixtures
