/*
 * Checks which source composeFrame draws from and whether the subtitle goes on top. A shown
 * picture wins over a monitor screen, and both appear without subtitles; a cut scene and the room
 * of the current camera carry them. Expected frames are drawn separately with the same renderers
 * and compared byte by byte with the composed one. The remaining tests cover the two helpers:
 * pictureFrame, which keeps pictures once read, and currentSubtitle, which picks an entry from the
 * log by time and settings.
 */
#include "core/render/FrameComposition.hpp"

#include <gtest/gtest.h>

#include "core/data/Framebuffer.hpp"
#include "core/screens/MonitorScreen.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/Settings.hpp"
#include "core/screens/SubtitleRenderer.hpp"
#include "tests/support/PixelAt.hpp"
#include "tests/support/SceneFixtures.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// The small game with a picture STILLPIC (40 × 20, hot spot (10, 5), its left half colour 33) and the
// subtitle font; figures are left out so that the scene is the room alone.
RunningGame pictureGame(bool withVM = true) {
    // Without the VM the game runs with no interpreter and so no clock, which the subtitle test
    // needs once.
    GameBuilder game = GameBuilder::smallGame();
    game.rooms["STILLPIC"] = stillPicture(40, 20, 10, 5, 33);
    game.captionFont = subtitleFont();
    RunningGame running = RunningGame::start(game, "TITLE", withVM);
    running.world->figures = {};
    return running;
}

// Pixels and palette start at 77, so a place that composeFrame leaves unwritten shows up as a
// difference from the expected frame.
Framebuffer composed(World& world) {
    Framebuffer fb;
    fb.pixels.fill(77); // nothing of an earlier frame may show through
    fb.palette.fill(77);
    composeFrame(world, fb);
    return fb;
}

// What the scene of CAM1 looks like, with the subtitle band when one is given.
Framebuffer sceneOf(World& world, const std::optional<SubtitleEvent>& subtitle) {
    Framebuffer fb;
    world.render(std::string("CAM1"), fb);
    // The band goes over the finished room. The readable-text setting is taken from the world at
    // the time of the call, so a frame made before a change of setting keeps the old look.
    if (subtitle) SubtitleRenderer::render(*subtitle, world.resources->captionFont(), world.readableText(), fb);
    return fb;
}

} // namespace

TEST(FrameCompositionTest, ShownPictureIsDrawnByItsHotSpotOverBlack) {
    RunningGame g = pictureGame();
    g.world->shownPicture = "STILLPIC";
    // Entries hold start, handle, a number, text and end. This one runs from 0 to 50 and would be
    // visible now if pictures carried subtitles.
    g.world->subtitleLog.push_back({0, 1, 200, "HELLO", 50});
    g.world->setMonitor(std::make_shared<MonitorScreen>()); // the picture wins over an open monitor screen
    const Framebuffer fb = composed(*g.world);
    for (std::int64_t y = 0; y < 200; ++y)
        for (std::int64_t x = 0; x < 320; ++x)
            ASSERT_EQ(pixelAt(fb, x, y), x < 10 && y < 15 ? 33 : 0) << x << "," << y; // no subtitle band either

    const auto picture = pictureFrame(*g.world);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->key, "rooms/STILLPIC/STILL.0");
    EXPECT_EQ(picture->frame.width, 40);
    EXPECT_EQ(picture->frame.hotX, 10);
    EXPECT_EQ(fb.palette, picture->palette);
    // Compares the first three colours, nine bytes, with the raw values after the conversion
    // CAMImage::palette makes.
    EXPECT_EQ(std::vector<std::uint8_t>(picture->palette.begin(), picture->palette.begin() + 9),
              CAMImage::palette(Bytes{0, 0, 0, 1, 0, 0, 2, 0, 0}));
}

