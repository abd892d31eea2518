/*
 * Checks the reading of XMIDI streams, from single variable-length numbers up to whole sequences.
 * Streams are built with XMIDIWriter or written as raw bytes, then go through XMIDI::parse, which
 * yields timed MIDI events, or through Sequence, which yields items for playback with loop, branch
 * and bar markers. Damaged streams must give the same error text by both routes. The last test
 * compares note times with those of the external wildmidi program, using a small MIDI file reader
 * defined here, and is skipped where that program is not installed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <tuple>

#include "core/audio/XMIDI.hpp"
#include "core/data/GameFolder.hpp"
#include "tests/support/ErrorText.hpp"
#include "demo/TempGameFolder.hpp"
#include "demo/XMIDIWriter.hpp"
#include "core/data/GameText.hpp"

using namespace tarnveil;

namespace xmidi_test {

using tarnveil::fixtures::errorOf;
using tarnveil::fixtures::TempGameFolder;
using tarnveil::fixtures::XMIDIWriter;

using Kind = Sequence::Kind;
using Item = Sequence::Item;

// Each byte carries seven bits, highest group first, with the top bit set on all but the last: 128
// is 1 * 128 + 0, hence 0x81 0x00. The cases sit on both sides of the points where another byte
// becomes necessary.
TEST(XMIDITest, VarLen) {
    struct Case {
        std::int64_t n;
        std::vector<std::uint8_t> bytes;
    };
    for (const Case& c : std::vector<Case>{{0, {0x00}},
                                           {127, {0x7F}},
                                           {128, {0x81, 0x00}},
                                           {16383, {0xFF, 0x7F}},
                                           {16384, {0x81, 0x80, 0x00}},
                                           {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}}})
        EXPECT_EQ(XMIDI::varLen(c.n), c.bytes) << c.n;
}

TEST(XMIDITest, EventsInStreamOrderWithTheirNoteOffs) {
    XMIDIWriter w;
    w.program(2, 5)
        .delay(256) // 127 + 127 + 2
        .note(1, 60, 100, 200)
        .note(1, 62, 90, 0)
        .sysex({1, 2, 3})
        .delay(3)
        .meta(0x51, {7, 8})
        .controller(3, 7, 99)
        .bend(0, 0, 64);
    const auto events = XMIDI::parse(w.stream);
    // Events stay in stream order, each note-off right behind its note-on, so tick 456 (256 + 200)
    // comes before 256. The second field is a rank within a tick: 0 for a note-off, 1 for other
    // messages, 2 for a note-on, 3 for the note-off of a zero-length note. Sorting by tick and
    // rank would therefore end old notes before new ones start, yet keep a zero-length note's off
    // behind its on.
    const std::vector<XMIDI::Event> expected{
        {0, 1, 0, {0xC2, 5}},
        {256, 2, 1, {0x91, 60, 100}},
        {456, 0, 2, {0x81, 60, 0}},
        {256, 2, 3, {0x91, 62, 90}},
        {256, 3, 4, {0x81, 62, 0}},
        {256, 1, 5, {0xF0, 3, 1, 2, 3}},
        {259, 1, 6, {0xFF, 0x51, 2, 7, 8}},
        {259, 1, 7, {0xB3, 7, 99}},
        {259, 1, 8, {0xE0, 0, 64}},
    };
    EXPECT_EQ(events, expected);

    // End of track stops the parse; what follows is not read, not even a bad status.
    XMIDIWriter stop;
    // The three events are the note-on, its note-off and the end of track itself. Reading one byte
    // further would raise the bad status error for 0xF8.
    stop.note(0, 1, 1, 1).endOfTrack().raw({0xF8, 0xF8});
    EXPECT_EQ(XMIDI::parse(stop.stream).size(), 3u);
    EXPECT_TRUE(XMIDI::parse({}).empty());
}

TEST(XMIDITest, TruncatedAndBadStreams) {
    struct Case {
        Bytes stream;
        std::string error;
    };
    // Each stream breaks off at a different point of an event, or holds a status byte that is not
    // accepted; the offset in the message counts from 0. The huge count has ten groups of seven
    // bits, more than 64 bits hold, and still has to end as a truncation error.
    const std::vector<Case> cases{
        {{0x90, 60}, "truncated XMIDI note"},
        {{0x90, 60, 1}, "truncated XMIDI varlen"},
        {{0x90, 60, 1, 0x81}, "truncated XMIDI varlen"},
        {{0xF0}, "truncated XMIDI varlen"},
        {{0xF0, 4, 1, 2, 3}, "truncated XMIDI sysex"},
        {{0xF7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 1},
         "truncated XMIDI sysex"}, // huge count
        {{0xFF}, "truncated XMIDI meta event"},
        {{0xFF, 0x01}, "truncated XMIDI varlen"},
        {{0xFF, 0x01, 3, 65}, "truncated XMIDI meta payload"},
        {{0xB0, 7}, "truncated XMIDI channel event"},
        {{0xC0}, "truncated XMIDI channel event"},
        {{0x05, 0xF8}, "bad XMIDI status 248 at 1"},
        {{0xC0, 1, 0xF1, 0}, "bad XMIDI status 241 at 2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf([&] { XMIDI::parse(c.stream); }), c.error);
        // Building a Sequence must pass the parser's error on with its text unchanged.
        EXPECT_EQ(errorOf([&] { Sequence s(c.stream); }), c.error);
    }
}

TEST(XMIDITest, SequenceItemsAndMarkers) {
    XMIDIWriter w;
    w.controller(0, 116, 3) // forLoop
        .controller(0, 120, 0)
        .note(0, 60, 100, 30)
        .controller(0, 7, 90)  // a plain message
        .controller(0, 118, 1) // dropped
        .controller(0, 114, 5) // dropped
        .sysex({1})            // dropped
        .delay(10)
        .controller(0, 119, 4) // bar
        .controller(0, 120, 0) // a second branch 0: the marker stays on the first
        .controller(0, 120, 1)
        .note(0, 62, 80, 0)
        .controller(0, 117, 127) // next
        .program(0, 3);
    const Sequence s(w.stream);
    // A note keeps its duration in the value field and gets no separate note-off item. The control
    // items keep the controller's third byte there, while plain messages keep their bytes and a
    // value of 0.
    const std::vector<Item> expected{
        {0, Kind::forLoop, 3, {}},
        {0, Kind::branch, 0, {}},
        {0, Kind::note, 30, {0x90, 60, 100}},
        {0, Kind::message, 0, {0xB0, 7, 90}},
        {10, Kind::bar, 4, {}},
        {10, Kind::branch, 0, {}},
        {10, Kind::branch, 1, {}},
        {10, Kind::note, 0, {0x90, 62, 80}},
        {10, Kind::next, 127, {}},
        {10, Kind::message, 0, {0xC0, 3}},
        {30, Kind::end, 0, {}}, // the end waits for the last note-off
    };
    EXPECT_EQ(s.items, expected);
    // Markers map a branch number to an index into items: branch 0 is item 1, branch 1 is item 6.
    // The repeated branch 0 remains as item 5 but does not move the marker.
    EXPECT_EQ(s.markers, (std::map<std::int64_t, std::size_t>{{0, 1}, {1, 6}}));

    const Sequence empty(Bytes{});
    EXPECT_EQ(empty.items, (std::vector<Item>{{0, Kind::end, 0, {}}}));
    EXPECT_TRUE(empty.markers.empty());
}

namespace {

// Notes of a standard MIDI file: (channel, key, velocity, on tick, off tick) in note-on order.
using Note = std::tuple<int, int, int, std::int64_t, std::int64_t>;

// Collects the notes of all tracks, one track after another, with times in the file's own tick
// unit; tempo events are skipped. A note whose off never comes keeps -1 as its off tick.
std::vector<Note> midiNotes(const Bytes& smf) {
    std::vector<Note> notes;
    std::size_t at = 14; // after MThd
    while (at + 8 <= smf.size()) {
        const std::string id(smf.begin() + at, smf.begin() + at + 4);
        const std::size_t size = std::size_t(smf[at + 4]) << 24 | std::size_t(smf[at + 5]) << 16 |
                                 std::size_t(smf[at + 6]) << 8 | smf[at + 7];
        std::size_t p = at + 8;
        const std::size_t end = std::min(smf.size(), p + size);
        // Moving on before the type check lets unknown chunks be skipped whole.
        at = p + size;
        if (id != "MTrk") continue;
        std::int64_t tick = 0;
        std::uint8_t running = 0;
        // Holds indices into notes rather than pointers, since growing the vector can move its
        // elements.
        std::map<std::pair<int, int>, std::size_t> sounding;
        auto vlq = [&] {
            std::int64_t v = 0;
            while (p < end) {
                const std::uint8_t b = smf[p++];
                v = v << 7 | (b & 0x7F);
                if (!(b & 0x80)) break;
            }
            return v;
        };
        while (p < end) {
            tick += vlq();
            std::uint8_t status = smf[p];
            // A byte below 0x80 is already data under running status: the previous channel status
            // applies again and p must stay where it is.
            if (status & 0x80)
                ++p;
            else
                status = running;
            if (status == 0xFF) {
                ++p;
                // The right side of += is evaluated first since C++17, so vlq() has moved p past
                // the length bytes before the length is added.
                p += std::size_t(vlq());
                continue;
            }
            if (status == 0xF0 || status == 0xF7) {
                p += std::size_t(vlq());
                continue;
            }
            running = status;
            const int kind = status & 0xF0, channel = status & 0x0F;
            const int length = kind == 0xC0 || kind == 0xD0 ? 1 : 2;
            const std::uint8_t d0 = smf[p], d1 = length == 2 ? smf[p + 1] : 0;
            p += std::size_t(length);
            // By the MIDI standard a note-on with velocity 0 is a note-off, so both forms close a
            // note below.
            if (kind == 0x90 && d1 > 0) {
                sounding[{channel, d0}] = notes.size();
                notes.emplace_back(channel, d0, d1, tick, -1);
            } else if (kind == 0x80 || (kind == 0x90 && d1 == 0)) {
                auto it = sounding.find({channel, d0});
                if (it != sounding.end()) std::get<4>(notes[it->second]) = tick;
                sounding.erase({channel, d0});
            }
        }
    }
    return notes;
}

// Returns the first match in PATH order, or nothing when PATH is unset; the ':' separator makes
// this a Unix search.
std::optional<std::filesystem::path> findOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path) return std::nullopt;
    std::stringstream dirs(path);
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::filesystem::path candidate = std::filesystem::path(dir) / program;
        if (!dir.empty() && std::filesystem::exists(candidate)) return candidate;
    }
    return std::nullopt;
}

} // namespace

// Note times and durations agree with a converter written elsewhere (WildMIDI's XMI to MIDI).
TEST(XMIDITest, NotesAgreeWithWildMidi) {
    const auto wildmidi = findOnPath("wildmidi");
    if (!wildmidi) GTEST_SKIP() << "wildmidi is not installed: skipping the XMIDI cross-check";

    XMIDIWriter w;
    w.program(0, 5).note(0, 60, 100, 60).delay(30).note(1, 64, 90, 128).delay(200).controller(0, 7, 100);
    w.note(0, 67, 80, 5)
        .delay(1)
        .note(0, 69, 70, 300)
        .delay(7)
        .note(2, 72, 60, 1)
        .delay(400)
        .note(0, 48, 127, 90);
    // The delays add up to 738 ticks, while the last note starts at 638 and ends at 728, so its
    // note-off still falls inside the track.
    w.delay(100).endOfTrack(); // converters drop note-offs after the end of the track
    // The file form converters expect: FORM XDIR with the piece count, then CAT XMID.
    const Bytes info = fixtures::IFFChunk::form("XDIR", {fixtures::IFFChunk::plain("INFO", {1, 0})}).build();
    Bytes file = info;
    const Bytes cat = XMIDIWriter::catFile({w});
    file.insert(file.end(), cat.begin(), cat.end());

    TempGameFolder tmp(false);
    const auto in = tmp.write("piece.xmi", file);
    const auto out = tmp.path() / "piece.mid";
    // The single quotes keep paths with spaces in one piece for the shell.
    const std::string command =
        GameText::concat({"'", wildmidi->string(), "' -x '", out.string(), "' '", in.string(), "' >/dev/null 2>&1"});
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const auto theirs = midiNotes(readWholeFile(out));

    const Sequence ours(w.stream);
    std::vector<Note> mine;
    for (const Item& item : ours.items)
        if (item.kind == Kind::note)
            mine.emplace_back(item.bytes[0] & 0x0F, item.bytes[1], item.bytes[2], item.tick,
                              item.tick + item.value);
    // Equal counts also guarantee that theirs is not empty before back() is called on it.
    ASSERT_EQ(theirs.size(), mine.size());
    // The converter writes its own tick unit: one whole factor must map all our times onto theirs.
    const std::int64_t factor = std::get<4>(theirs.back()) / std::get<4>(mine.back());
    // Had the converter's last note never been closed, -1 / 728 would truncate to 0 and stop the
    // test here.
    ASSERT_GT(factor, 0);
    // Comparing by index works because the note-ons fall on distinct rising ticks: 0, 30, 230,
    // 231, 238 and 638. A unit that is not a whole multiple of ours shows up as a mismatch.
    for (std::size_t i = 0; i < mine.size(); ++i) {
        auto [channel, key, velocity, on, off] = mine[i];
        EXPECT_EQ(theirs[i], Note(channel, key, velocity, on * factor, off * factor)) << i;
    }
}

} // namespace xmidi_test
