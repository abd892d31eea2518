#include "demo/DemoGame.hpp"

#include <set>

#include <gtest/gtest.h>

#include "core/audio/MusicLibrary.hpp"
#include "core/audio/XMIDI.hpp"
#include "core/render/Compositor.hpp"
#include "core/data/Framebuffer.hpp"
#include "core/figures/Figure.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/GameSession.hpp"
#include "core/world/World.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

constexpr std::int64_t kWalkKey = 72, kTurnLeftKey = 75;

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
    EXPECT_GT(east, 1500.0) << "reached the east post";
    EXPECT_LT(westAfterEast, -1500.0) << "came back to the west post";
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
    // The walker crosses the hall and would push the player aside: it waits in a corner.
    const auto walker = demo.figure("WALKER");
    ASSERT_NE(walker, nullptr);
    walker->hold = 1;
    walker->pos = Vec3{-2500, -2500, 0};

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
