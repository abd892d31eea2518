#include <gtest/gtest.h>

#include "core/audio/MusicSequencer.hpp"
#include "tests/core/audio/MusicArchive.hpp"

using namespace tarnveil;

namespace tarnveil {
void PrintTo(const MusicMIDIEvent& e, std::ostream* os) {
    *os << "(" << e.time << ":";
    for (auto b : e.bytes) *os << " " << int(b);
    *os << ")";
}
void PrintTo(const MusicSequencer::ServingChange& c, std::ostream* os) {
    *os << "(" << c.time << "," << c.on << ")";
}
} // namespace tarnveil
using tarnveil::audiotest::MusicArchive;
using tarnveil::fixtures::XMIDIWriter;
using Events = std::vector<MusicMIDIEvent>;
using Serving = std::vector<MusicSequencer::ServingChange>;

namespace {

double step(std::int64_t s) {
    return double(s) / 120;
}
MusicMIDIEvent ev(double time, std::vector<std::uint8_t> bytes) {
    return {time, std::move(bytes)};
}

// (time, key) of every note-on.
std::vector<std::pair<double, int>> noteOns(const Events& events) {
    std::vector<std::pair<double, int>> out;
    for (const auto& e : events)
        if ((e.bytes[0] & 0xF0) == 0x90) out.emplace_back(e.time, e.bytes[1]);
    return out;
}

MusicSequencer sequencer(const MusicArchive& archive, std::optional<std::int64_t> volume = std::nullopt) {
    return MusicSequencer(archive.library(), volume);
}

} // namespace

TEST(MusicSequencerTest, PlaysASongAsTimedMessages) {
    MusicArchive a;
    XMIDIWriter w;
    w.program(0, 5).note(0, 60, 100, 12).delay(24).controller(0, 7, 127).note(0, 62, 90, 6);
    a.setSong(0, w);
    auto seq = sequencer(a);
    seq.request(0, 0.0);
    const Events expected{ev(0, {0xC0, 5}),
                          ev(0, {0x90, 60, 100}),
                          ev(step(12), {0x80, 60, 0}),
                          ev(step(24), {0xB0, 7, 127}),
                          ev(step(24), {0x90, 62, 90}),
                          ev(step(30), {0x80, 62, 0})};
    EXPECT_EQ(seq.advance(1.0), expected);
    EXPECT_EQ(seq.takeServingChanges(), (Serving{{0.0, true}}));

    // The ended song stays silent; asking for it again changes nothing, after a stop it starts anew.
    seq.request(0, 1.5);
    EXPECT_TRUE(seq.advance(2.0).empty());
    seq.request(-1, 2.0);
    seq.request(0, 2.5);
    EXPECT_EQ(noteOns(seq.advance(3.0)),
              (std::vector<std::pair<double, int>>{{2.5, 60}, {2.5 + step(24), 62}}));
    EXPECT_EQ(seq.takeServingChanges(), (Serving{{2.0, false}, {2.5, true}}));

    // Requests and advances into the past are dropped.
    seq.request(-1, 1.0);
    EXPECT_TRUE(seq.advance(0.5).empty());
    EXPECT_TRUE(seq.takeServingChanges().empty());
}

