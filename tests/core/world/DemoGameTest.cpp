#include "demo/DemoGame.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <utility>

#include <gtest/gtest.h>

#include "core/audio/MusicLibrary.hpp"
#include "core/audio/MusicSequencer.hpp"
#include "core/audio/SoundEffects.hpp"
#include "core/audio/SoundMixer.hpp"
#include "core/audio/XMIDI.hpp"
#include "core/render/Compositor.hpp"
#include "core/data/Framebuffer.hpp"
#include "core/figures/Figure.hpp"
#include "core/screens/Options.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/GameSession.hpp"
#include "core/world/Settings.hpp"
#include "core/world/World.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

constexpr std::int64_t kWalkKey = 72, kWalkBackKey = 80, kTurnLeftKey = 75;

struct Demo {
    std::unique_ptr<TempGameFolder> folder = demoGame().build();
    std::shared_ptr<GameSession> session = GameSession::newGame(std::make_shared<GameResources>(folder->folder()));
    World& world = *session->world;

    std::shared_ptr<Figure> figure(const std::string& name) {
        const auto* f = world.figures.find(name);
        return f ? *f : nullptr;
    }
    Framebuffer picture() {
        Framebuffer frame;
        world.renderPresentation(frame);
        return frame;
    }
};

} // namespace

// Flat shapes over a palette made for them: neighbouring pixels mostly agree, and the picture has many colours.
TEST(DemoGameTest, EveryRoomIsDrawnInFlatShapesOfManyColours) {
    const auto folder = demoGame().build();
    const GameResources resources(folder->folder());
    for (const char* room : {"CAM1", "CAM2", "CAM3"}) {
        SCOPED_TRACE(room);
        const auto cam = resources.compositor(room);
        ASSERT_NE(cam, nullptr);
        ASSERT_FALSE(cam->sprites.empty());
        ASSERT_FALSE(cam->sprites.front().frames.empty());
        const CAMFrame& back = cam->sprites.front().frames.front();
        ASSERT_EQ(back.width * back.height, 64000);
        std::set<std::uint8_t> colours(back.pixels.begin(), back.pixels.end());
        int equal = 0, pairs = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x + 1 < 320; ++x, ++pairs) equal += back.pixels[y * 320 + x] == back.pixels[y * 320 + x + 1];
        EXPECT_GE(colours.size(), 16u);
        EXPECT_GT(equal * 10, pairs * 8);
    }
}

