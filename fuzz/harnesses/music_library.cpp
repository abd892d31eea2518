// "MUSIC/MUSIC.FLX" as the music library of both devices, played by the music sequencer, and for AdLib on
// through the AdLib sequencer with the archive's own timbre bank.
#include "core/audio/AdLibBank.hpp"
#include "core/audio/AdLibSequencer.hpp"
#include "core/audio/MusicLibrary.hpp"
#include "core/audio/MusicSequencer.hpp"
#include "core/data/FormatError.hpp"
#include "fuzz/Harness.hpp"
#include "tests/core/audio/MusicArchive.hpp"

using namespace tarnveil;

namespace music_library_harness {

namespace {

// Plays one fixed series of requests on the archive with the given arrangement. Returns false if
// the library, or for AdLib the timbre bank, cannot be read; nothing is played then.
bool play(const Bytes& data, MusicArrangement arrangement) {
    std::shared_ptr<MusicLibrary> library;
    try {
        library = MusicLibrary::fromData(data, arrangement);
    } catch (const FormatError&) {
        return false;
    }
    // Stays empty for General MIDI, which needs no bank and skips the last step of the loop.
    std::optional<AdLibSequencer> adlib;
    if (arrangement == MusicArrangement::adlib) {
        try {
            adlib.emplace(AdLibBank::fromData(data));
        } catch (const FormatError&) {
            return false;
        }
    }
    MusicSequencer sequencer(library, 100);
    // Includes zero, a negative number and repeated changes of song, so requests arrive while an
    // earlier one may still be playing.
    const std::int64_t requests[] = {0, 3, 48, -1, 1, 49, 2};
    double time = 0;
    for (std::size_t i = 0; i < std::size(requests); ++i) {
        sequencer.request(requests[i], time);
        // The volume changes right after the request for -1, at the same time value.
        if (i == 3) sequencer.setVolume(40, time);
        // Time only moves forward: the seven steps end at 1.5, 3.0 and so on up to 10.5.
        time += 1.5;
        const std::vector<MusicMIDIEvent> events = sequencer.advance(time);
        const auto changes = sequencer.takeServingChanges();
        // The AdLib sequencer gets the events and serving changes of the same step, with the same
        // end time.
        if (adlib) (void)adlib->advance(events, changes, time);
    }
    return true;
}

bool run(ByteView input) {
    const Bytes data(input.begin(), input.end());
    const bool generalMIDI = play(data, MusicArrangement::generalMIDI);
    // The AdLib call stands first, because with generalMIDI on the left a failed first run would
    // skip it.
    return play(data, MusicArrangement::adlib) && generalMIDI;
}

std::vector<Bytes> seeds() {
    audiotest::MusicArchive archive;
    fixtures::XMIDIWriter looped;
    looped.controller(0, 116, 2).note(0, 60, 100, 60).delay(60).controller(0, 117, 0).endOfTrack();
    archive.setSong(3, looped, 2);
    archive.entries[128] = audiotest::MusicArchive::song(100).file();
    archive.entries[258] = fixtures::XMIDIWriter::catFile({audiotest::MusicArchive::song(1)});
    archive.extraTable = "0 3 1\n";
    // The same archive with a timbre bank for the AdLib songs.
    fixtures::MusicFlxWriter flx;
    // Entries are copied after the songs above are set, so both seeds share them; entry 261 then
    // receives the song table.
    flx.entries = archive.entries;
    const std::string table = archive.table();
    flx.entries[261] = Bytes(table.begin(), table.end());
    flx.timbre(68, 0, fixtures::AdLibTimbreRecord{}.build()).song(129, {68});
    return {archive.build(), flx.build()};
}

} // namespace

TARNVEIL_FUZZ_HARNESS("music_library", run, seeds);

} // namespace music_library_harness