TEST(FrameCompositionTest, PictureFailuresGiveNoPictureSilently) {
    GameBuilder game = GameBuilder::smallGame();
    // The pictures fail at different stages: one has no image, one has an image without frames,
    // one has an entry that cannot be read. MISSING has no file at all, and NOTCAM is not a
    // picture file.
    CAMWriter noImage;
    noImage.palette = Bytes(768, 1);
    game.rooms["EMPTYPIC"] = noImage;
    CAMWriter noFrames;
    noFrames.palette = Bytes(768, 1);
    noFrames.addRaw(CAMWriter::imageEntry({}), "NONE");
    game.rooms["NOFRAMES"] = noFrames;
    CAMWriter damaged;
    damaged.palette = Bytes(768, 1);
    damaged.addRaw(Bytes{1, 2, 3, 4, 9, 0, 0, 0}, "BAD");
    game.rooms["DAMAGED"] = damaged;
    RunningGame g = RunningGame::start(game);
    // Written straight into the folder, since the builder makes its rooms from a CAMWriter.
    g.folder->write("ROOMS/NOTCAM.CAM", Bytes{1, 2, 3});

    for (const char* name : {"MISSING", "EMPTYPIC", "NOFRAMES", "DAMAGED", "NOTCAM"}) {
        g.world->shownPicture = name;
        EXPECT_FALSE(pictureFrame(*g.world)) << name;
        // The composed frame falls through to the scene.
        EXPECT_EQ(composed(*g.world).pixels, sceneOf(*g.world, std::nullopt).pixels) << name;
    }
    // A picture that cannot be shown must leave no warning behind either.
    EXPECT_TRUE(g.world->warnings.empty());
    g.world->shownPicture.reset();
    EXPECT_FALSE(pictureFrame(*g.world));
}

TEST(FrameCompositionTest, PictureIsReadOncePerName) {
    RunningGame g = pictureGame();
    // The name is given in lower case, while the key comes back in upper case.
    g.world->shownPicture = "stillpic";
    ASSERT_TRUE(pictureFrame(*g.world));
    EXPECT_EQ(pictureFrame(*g.world)->key, "rooms/STILLPIC/STILL.0");
    // Replacing the file with three bytes shows that the next call uses the picture already read.
    g.folder->write("ROOMS/STILLPIC.CAM", Bytes{1, 2, 3}); // a later read would fail
    EXPECT_TRUE(pictureFrame(*g.world));
}

// Pictures are kept once read: a change of name shows the other picture, and back again, and no name the scene.
TEST(FrameCompositionTest, PictureFollowsTheShownName) {
    GameBuilder game = GameBuilder::smallGame();
    game.rooms["STILLPIC"] = stillPicture(40, 20, 10, 5, 33);
    // With its hot spot at 0, 0 the coloured half covers x = 0 to 29. At x = 25 this picture gives
    // 44, while STILLPIC shows its column 35, in the uncoloured half.
    game.rooms["OTHERPIC"] = stillPicture(60, 20, 0, 0, 44);
    game.captionFont = subtitleFont();
    RunningGame g = RunningGame::start(game, "TITLE");
    g.world->figures = {};
    const Framebuffer scene = sceneOf(*g.world, std::nullopt);
    // The empty string stands for no picture. Returning to STILLPIC, and to OTHERPIC after the
    // scene, checks that a kept picture is found again by its own name.
    for (const char* name : {"STILLPIC", "OTHERPIC", "STILLPIC", "", "OTHERPIC"}) {
        g.world->shownPicture = *name ? std::optional<std::string>(name) : std::nullopt;
        const Framebuffer fb = composed(*g.world);
        if (!*name) {
            EXPECT_EQ(fb.pixels, scene.pixels);
            continue;
        }
        const bool other = std::string(name) == "OTHERPIC";
        EXPECT_EQ(pictureFrame(*g.world)->key, other ? "rooms/OTHERPIC/STILL.0" : "rooms/STILLPIC/STILL.0");
        EXPECT_EQ(pixelAt(fb, 5, 5), other ? 44 : 33) << name;
        EXPECT_EQ(pixelAt(fb, 2, 2), other ? 44 : 33) << name;
        EXPECT_EQ(pixelAt(fb, 25, 2), other ? 44 : 0) << name;
    }
}