TEST(MusicSequencerTest, LoopsRepeatTheirBody) {
    struct Case {
        std::uint8_t count;
        std::vector<std::pair<double, int>> notes;
    };
    const std::vector<Case> cases{
        {3, {{0, 60}, {step(10), 60}, {step(20), 60}, {step(30), 70}}},
        {1, {{0, 60}, {step(10), 70}}},
        {0, {{0, 60}, {step(10), 60}, {step(20), 60}, {step(30), 60}, {step(40), 60}}}, // for ever
    };
    for (const Case& c : cases) {
        MusicArchive a;
        XMIDIWriter w;
        w.controller(0, 116, c.count).note(0, 60, 100, 5).delay(10).controller(0, 117, 0).note(0, 70, 100, 5);
        a.setSong(0, w);
        auto seq = sequencer(a);
        seq.request(0, 0.0);
        EXPECT_EQ(noteOns(seq.advance(step(40))), c.notes) << int(c.count);
    }

    // A next without an open loop does nothing; a loop for ever that takes no time plays once.
    MusicArchive a;
    XMIDIWriter w;
    w.controller(0, 117, 0).controller(0, 116, 0).note(0, 50, 1, 0).controller(0, 117, 0).note(0, 51, 1, 5);
    a.setSong(0, w);
    auto seq = sequencer(a);
    seq.request(0, 0.0);
    EXPECT_EQ(noteOns(seq.advance(1.0)), (std::vector<std::pair<double, int>>{{0, 50}, {0, 51}}));

    // Counted loops that take no time, nested: repeating them would multiply the body at one instant
    // (127^4 notes here), so each plays once.
    MusicArchive nested;
    XMIDIWriter n;
    for (int i = 0; i < 4; ++i) n.controller(0, 116, 127);
    n.note(0, 60, 100, 0);
    for (int i = 0; i < 4; ++i) n.controller(0, 117, 0);
    n.delay(10).note(0, 61, 100, 5);
    nested.setSong(0, n);
    auto once = sequencer(nested);
    once.request(0, 0.0);
    EXPECT_EQ(noteOns(once.advance(1.0)), (std::vector<std::pair<double, int>>{{0, 60}, {step(10), 61}}));
}

TEST(MusicSequencerTest, SongSwitchWaitsForTheNextBar) {
    MusicArchive a;
    XMIDIWriter first;
    first.controller(0, 119, 5).note(0, 60, 100, 400).delay(120).controller(0, 119, 6).note(0, 61, 100, 400);
    first.delay(400);
    a.setSong(0, first);
    a.extraTable = "song0.xmi song1.xmi 0\n";
    auto seq = sequencer(a);
    seq.request(0, 0.0);
    seq.request(1, 0.5); // bar 5 playing: waits until a bar other than 5
    seq.request(2, 0.6); // replaces the pending request
    const Events events = seq.advance(2.0);
    // The bar at 1 s comes after the poll of that instant; the next poll, at 31/30 s, switches.
    // Song 1 is entered with the pending request, so song 2 replaces it before it sounds.
    const Events expected{ev(0, {0x90, 60, 100}),        ev(1.0, {0x90, 61, 100}),
                          ev(31.0 / 30, {0x80, 60, 0}),  ev(31.0 / 30, {0x80, 61, 0}),
                          ev(31.0 / 30, {0x90, 2, 100}), ev(step(124 + 10), {0x80, 2, 0})};
    EXPECT_EQ(events, expected);

    // Before any bar (measure -1) the switch happens within the request.
    MusicArchive b;
    b.setSong(0, XMIDIWriter().note(0, 60, 100, 400));
    b.extraTable = "song0.xmi song1.xmi 0\n";
    auto now = sequencer(b);
    now.request(0, 0.0);
    now.request(1, 0.5);
    EXPECT_EQ(now.advance(0.5),
              (Events{ev(0, {0x90, 60, 100}), ev(0.5, {0x80, 60, 0}), ev(0.5, {0x90, 1, 100})}));
}

TEST(MusicSequencerTest, TransitionsPlayToTheirEndBeforeTheNextSong) {
    MusicArchive a;
    a.setSong(0, XMIDIWriter().note(0, 60, 100, 400));
    a.setSong(1, XMIDIWriter().note(0, 1, 100, 400));
    XMIDIWriter bridge;
    bridge.note(0, 90, 100, 20);
    a.entries[258] = XMIDIWriter::catFile({XMIDIWriter().note(0, 80, 1, 1), bridge});
    a.extraTable = "song0.xmi song1.xmi 2\n"
                   "song1.xmi song0.xmi !2\n";
    auto seq = sequencer(a);
    seq.request(0, 0.0);
    seq.request(1, 0.5);
    // The song stops for transition 2 (80 steps long at 0.5 s); song 1 starts at the first poll after its
    // end.
    const Events expected{ev(0, {0x90, 60, 100}), ev(0.5, {0x80, 60, 0}), ev(0.5, {0x90, 90, 100}),
                          ev(step(80), {0x80, 90, 0}), ev(21.0 / 30, {0x90, 1, 100})};
    EXPECT_EQ(seq.advance(1.0), expected);

    // A negative number lets the song play on under the transition.
    seq.request(0, 1.0);
    const auto notes = noteOns(seq.advance(1.5));
    EXPECT_EQ(notes.front(), (std::pair<double, int>{1.0, 90}));
}