// The pillar is a room layer nearer than the walker: behind it the walker is hidden, in the open it shows.
TEST(DemoGameTest, TheWalkerIsHiddenBehindThePillarOnly) {
    const struct {
        const char* where;
        Vec3 at;
        bool seen;
    } cases[] = {{"behind the pillar", {1870, 840, 0}, false}, {"in the open", {-1870, 840, 0}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        Demo demo;
        for (int i = 0; i < 3; ++i) demo.session->tick();
        const auto walker = demo.figure("WALKER");
        ASSERT_NE(walker, nullptr);
        const auto away = walker->pos;
        walker->pos.reset();
        const Framebuffer without = demo.picture();
        walker->pos = c.at;
        const Framebuffer with = demo.picture();
        EXPECT_EQ(with.pixels != without.pixels, c.seen);
        walker->pos = away;
    }
}

// The second figure walks from post to post on its own, while the player, without input, stays where it is.
TEST(DemoGameTest, TheWalkerPacesBetweenItsPostsWithoutInput) {
    Demo demo;
    demo.session->tick();
    const auto hero = demo.figure("HERO");
    const auto walker = demo.figure("WALKER");
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(walker, nullptr);
    ASSERT_TRUE(hero->pos && walker->pos);
    const Vec3 heroAt = *hero->pos;
    double east = (*walker->pos)[0];
    double westAfterEast = east;
    for (int i = 0; i < 900; ++i) {
        demo.session->tick();
        const double x = (*walker->pos)[0];
        if (x > east) east = x, westAfterEast = x;
        westAfterEast = std::min(westAfterEast, x);
    }
    EXPECT_GT(east, 2100.0) << "reached the east post";
    EXPECT_LT(westAfterEast, 1000.0) << "came back to the west post";
    EXPECT_GT(westAfterEast, 700.0) << "off the player's way north";
    EXPECT_EQ(*hero->pos, heroAt);
}

// The arrow keys' walk and turn move the player; walking north passes the camera over to CAM2 and the door plays
// its sound and opens on the cellar.
TEST(DemoGameTest, ThePlayerWalksToTheDoorWhichSoundsAndLeadsToTheCellar) {
    {
        Demo turning;
        turning.session->tick();
        const auto hero = turning.figure("HERO");
        ASSERT_NE(hero, nullptr);
        const double heading = hero->heading;
        turning.world.keysHeld = {kTurnLeftKey};
        for (int i = 0; i < 4; ++i) turning.session->tick();
        EXPECT_NE(hero->heading, heading);
    }
    Demo demo;
    demo.session->tick();
    const auto hero = demo.figure("HERO");
    ASSERT_NE(hero, nullptr);
    ASSERT_EQ(demo.world.player(), hero);

    const Vec3 start = *hero->pos;
    demo.world.keysHeld = {kWalkKey};
    std::set<std::string> cameras;
    for (int i = 0; i < 600 && demo.world.level == "TITLE"; ++i) {
        demo.session->tick();
        if (const auto cam = demo.world.currentCamera()) cameras.insert(*cam);
    }
    EXPECT_TRUE(cameras.count("CAM2")) << "the hall's second camera";
    ASSERT_EQ(demo.world.level, "SECOND") << "walked from y " << start[1] << " to " << (*hero->pos)[1];
    EXPECT_EQ(demo.world.currentCamera(), "CAM3");
    bool door = false;
    for (const SoundEvent& e : demo.world.soundLog) door = door || e.name == "DOOR";
    EXPECT_TRUE(door);
}

// Holding Up from the start walks north to the door on a straight line, whatever the walker does on its way,
// and the view changes once, as the player crosses into the northern half.
TEST(DemoGameTest, UpWalksStraightToTheDoorAndTheViewChangesOnce) {
    Demo demo;
    demo.session->tick();
    const auto hero = demo.figure("HERO");
    ASSERT_NE(hero, nullptr);
    ASSERT_TRUE(hero->pos);
    const Vec3 start = *hero->pos;
    const double heading = hero->heading;
    const std::size_t changesBefore = demo.world.cameraChanges.size();
    demo.world.keysHeld = {kWalkKey};
    double drift = 0;
    for (int i = 0; i < 600 && demo.world.level == "TITLE"; ++i) {
        demo.session->tick();
        if (demo.world.level == "TITLE") drift = std::max(drift, std::abs((*hero->pos)[0] - start[0]));
        EXPECT_EQ(hero->heading, heading);
    }
    ASSERT_EQ(demo.world.level, "SECOND");
    EXPECT_LT(drift, 50.0) << "sideways drift on the way";
    std::vector<std::string> seen;
    for (std::size_t i = changesBefore; i < demo.world.cameraChanges.size(); ++i)
        if (demo.world.cameraChanges[i].tick < demo.world.levelLoads.back().tick)
            seen.push_back(demo.world.cameraChanges[i].to);
    EXPECT_EQ(seen, std::vector<std::string>{"CAM2"});
}

// Crossing into the northern half changes the view once: rests, and small steps back and forth where it changed,
// change nothing more, and walking back south changes it back once. The view never changes while the player
// stands.
TEST(DemoGameTest, SmallStepsAndRestsDoNotFlipTheView) {
    Demo demo;
    demo.session->tick();
    const auto hero = demo.figure("HERO");
    ASSERT_NE(hero, nullptr);
    std::vector<std::string> changes;
    int whileStanding = 0;
    const auto tick = [&](char key) { // 'u' up, 'b' back, anything else rests
        demo.world.keysHeld.clear();
        if (key == 'u') demo.world.keysHeld = {kWalkKey};
        if (key == 'b') demo.world.keysHeld = {kWalkBackKey};
        const Vec3 before = *hero->pos;
        const std::size_t known = demo.world.cameraChanges.size();
        demo.session->tick();
        for (std::size_t k = known; k < demo.world.cameraChanges.size(); ++k) {
            changes.push_back(demo.world.cameraChanges[k].to);
            whileStanding += *hero->pos == before;
        }
    };
    for (int i = 0; i < 600 && changes.empty(); ++i) tick(i % 6 < 2 ? 'u' : 's');
    ASSERT_EQ(changes, std::vector<std::string>{"CAM2"});
    for (int round = 0; round < 4; ++round)
        for (const char key : std::string("bbsssuusss")) tick(key);
    EXPECT_EQ(changes, std::vector<std::string>{"CAM2"}) << "stepping back and forth where the view changed";
    for (int i = 0; i < 1200 && (*hero->pos)[1] > -1400; ++i) tick(i % 6 < 2 ? 'b' : 's');
    ASSERT_LE((*hero->pos)[1], -1400);
    EXPECT_EQ(changes, (std::vector<std::string>{"CAM2", "CAM1"}));
    EXPECT_EQ(whileStanding, 0);
}

TEST(DemoGameTest, TheStartShowsACaptionAndAsksForTheTune) {
    Demo demo;
    for (int i = 0; i < 5; ++i) demo.session->tick();
    ASSERT_FALSE(demo.world.subtitleLog.empty());
    EXPECT_EQ(demo.world.subtitleLog.front().text, "Arrow keys walk and turn. The door leads on.");
    ASSERT_FALSE(demo.world.musicLog.empty());
    EXPECT_EQ(demo.world.musicLog.front().value, ScriptValue(0));
}

// Both arrangements of the tune: many notes, two instruments.
TEST(DemoGameTest, TheTuneHasManyNotesOnTwoInstrumentsOnBothDevices) {
    const auto folder = demoGame().build();
    for (const MusicArrangement device : {MusicArrangement::generalMIDI, MusicArrangement::adlib}) {
        const auto library = MusicLibrary::load(folder->folder(), device);
        ASSERT_NE(library, nullptr);
        ASSERT_FALSE(library->songData.empty());
        std::set<int> keys, programs;
        for (const XMIDI::Event& e : XMIDI::parse(library->songData[0])) {
            if ((e.bytes[0] & 0xF0) == 0x90 && e.bytes.size() >= 3 && e.bytes[2] > 0) keys.insert(e.bytes[1]);
            if ((e.bytes[0] & 0xF0) == 0xC0) programs.insert(e.bytes[1]);
        }
        EXPECT_GE(keys.size(), 6u);
        EXPECT_EQ(programs.size(), 2u);
    }
}

// Each channel of both arrangements sets its volume, so the player's music volume reaches what is heard: the
// same notes at a lower volume come with lower channel volumes.
TEST(DemoGameTest, TheMusicVolumeChangesTheTune) {
    const auto folder = demoGame().build();
    for (const MusicArrangement device : {MusicArrangement::generalMIDI, MusicArrangement::adlib}) {
        SCOPED_TRACE(device == MusicArrangement::generalMIDI ? "General MIDI" : "AdLib");
        const auto library = MusicLibrary::load(folder->folder(), device);
        ASSERT_NE(library, nullptr);
        struct Heard {
            std::vector<MusicMIDIEvent> notes;
            std::map<int, int> volumes; // channel: its last volume
        };
        const auto play = [&](std::int64_t volume) {
            MusicSequencer sequencer(library, volume);
            sequencer.request(0, 0.0);
            Heard heard;
            for (const MusicMIDIEvent& e : sequencer.advance(4.0)) {
                if ((e.bytes[0] & 0xF0) == 0xB0 && e.bytes[1] == 7) heard.volumes[e.bytes[0] & 0x0F] = e.bytes[2];
                if ((e.bytes[0] & 0xF0) == 0x90) heard.notes.push_back(e);
            }
            return heard;
        };
        const Heard full = play(100), half = play(50);
        EXPECT_FALSE(full.notes.empty());
        EXPECT_EQ(full.notes, half.notes);
        ASSERT_EQ(full.volumes.size(), 2u) << "a volume for each of the two instruments";
        for (const auto& [channel, volume] : full.volumes) {
            ASSERT_TRUE(half.volumes.count(channel)) << channel;
            EXPECT_GT(half.volumes.at(channel), 0) << channel;
            EXPECT_LT(half.volumes.at(channel), volume) << channel;
        }
    }
}

// The door's script plays the door and changes the level in one tick; the change must let that sound play on,
// in the effects mixer's output, to its end.
TEST(DemoGameTest, TheDoorIsHeardInTheCellarItLeadsTo) {
    Demo demo;
    demo.session->tick();
    demo.world.keysHeld = {kWalkKey};
    for (int i = 0; i < 600 && demo.world.level == "TITLE"; ++i) demo.session->tick();
    ASSERT_EQ(demo.world.level, "SECOND");
    demo.world.keysHeld.clear();
    for (int i = 0; i < 30; ++i) demo.session->tick();

    const SoundEvent* door = nullptr;
    for (const SoundEvent& e : demo.world.soundLog)
        if (e.name == "DOOR") door = &e;
    ASSERT_NE(door, nullptr);
    ASSERT_FALSE(demo.world.levelLoads.empty());
    EXPECT_EQ(demo.world.levelLoads.back().tick, door->tick) << "the level changes as the door sounds";

    const auto bank = soundBank(demo.world);
    ASSERT_NE(bank, nullptr);
    const SoundSample& sample = bank->samples.at(static_cast<std::size_t>(door->index));
    const SoundLogView view{demo.world.soundLog, demo.world.soundVolumes, demo.world.soundRates,
                            demo.world.soundStops, demo.world.sfxLog, demo.world.soundReleases,
                            &demo.world.soundLoops};
    const auto mix = SoundMixer::mix(view, *bank, demo.session->vm->tick);
    const std::int64_t start = door->tick * SoundMixer::samplesPerTick;
    const std::int64_t length = sample.length * SoundMixer::rate / sample.rate;
    ASSERT_GE(static_cast<std::int64_t>(mix.size()), start + length);
    const auto sounding = [&](std::int64_t from, std::int64_t to) {
        return std::count_if(mix.begin() + from, mix.begin() + to, [](std::int16_t v) { return v != 0; });
    };
    EXPECT_GT(sounding(start, start + length / 4), length / 8) << "its start";
    EXPECT_GT(sounding(start + length * 3 / 4, start + length), length / 8) << "its end, after the change";
}

namespace {

// The demo game with its start state beside it, so that it can be saved, and a folder for the saves.
struct SavableDemo {
    TempGameFolder parent{false};
    TempGameFolder saves{false};
    std::shared_ptr<GameSession> session;
    World* world = nullptr;

    SavableDemo() {
        writeDemoGame(parent.path() / "game");
        session = GameSession::newGame(std::make_shared<GameResources>(GameFolder(parent.path() / "game")));
        world = session->world.get();
        world->savesDir = saves.path();
        for (int i = 0; i < 5; ++i) session->tick();
    }

    // A press and release of the mouse button on the middle of a control of the page shown, and the ticks the
    // dialog's pointer takes to press and let go.
    void click(const std::string& control) {
        ASSERT_TRUE(world->isOptionsOpen()) << "clicking " << control;
        const auto element = world->options()->monitor->element(control);
        ASSERT_NE(element, nullptr) << control;
        ASSERT_TRUE(element->active) << control << " on page " << world->options()->screen.value_or("none");
        world->optionPointerMove(element->x + element->width / 2, element->y + element->height / 2);
        world->optionMouseDown();
        world->optionMouseUp();
        for (int i = 0; i < 10; ++i) session->tick();
    }
};

} // namespace

// O (or Escape) opens the dialog on its main page; from there the mouse alone saves, loads and quits.
TEST(DemoGameTest, TheOptionsDialogSavesLoadsAndQuitsWithTheMouse) {
    const struct {
        const char* what;
        std::vector<std::vector<std::string>> visits; // the clicks of each opening of the dialog
        const char* action;
        bool (*done)(const SavableDemo&);
    } cases[] = {
        {"save", {{"SAVX", "SE3X", "LOKX", "YESX"}}, "save:3",
         [](const SavableDemo& d) { return std::filesystem::is_regular_file(d.saves.path() / "GAME3.IM1"); }},
        {"load", {{"SAVX", "SE3X", "LOKX", "YESX"}, {"LODX", "SE3X", "LOKX", "YESX"}}, "load:3",
         [](const SavableDemo& d) { return d.world->pendingLoad != nullptr; }},
        {"quit", {{"EXTX", "YESX"}}, "exit", [](const SavableDemo& d) { return d.world->exitRequested; }},
        {"go back to the game", {{"RETX"}}, "return", [](const SavableDemo&) { return true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SavableDemo demo;
        for (const auto& clicks : c.visits) {
            demo.world->keyDown(24, 0);
            demo.world->keyUp(24);
            ASSERT_TRUE(demo.world->isOptionsOpen());
            EXPECT_EQ(demo.world->options()->screen, "main");
            for (const std::string& control : clicks) demo.click(control);
            EXPECT_FALSE(demo.world->isOptionsOpen()) << "closed by its last click";
        }
        ASSERT_FALSE(demo.world->optionActions.empty());
        EXPECT_EQ(demo.world->optionActions.back().text, c.action);
        EXPECT_TRUE(c.done(demo));
    }
}

// The credits roll until the text's last line is in view, whole, in each language.
TEST(DemoGameTest, TheCreditsStopWithTheirLastLineInView) {
    for (const char* language : {"E", "G", "F"}) {
        SCOPED_TRACE(language);
        SavableDemo demo;
        demo.world->settings->language = language;
        demo.world->keyDown(24, 0);
        demo.world->keyUp(24);
        demo.click("CRDX");
        const auto options = demo.world->options();
        ASSERT_NE(options, nullptr);
        ASSERT_EQ(options->screen, "credits");
        for (int i = 0; i < 2000 && options->creditsState != 2; ++i) demo.session->tick();
        ASSERT_EQ(options->creditsState, 2);

        auto& lines = options->creditsLines;
        std::size_t last = lines.size();
        while (last > 0 && lines[last - 1].text.empty()) --last;
        ASSERT_GT(last, 0u);
        --last;
        // The pixels the last line of text gives the page at an offset.
        const auto ink = [&](std::int64_t offset) {
            Framebuffer with, without;
            options->drawCredits(with, offset);
            const Bytes text = std::exchange(lines[last].text, Bytes{});
            options->drawCredits(without, offset);
            lines[last].text = text;
            std::int64_t count = 0;
            for (std::size_t i = 0; i < Framebuffer::pixelCount; ++i) count += with.pixels[i] != without.pixels[i];
            return count;
        };
        const std::int64_t atTheStop = ink(options->creditsPos);
        const std::int64_t inTheMiddle = ink((static_cast<std::int64_t>(last) - 8) * 12);
        EXPECT_GT(inTheMiddle, 0);
        EXPECT_EQ(atTheStop, inTheMiddle) << "the whole line, none of it cut off";
        // The title rolls in from the foot of the page rather than starting at its top.
        EXPECT_TRUE(lines[0].text.empty());
    }
}
