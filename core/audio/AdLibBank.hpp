#pragma once

#include <cstddef>
#include <map>

#include "core/data/Bytes.hpp"
#include "core/data/GameFolder.hpp"

namespace tarnveil {

// The AdLib timbres the game's songs ask for, read from "MUSIC/MUSIC.FLX".
// Key = program | bank << 8; bank 127 holds one percussion timbre per MIDI key.
// Each value is the whole timbre record, length word included (at least 14 bytes).
struct AdLibBank {
    std::map<int, Bytes> timbres;

    std::size_t count() const { return timbres.size(); }

    // Throws FormatError "MUSIC/MUSIC.FLX not found in <folder>" or the archive's own errors.
    static AdLibBank load(const GameFolder& game);
    static AdLibBank fromData(Bytes data);
};

} // namespace tarnveil
