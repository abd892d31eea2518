/*
 * Builds small music archives in memory, damages or varies single entries, and checks what the
 * library makes of them. Loading reads the song rows and transition lines from entry 261 and takes
 * the event streams from the entries of the chosen arrangement; errors there stop the load.
 * Turning a stream into a playable sequence happens later, on the first request for it, so a
 * broken stream can pass the load and fail only then. The fixture gives each song its own number
 * as key, which shows where a stream came from.
 */
#include <gtest/gtest.h>

#include <map>

#include "core/audio/MusicLibrary.hpp"
#include "tests/core/audio/MusicArchive.hpp"
#include "tests/support/ErrorText.hpp"
#include "demo/TempGameFolder.hpp"
#include "demo/XMIDIWriter.hpp"

using namespace tarnveil;
using tarnveil::audiotest::MusicArchive;
using tarnveil::fixtures::errorOf;
using tarnveil::fixtures::TempGameFolder;
using tarnveil::fixtures::XMIDIWriter;

namespace {

// Byte 1 of a note-on is its key. The checked at() calls make an empty stream throw instead of
// reading past its end.
std::uint8_t keyOf(const Bytes& evnt) {
    return XMIDI::parse(evnt).at(0).bytes.at(1);
}

} // namespace

TEST(MusicLibraryTest, SongsTransitionsAndDevices) {
    // The AdLib version of song n sits in entry 128 + n, and transitions come from entry 258 for
    // General MIDI but 260 for AdLib. The counts of 3 and 1 below tell the two apart.
    MusicArchive a;
    a.entries[128] = MusicArchive::song(100).file(); // AdLib version of song 0
    a.entries[140] = Bytes{};                        // empty: song 12 falls back to entry 12
    a.entries[129] = fixtures::IFFChunk::container("CAT ", "XMID", {MusicArchive::song(101).form()}).build();
    a.entries[258] =
        XMIDIWriter::catFile({MusicArchive::song(1), MusicArchive::song(2), MusicArchive::song(3)});
    a.entries[260] = XMIDIWriter::catFile({MusicArchive::song(7)});
    a.rows[3] = " song3.xmi\tx  12 4\r"; // tabs, runs of spaces and CR separate fields

    const auto gm = a.library();
    ASSERT_EQ(gm->songs.size(), 49u);
    EXPECT_EQ(gm->songs[3], (Song{"song3.xmi", 12, 4}));
    EXPECT_EQ(gm->songs[48], (Song{"song48.xmi", 49, 0}));
    EXPECT_TRUE(gm->table.empty());
    ASSERT_EQ(gm->songData.size(), 49u);
    EXPECT_EQ(gm->songData[0], MusicArchive::song(0).stream);
    // Key 1, not 101: General MIDI ignores the AdLib entry 129.
    EXPECT_EQ(keyOf(gm->songData[1]), 1);
    ASSERT_EQ(gm->transitions.size(), 3u);
    EXPECT_EQ(keyOf(gm->transitions[2]), 3);

    const auto adlib = a.library(MusicArrangement::adlib);
    EXPECT_EQ(keyOf(adlib->songData[0]), 100);
    EXPECT_EQ(keyOf(adlib->songData[1]), 101); // found inside a CAT
    EXPECT_EQ(keyOf(adlib->songData[12]), 12);
    ASSERT_EQ(adlib->transitions.size(), 1u);
    EXPECT_EQ(keyOf(adlib->transitions[0]), 7);

    // The library of a game folder.
    TempGameFolder tmp;
    // Written in mixed case on purpose: the load must find it although its error message spells
    // the path in capitals.
    tmp.write("Music/Music.flx", a.build());
    EXPECT_EQ(MusicLibrary::load(tmp.folder(), MusicArrangement::adlib)->songData, adlib->songData);
    TempGameFolder empty;
    EXPECT_EQ(errorOf([&] { MusicLibrary::load(empty.folder(), MusicArrangement::adlib); }),
              "MUSIC/MUSIC.FLX not found in " + empty.path().string());
}

