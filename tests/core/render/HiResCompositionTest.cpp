#include "core/render/HiResComposition.hpp"

#include <gtest/gtest.h>

#include "core/data/Framebuffer.hpp"
#include "core/render/FrameComposition.hpp"
#include "core/render/HiResPack.hpp"
#include "core/screens/SubtitleRenderer.hpp"
#include "tests/support/HDPackWriter.hpp"
#include "tests/support/PixelAt.hpp"
#include "tests/support/SceneFixtures.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// The small game with the picture STILLPIC (40 × 20, hot spot (10, 5), its left half colour 33) and the
// subtitle font, on TITLE.
RunningGame titleGame() {
    GameBuilder game = GameBuilder::smallGame();
    game.rooms["STILLPIC"] = stillPicture(40, 20, 10, 5, 33);
    game.captionFont = subtitleFont();
    return RunningGame::start(game, "TITLE");
}

Framebuffer presented(World& world) {
    Framebuffer fb;
    world.renderPresentation(fb);
    return fb;
}

const SubtitleEvent kSubtitle{0, 1, 0x1C8, "A LINE~AND ANOTHER", 1000};

} // namespace

// Room sprites and the subtitle, without figures: the twin is the presented picture enlarged, readable text or not.
TEST(HiResCompositionTest, TheSceneWithItsSubtitleIsThePresentedPictureEnlarged) {
    RunningGame g = titleGame();
    World& world = *g.world;
    world.figures = {};
    world.subtitleLog.push_back(kSubtitle);
    for (bool readable : {false, true}) {
        world.setReadableText(readable);
        const Framebuffer fb = presented(world);
        for (std::int64_t s : {1, 2, 4}) {
            TempHiResPack p(s);
            const auto frame = hiResFrame(world, &fb, p.pack);
            ASSERT_TRUE(frame) << s;
            EXPECT_EQ(*frame, HiResFrame::upscaled(fb, s)) << s << (readable ? " readable" : "");
            EXPECT_TRUE(p.pack.isCached("rooms/CAM1/BACK.0"));
            // Without the 320×200 frame, the same one is composed for its palette.
            EXPECT_EQ(hiResFrame(world, nullptr, p.pack), frame);
        }
    }
}

TEST(HiResCompositionTest, FiguresOfTheSceneArePaintedAtTheScale) {
    RunningGame g = titleGame();
    World& world = *g.world;
    TempHiResPack p(2);
    const auto frame = hiResScene(world, p.pack, presented(world).palette);
    ASSERT_TRUE(frame);
    world.figures = {};
    const auto roomAlone = hiResScene(world, p.pack, presented(world).palette);
    ASSERT_TRUE(roomAlone);
    EXPECT_NE(*frame, *roomAlone);
}

TEST(HiResCompositionTest, NoCameraOrNoRoomGivesNoScene) {
    RunningGame g = titleGame();
    World& world = *g.world;
    TempHiResPack p(2);
    const Framebuffer fb = presented(world);
    world.camera = "NOROOM";
    EXPECT_FALSE(hiResScene(world, p.pack, fb.palette));
    EXPECT_FALSE(hiResFrame(world, &fb, p.pack));
    world.camera.reset();
    world.defaultCamera.reset();
    EXPECT_TRUE(hiResScene(world, p.pack, fb.palette)); // the level's first camera
    world.data.cameraOrder.clear();
    EXPECT_FALSE(hiResScene(world, p.pack, fb.palette));
    EXPECT_FALSE(hiResFrame(world, &fb, p.pack));
}

TEST(HiResCompositionTest, TheOptionsDialogIsDrawnOverTheGamePictureExceptOnTheCredits) {
    RunningGame g = titleGame();
    World& world = *g.world;
    world.subtitleLog.push_back(kSubtitle);
    TempHiResPack p(2);
    world.openOptions(1);
    ASSERT_TRUE(world.isOptionsOpen());
    const Framebuffer fb = presented(world);
    const auto frame = hiResFrame(world, &fb, p.pack);
    ASSERT_TRUE(frame);
    EXPECT_EQ(*frame, HiResFrame::upscaled(fb, 2));

    world.options()->closed = true;
    world.openOptions(16);
    ASSERT_EQ(world.options()->screen, "credits");
    EXPECT_FALSE(hiResFrame(world, &fb, p.pack));

    // A closed dialog is as none.
    world.options()->closed = true;
    world.figures = {};
    const Framebuffer scene = presented(world);
    EXPECT_EQ(hiResFrame(world, &scene, p.pack), HiResFrame::upscaled(scene, 2));
}

