#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/audio/MusicArrangement.hpp"
#include "core/audio/XMIDI.hpp"
#include "core/data/Bytes.hpp"
#include "core/data/GameFolder.hpp"

namespace tarnveil {

// One row of the music table.
struct Song {
    std::string file;
    std::int64_t measures = 0;
    std::int64_t loopMeasure = 0; // above 0: the song loops

    bool operator==(const Song&) const = default;
};

struct TransitionKey {
    std::int64_t from = 0;
    std::int64_t to = 0;

    auto operator<=>(const TransitionKey&) const = default;
};

// Everything the music sequencer plays for one device, from "MUSIC/MUSIC.FLX": the 49 songs, the transition
// table and the XMIDI event data of every song and transition piece, converted to sequences on first use.
class MusicLibrary final {
  public:
    // Throws FormatError "MUSIC/MUSIC.FLX not found in <folder>" and the archive's errors.
    static std::shared_ptr<MusicLibrary> load(const GameFolder& game, MusicArrangement arrangement);
    static std::shared_ptr<MusicLibrary> fromData(Bytes data, MusicArrangement arrangement);

    std::vector<Song> songs;
    std::map<TransitionKey, std::vector<std::int64_t>> table;
    std::vector<Bytes> songData;    // per song, its EVNT payload
    std::vector<Bytes> transitions; // EVNT payloads of the transition pieces, in archive order

    // Converted once and cached. Throw FormatError "MUSIC song id <n> is outside 0...48" or
    // "MUSIC transition <n> is missing" (transitions count from 1), and the conversion's errors.
    std::shared_ptr<const Sequence> songSequence(std::int64_t song);
    std::shared_ptr<const Sequence> transitionSequence(std::int64_t number);

    // The payloads of the EVNT chunks of every FORM XMID in an XMIDI file, in tree order.
    static std::vector<Bytes> evntChunks(ByteView file);

  private:
    MusicLibrary() = default;

    std::map<std::int64_t, std::shared_ptr<const Sequence>> songCache_;
    std::map<std::int64_t, std::shared_ptr<const Sequence>> transitionCache_;
};

} // namespace tarnveil