TEST(MusicLibraryTest, TransitionTable) {
    MusicArchive a;
    a.rows[5] = "a.xmi x 1 1";
    a.rows[6] = "b.xmi x 1 1";
    a.rows[7] = "dup.xmi x 1 1";
    a.rows[8] = "dup.xmi x 1 1"; // the last row with a name counts
    // Lines that don't fit are skipped without an error and leave earlier entries alone. The first
    // line gives (5, 6) the values 2 and -7, since "!" negates; had the second matched regardless
    // of case, it would have replaced them with 9.
    a.extraTable = "a.xmi b.xmi 2 !7\n"
                   "A.XMI b.xmi 9\n"  // names are matched exactly
                   "a.xmi b.xmi\n"    // too few fields
                   "a.mid b.xmi 4\n"  // not .xmi
                   "a.xmi zz.xmi 4\n" // unknown song
                   "\n"
                   "b.xmi dup.xmi 1 2 3\n"
                   "b.xmi dup.xmi +4\r\n"; // a later line replaces
    const auto lib = a.library();
    // The key (6, 8) shows that the name shared by rows 7 and 8 resolves to row 8.
    const std::map<TransitionKey, std::vector<std::int64_t>> expected{{{5, 6}, {2, -7}}, {{6, 8}, {4}}};
    EXPECT_EQ(lib->table, expected);

    // A bad value in a line with two known songs fails the whole load, unlike the skipped lines
    // above.
    a.extraTable = "a.xmi b.xmi 2 !x7\n";
    EXPECT_EQ(a.error(), "bad MUSIC transition value: !x7");
    a.extraTable = "a.xmi b.xmi 2.5\n";
    EXPECT_EQ(a.error(), "bad MUSIC transition value: 2.5");
}

TEST(MusicLibraryTest, DamagedArchives) {
    MusicArchive a;
    // With 261 entries the highest number is 260, so there is no entry 261 to hold the table.
    EXPECT_EQ(errorOf([&] { MusicLibrary::fromData(a.build(261), MusicArrangement::generalMIDI); }),
              "MUSIC.FLX is missing its music table");

    MusicArchive short_;
    short_.rows.resize(47); // 47 lines, each ended by LF: 48 with the empty rest
    EXPECT_EQ(short_.error(), "MUSIC.FLX song table has 48 rows");

    MusicArchive five;
    // A song row needs exactly four fields, with numbers in the last two.
    five.rows[2] = "song2.xmi x 3 0 extra";
    EXPECT_EQ(five.error(), "bad MUSIC.FLX song row: song2.xmi x 3 0 extra");
    five.rows[2] = "song2.xmi x three 0";
    EXPECT_EQ(five.error(), "bad MUSIC.FLX song row: song2.xmi x three 0");

    MusicArchive silent;
    silent.entries[3] = fixtures::IFFChunk::form("XMID", {fixtures::IFFChunk::plain("TIMB", {1, 2})}).build();
    EXPECT_EQ(silent.error(), "MUSIC.FLX song 3 has no XMIDI sequence");
    silent.entries.erase(3);
    EXPECT_EQ(silent.error(), "MUSIC.FLX song 3 has no XMIDI sequence");
    // The chunk claims 0x100 = 256 bytes but only one follows. The check accepts any error text,
    // so it does not depend on the reader's wording.
    silent.entries[3] = {'F', 'O', 'R', 'M', 0, 0, 1, 0, 'X'}; // the IFF reader's error passes on
    EXPECT_NE(silent.error(), "no error");

    // The table must lie inside the archive.
    Bytes bytes = a.build();
    // This is byte 2220, four bytes into the eight-byte record of entry 261. The two 0xFF bytes
    // make that entry reach past the end of the archive.
    const std::size_t slot = 128 + 261 * 8 + 4;
    bytes[slot] = 0xFF;
    bytes[slot + 1] = 0xFF;
    EXPECT_NE(errorOf([&] { MusicLibrary::fromData(bytes, MusicArrangement::generalMIDI); }).find("bytes at"),
              std::string::npos);
}

TEST(MusicLibraryTest, SequencesAreConvertedOnceAndLookedUpByNumber) {
    MusicArchive a;
    a.entries[258] = XMIDIWriter::catFile({MusicArchive::song(1), MusicArchive::song(2)});
    // A note-on cut off after its key. The load below still succeeds, and the error appears only
    // when song 4 is asked for.
    a.entries[4] = XMIDIWriter().raw({0x90, 1}).file(); // converts only on demand
    const auto lib = a.library();
    const auto first = lib->songSequence(7);
    EXPECT_EQ(first, lib->songSequence(7));
    EXPECT_EQ(first->items.front().bytes, (std::vector<std::uint8_t>{0x90, 7, 100}));
    // Transition numbers start at 1, so number 2 is the second sequence of entry 258; 0 and 3 are
    // both missing.
    EXPECT_EQ(lib->transitionSequence(2)->items.front().bytes[1], 2);
    EXPECT_EQ(lib->transitionSequence(1), lib->transitionSequence(1));

    EXPECT_EQ(errorOf([&] { lib->songSequence(49); }), "MUSIC song id 49 is outside 0...48");
    EXPECT_EQ(errorOf([&] { lib->songSequence(-1); }), "MUSIC song id -1 is outside 0...48");
    EXPECT_EQ(errorOf([&] { lib->songSequence(4); }), "truncated XMIDI note");
    EXPECT_EQ(errorOf([&] { lib->transitionSequence(0); }), "MUSIC transition 0 is missing");
    EXPECT_EQ(errorOf([&] { lib->transitionSequence(3); }), "MUSIC transition 3 is missing");
}