TEST(FrameCompositionTest, OpenMonitorScreenDrawsAloneOnBlack) {
    RunningGame g = pictureGame();
    // This subtitle is due now, but the expected frame below is drawn without it.
    g.world->subtitleLog.push_back({0, 1, 200, "HELLO", 50});
    auto screen = std::make_shared<MonitorScreen>();
    g.world->setMonitor(screen);
    Framebuffer expected; // black, all-zero palette, no underlay
    screen->render(expected);
    const Framebuffer fb = composed(*g.world);
    EXPECT_EQ(fb.pixels, expected.pixels);
    EXPECT_EQ(fb.palette, expected.palette);
}

TEST(FrameCompositionTest, CutSceneFrameCarriesTheSubtitle) {
    RunningGame g = pictureGame();
    g.world->show.flic = smallCutScene();
    const SubtitleEvent subtitle{0, 1, 200, "HELLO", 50};
    g.world->subtitleLog.push_back(subtitle);

    Framebuffer expected;
    g.world->show.flic->drawFrame(expected);
    SubtitleRenderer::render(subtitle, g.world->resources->captionFont(), false, expected);
    const Framebuffer fb = composed(*g.world);
    EXPECT_EQ(fb.pixels, expected.pixels);
    EXPECT_EQ(fb.palette, expected.palette);
    // Two fixed pixels of the cut scene are checked as well, since two equally blank frames would
    // pass the comparisons above.
    EXPECT_EQ(pixelAt(fb, 1, 0), 2);
    EXPECT_EQ(pixelAt(fb, 4, 0), 0);
}

TEST(FrameCompositionTest, SceneOfTheCurrentCameraCarriesTheSubtitle) {
    RunningGame g = pictureGame();
    const SubtitleEvent subtitle{0, 1, 0x1C8, "A~B", 50};
    g.world->subtitleLog.push_back(subtitle);
    const Framebuffer fb = composed(*g.world);
    const Framebuffer expected = sceneOf(*g.world, subtitle);
    EXPECT_EQ(fb.pixels, expected.pixels);
    EXPECT_EQ(fb.palette, expected.palette);
    // Makes sure the band changes the picture at all; otherwise the comparison with the expected
    // frame would prove little.
    EXPECT_NE(fb.pixels, sceneOf(*g.world, std::nullopt).pixels);

    // Readable text is passed on to the band.
    g.world->setReadableText(true);
    // sceneOf now draws with readable text, while the frame kept in expected was made before the
    // switch, so the composed frame must match the first and differ from the second.
    EXPECT_EQ(composed(*g.world).pixels, sceneOf(*g.world, subtitle).pixels);
    EXPECT_NE(composed(*g.world).pixels, expected.pixels);
}

TEST(FrameCompositionTest, SceneWithoutRoomIsBlackWithZeroPalette) {
    RunningGame g = pictureGame();
    // Both names are changed so that neither the current nor the default camera leads to a room.
    g.world->defaultCamera = "NOROOM";
    g.world->camera = "NOROOM";
    const Framebuffer fb = composed(*g.world);
    EXPECT_TRUE(std::all_of(fb.pixels.begin(), fb.pixels.end(), [](std::uint8_t p) { return p == 0; }));
    EXPECT_TRUE(std::all_of(fb.palette.begin(), fb.palette.end(), [](std::uint8_t p) { return p == 0; }));
}