// The dialog is drawn through its own high-resolution operation, so the pack's art for its screen shows.
TEST(HiResCompositionTest, TheOptionsDialogShowsThePacksArtForItsScreen) {
    RunningGame g = titleGame();
    World& world = *g.world;
    world.openOptions(1);
    ASSERT_TRUE(world.isOptionsOpen());
    TempHiResPack p(2);
    holdArt(p.pack, "monitors/OPTS/OPTS.0", CAMWriter::solid(640, 400, 150));
    const Framebuffer fb = presented(world);
    const auto frame = hiResFrame(world, &fb, p.pack);
    ASSERT_TRUE(frame);
    EXPECT_EQ(pixelAt(fb, 0, 0), 1);
    EXPECT_EQ(pixelAt(*frame, 0, 0), 150);
    EXPECT_EQ(pixelAt(*frame, 1, 1), 150);
    // Elsewhere the dialog as the 320×200 picture has it.
    EXPECT_EQ(pixelAt(*frame, 2 * 10, 2 * 30), pixelAt(fb, 10, 30));
}

TEST(HiResCompositionTest, AnOpenMonitorScreenDrawsAlone) {
    RunningGame g = titleGame();
    World& world = *g.world;
    world.subtitleLog.push_back(kSubtitle);
    world.setMonitor(std::make_shared<MonitorScreen>("OPTS", g.resources->game()));
    TempHiResPack p(3);
    Framebuffer screen;
    world.monitor()->render(screen);
    const Framebuffer fb = presented(world);
    EXPECT_EQ(hiResFrame(world, &fb, p.pack), HiResFrame::upscaled(screen, 3)); // no subtitle over it
}

TEST(HiResCompositionTest, AShownPictureComesFromThePackOrEnlargedWithTheSubtitle) {
    RunningGame g = titleGame();
    World& world = *g.world;
    world.shownPicture = "STILLPIC";
    const auto picture = pictureFrame(world);
    ASSERT_TRUE(picture);
    const Framebuffer fb = presented(world);

    // No pack art: the picture enlarged by its hot spot, the subtitle over it (the composed frame has none).
    world.subtitleLog.push_back(kSubtitle);
    Framebuffer withSubtitle = fb;
    SubtitleRenderer::render(kSubtitle, g.resources->captionFont(), false, withSubtitle);
    Framebuffer composed;
    composeFrame(world, composed);
    ASSERT_EQ(composed.pixels, fb.pixels);
    for (std::int64_t s : {1, 2}) {
        TempHiResPack p(s);
        EXPECT_EQ(hiResFrame(world, &fb, p.pack), HiResFrame::upscaled(withSubtitle, s)) << s;
    }

    // Art of exactly twice the size is placed at (-hotX·2, -hotY·2) through its mask.
    world.subtitleLog.clear();
    TempHiResPack exact(2);
    CAMFrame art = CAMWriter::solid(80, 40, 70);
    art.pixels[21 * 80 + 20] = 71; // shows at (0, 11)
    art.mask[20 * 80 + 20] = 0;    // (0, 10) stays black
    exact.pack.remember(picture->key, art);
    const auto frame = hiResFrame(world, &fb, exact.pack);
    ASSERT_TRUE(frame);
    EXPECT_EQ(pixelAt(*frame, 0, 10), 0);
    EXPECT_EQ(pixelAt(*frame, 0, 11), 71);
    EXPECT_EQ(pixelAt(*frame, 59, 29), 70);
    EXPECT_EQ(pixelAt(*frame, 60, 29), 0);
    EXPECT_EQ(pixelAt(*frame, 59, 30), 0);

    // Art of another size falls back to the enlarged picture.
    TempHiResPack other(2);
    other.pack.remember(picture->key, CAMWriter::solid(80, 41, 70));
    EXPECT_EQ(hiResFrame(world, &fb, other.pack), HiResFrame::upscaled(fb, 2));
}

TEST(HiResCompositionTest, ACutSceneFrameIsEnlargedWithTheSubtitle) {
    RunningGame g = titleGame();
    World& world = *g.world;
    world.show.flic = smallCutScene();
    world.subtitleLog.push_back(kSubtitle);
    world.shownPicture = "STILLPIC"; // the cut-scene wins over a shown picture
    Framebuffer expected;
    world.show.flic->drawFrame(expected);
    SubtitleRenderer::render(kSubtitle, g.resources->captionFont(), false, expected);
    TempHiResPack p(2);
    EXPECT_EQ(hiResFrame(world, &expected, p.pack), HiResFrame::upscaled(expected, 2));
}

TEST(HiResCompositionTest, TheSubtitleBandIsShadedAtTheScale) {
    HiResFrame frame(2);
    std::fill(frame.pixels.begin(), frame.pixels.end(), 5);
    SubtitleRenderer::ShadeMap map{};
    for (std::size_t i = 0; i < map.size(); ++i) map[i] = static_cast<std::uint8_t>(i);
    map[5] = 6;
    shadeSubtitleBand(frame, 190, map);
    for (std::int64_t y = 0; y < 400; ++y)
        for (std::int64_t x = 0; x < 640; ++x) {
            const bool inBand = y >= 380 && y <= 397 && x >= 10 && x <= 631;
            ASSERT_EQ(pixelAt(frame, x, y), inBand ? 6 : 5) << x << "," << y;
        }
}