TEST(MusicSequencerTest, PauseAndResumeShiftLaterEventsAndRestoreChannels) {
    MusicArchive a;
    XMIDIWriter w;
    w.controller(0, 7, 100).controller(0, 64, 127).controller(1, 10, 20).bend(0, 0, 64).program(0, 9);
    w.note(0, 60, 100, 240).delay(120).note(0, 62, 100, 10);
    a.setSong(0, w);
    auto seq = sequencer(a);
    seq.request(0, 0.0);
    seq.request(-2, 0.5);
    seq.request(7, 1.0); // held until the resume
    seq.request(-3, 2.5);
    const Events events = seq.advance(2.5);
    const Events expected{
        ev(0, {0xB0, 7, 100}),   ev(0, {0xB0, 64, 127}),  ev(0, {0xB1, 10, 20}),
        ev(0, {0xE0, 0, 64}),    ev(0, {0xC0, 9}),        ev(0, {0x90, 60, 100}),
        ev(0.5, {0x80, 60, 0}),  ev(0.5, {0xB0, 64, 0}),                            // pause
        ev(2.5, {0xB0, 7, 100}), ev(2.5, {0xB1, 10, 20}), ev(2.5, {0xB0, 64, 127}), // resume
        ev(2.5, {0xE0, 0, 64}),  ev(2.5, {0xC0, 9}),
    };
    ASSERT_GE(events.size(), expected.size());
    EXPECT_EQ(Events(events.begin(), events.begin() + std::ptrdiff_t(expected.size())), expected);
    // The held song starts right after the resume.
    EXPECT_EQ(seq.takeServingChanges(), (Serving{{0.0, true}, {0.5, false}, {2.5, true}, {2.5, true}}));

    // Without the held request the song resumes shifted by 2 s: the note at 1 s comes at 3 s.
    auto plain = sequencer(a);
    plain.request(0, 0.0);
    plain.request(-2, 0.5);
    plain.request(-3, 2.5);
    EXPECT_EQ(noteOns(plain.advance(4.0)), (std::vector<std::pair<double, int>>{{0, 60}, {3.0, 62}}));
}

TEST(MusicSequencerTest, VolumeScalesChannelVolumeAndStopsOrRestartsMusic) {
    MusicArchive a;
    XMIDIWriter w;
    w.controller(0, 7, 127).controller(1, 7, 100).delay(10).controller(0, 120, 0).note(0, 60, 100, 400);
    a.setSong(3, w);
    auto seq = sequencer(a, 50);
    seq.request(3, 0.0);
    auto events = seq.advance(0.1);
    EXPECT_EQ(Events(events.begin(), events.begin() + 2),
              (Events{ev(0, {0xB0, 7, 63}), ev(0, {0xB1, 7, 50})}));

    seq.setVolume(0, 1.0); // stops the music; requests are ignored meanwhile
    seq.request(5, 1.5);
    events = seq.advance(2.0);
    EXPECT_EQ(events, (Events{ev(1.0, {0x80, 60, 0})}));
    EXPECT_EQ(seq.takeServingChanges(), (Serving{{0.0, true}, {1.0, false}}));

    seq.setVolume(60, 2.0); // the last song comes back from its next entry point, channel volumes re-sent
    events = seq.advance(2.0);
    const Events expected{ev(2.0, {0xB0, 7, 76}), ev(2.0, {0xB1, 7, 60}), ev(2.0, {0x90, 60, 100})};
    EXPECT_EQ(events, expected);

    // Volume before any request starts song 4.
    auto fresh = sequencer(a);
    fresh.setVolume(100, 0.0);
    EXPECT_EQ(noteOns(fresh.advance(0.0)), (std::vector<std::pair<double, int>>{{0, 4}}));
}