TEST(FrameCompositionTest, CurrentSubtitleIsTheNewestShowingNow) {
    struct Case {
        const char* what;
        // An entry shows from its start up to, but not including, its end: at 5, one running 5 to
        // 9 is shown and one running 1 to 5 is not.
        std::vector<SubtitleEvent> log;
        std::int64_t now;
        bool subtitles;
        // Handles of entries that are shown even when subtitles are switched off. In the last case
        // the newer entry 2 is not among them, so the search goes on to the older entry 1.
        std::set<std::int64_t> captions;
        std::optional<std::int64_t> handle; // of the subtitle shown
    };
    const std::vector<Case> cases = {
        {"empty log", {}, 5, true, {}, std::nullopt},
        {"starts now", {{5, 1, 0, "a", 9}}, 5, true, {}, 1},
        {"ends now", {{1, 1, 0, "a", 5}}, 5, true, {}, std::nullopt},
        {"not yet", {{6, 1, 0, "a", 9}}, 5, true, {}, std::nullopt},
        {"newest first", {{1, 1, 0, "a", 9}, {2, 2, 0, "b", 9}}, 5, true, {}, 2},
        {"newest ended", {{1, 1, 0, "a", 9}, {2, 2, 0, "b", 4}}, 5, true, {}, 1},
        {"subtitles off", {{1, 1, 0, "a", 9}}, 5, false, {}, std::nullopt},
        {"caption with subtitles off", {{1, 1, 0, "a", 9}}, 5, false, {1}, 1},
        {"older caption behind a newer subtitle", {{1, 1, 0, "a", 9}, {2, 2, 0, "b", 9}}, 5, false, {1}, 1},
    };
    for (const Case& c : cases) {
        // A new game for each case keeps one log from influencing the result of the next.
        RunningGame g = pictureGame();
        g.world->subtitleLog = c.log;
        g.vm->tick = c.now;
        g.world->settings->subtitles = c.subtitles;
        g.world->captionHandles = c.captions;
        const auto shown = currentSubtitle(*g.world);
        EXPECT_EQ(shown ? std::optional<std::int64_t>(shown->handle) : std::nullopt, c.handle) << c.what;
    }
    RunningGame g = pictureGame(false);
    // The entry lasts from 0 to 1, so it can only be found if the time is taken as 0.
    g.world->subtitleLog = {{0, 1, 0, "a", 1}};
    EXPECT_EQ(currentSubtitle(*g.world)->handle, 1); // no interpreter: now is 0
}

TEST(FrameCompositionTest, EndedSubtitlesStayEndedAsTheLogGrows) {
    RunningGame g = pictureGame();
    // Sets the clock and returns the handle shown, or -1 when there is none.
    auto shownAt = [&](std::int64_t now) {
        g.vm->tick = now;
        const auto s = currentSubtitle(*g.world);
        return s ? s->handle : std::int64_t{-1};
    };
    // At 2 all three have started and the newest, 3, wins. At 4 it has just ended, so the search
    // falls back to 2, which lasts until 100.
    g.world->subtitleLog = {{0, 1, 0, "a", 3}, {1, 2, 0, "b", 100}, {2, 3, 0, "c", 4}};
    EXPECT_EQ(shownAt(2), 3);
    EXPECT_EQ(shownAt(4), 2);
    // The end is moved in the existing entry, so an end time seen earlier may no longer hold: 2
    // still shows at 5 and gives way to 4 at 6.
    g.world->subtitleLog[1].end = 6; // replaced by a later one
    g.world->subtitleLog.push_back({6, 4, 0, "d", 8});
    EXPECT_EQ(shownAt(5), 2);
    EXPECT_EQ(shownAt(6), 4);
    EXPECT_EQ(shownAt(8), -1);
    // Time going back, or a log put in place of the old, is looked at afresh.
    EXPECT_EQ(shownAt(2), 3);
    EXPECT_EQ(shownAt(9), -1);
    // The new log has four entries like the old one, so its length alone does not reveal the
    // change. At 9 entries 9 and 10 have ended and 8 is not a caption, which leaves 7.
    g.world->subtitleLog = {{0, 7, 0, "e", 50}, {1, 8, 0, "f", 50}, {2, 9, 0, "g", 3}, {3, 10, 0, "h", 4}};
    g.world->settings->subtitles = false;
    g.world->captionHandles = {7};
    EXPECT_EQ(shownAt(9), 7);
}
