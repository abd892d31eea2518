#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "core/data/Bytes.hpp"

namespace tarnveil::fixtures {

// One AdLib timbre record: length word, transposition, five modulator registers, feedback/connection,
// five carrier registers, then any extra bytes. The defaults make a plain sine on the carrier at full
// level that holds while the key is down; the modulator never sounds (attack rate 0).
struct AdLibTimbreRecord {
    std::int8_t transpose = 0;
    // Values for registers 0x20, 0x40, 0x60, 0x80, 0xE0.
    std::array<std::uint8_t, 5> modulator{0x01, 0x3F, 0x00, 0x00, 0x00};
    std::uint8_t feedbackConnection = 0x00;
    std::array<std::uint8_t, 5> carrier{0x21, 0x00, 0xF0, 0x0F, 0x00};
    Bytes extra;

    Bytes build() const;
};

// Builds "MUSIC/MUSIC.FLX" as far as the AdLib timbre bank reads it: the timbre directory and records in
// entry 259, and songs in entries 128-176 and 260 whose "TIMB" chunks name the timbres they use.
struct MusicFlxWriter {
    static constexpr int kTimbreEntry = 259;

    struct Timbre {
        std::uint8_t program = 0;
        std::uint8_t bank = 0;
        Bytes record;
    };

    std::vector<Timbre> timbres;        // directory order
    std::map<int, Bytes> entries;       // entries given whole; an entry 259 here replaces the built directory
    int entryCount = 262;

    MusicFlxWriter& timbre(std::uint8_t program, std::uint8_t bank, Bytes record);
    // A song in entry `index` whose TIMB chunk (inside CAT XMID / FORM XMID) lists `keys`.
    MusicFlxWriter& song(int index, const std::vector<std::uint16_t>& keys);

    // Directory of (program, bank, offset) records, the 0xFF 0xFF end mark, then the records.
    static Bytes timbreDirectory(const std::vector<Timbre>& timbres);
    static Bytes songNaming(const std::vector<std::uint16_t>& keys);
    Bytes build() const;
};

} // namespace tarnveil::fixtures