TEST(MusicSequencerTest, FreshStartsCycleThroughBranchMarkers) {
    MusicArchive a;
    XMIDIWriter w;
    w.note(0, 1, 100, 2).delay(10).controller(0, 120, 0).note(0, 2, 100, 2).delay(10).controller(0, 120, 1);
    w.note(0, 3, 100, 2);
    a.setSong(0, w);
    auto seq = sequencer(a);
    std::vector<int> firstKeys;
    for (int i = 0; i < 5; ++i) {
        seq.request(0, i);
        firstKeys.push_back(noteOns(seq.advance(i)).at(0).second);
        seq.request(-1, i + 0.5);
    }
    EXPECT_EQ(firstKeys, (std::vector<int>{1, 2, 3, 2, 3}));
}

TEST(MusicSequencerTest, LoopingSongsRestartAtMarker126) {
    MusicArchive a;
    XMIDIWriter w;
    w.note(0, 1, 100, 5).delay(5).controller(0, 120, 126).note(0, 2, 100, 5);
    a.setSong(0, w, 1);
    auto seq = sequencer(a);
    seq.request(0, 0.0);
    // Ends at step 10; the poll at 3/30 s restarts it at the marker; that run ends at step 17 and the poll at
    // 5/30 s restarts it again.
    EXPECT_EQ(noteOns(seq.advance(0.2)),
              (std::vector<std::pair<double, int>>{{0, 1}, {step(5), 2}, {3.0 / 30, 2}, {5.0 / 30, 2}}));
}

TEST(MusicSequencerTest, NotesNeverLoseTheirNoteOff) {
    // A 33rd sounding note takes slot 0, whose note ends there instead of never.
    MusicArchive a;
    XMIDIWriter w;
    for (int k = 0; k < 33; ++k) w.note(0, std::uint8_t(30 + k), 100, 100);
    a.setSong(0, w);
    auto seq = sequencer(a);
    seq.request(0, 0.0);
    const Events events = seq.advance(2.0);
    ASSERT_EQ(events.size(), 66u);
    EXPECT_EQ(events[32], ev(0, {0x80, 30, 0}));
    EXPECT_EQ(events[33], ev(0, {0x90, 62, 100}));
    int offs = 0;
    for (const auto& e : events) offs += e.bytes[0] == 0x80;
    EXPECT_EQ(offs, 33);

    // A zero-length note at the very end is still released when the song ends.
    MusicArchive b;
    b.setSong(0, XMIDIWriter().note(0, 60, 100, 0));
    auto end = sequencer(b);
    end.request(0, 0.0);
    EXPECT_EQ(end.advance(1.0), (Events{ev(0, {0x90, 60, 100}), ev(0, {0x80, 60, 0})}));
}

TEST(MusicSequencerTest, MissingSongsAndTransitionsStopAllMusic) {
    MusicArchive a;
    a.setSong(0, XMIDIWriter().note(0, 60, 100, 400));
    a.extraTable = "song0.xmi song1.xmi 3\n"; // there is no transition 3
    auto seq = sequencer(a);
    seq.request(0, 0.0);
    seq.advance(0.5);
    seq.request(49, 1.0); // the playing song is silenced before the missing one is looked up
    EXPECT_EQ(seq.advance(2.0), (Events{ev(1.0, {0x80, 60, 0})}));
    EXPECT_EQ(seq.takeServingChanges(), (Serving{{0.0, true}, {0.5, false}}));

    seq.request(0, 2.0);
    seq.request(1, 2.5);
    EXPECT_EQ(seq.advance(3.0), (Events{ev(2.0, {0x90, 60, 100}), ev(2.5, {0x80, 60, 0})}));
    EXPECT_EQ(seq.takeServingChanges(), (Serving{{2.0, true}, {2.0, false}}));
}
