/*
 * Draws worlds into a 320 × 200 framebuffer and checks pixels and palettes against known colours.
 * Every test starts from DrawingGame, whose game adds a three-frame sprite, a still picture and a
 * one-frame show in colours of their own, so a pixel's value tells which source was drawn. The
 * tests go from a single camera's room, through the choice between dialog, monitor, show, picture
 * and scene, to the shaded subtitle band.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/data/Framebuffer.hpp"
#include "core/render/FrameComposition.hpp"
#include "core/screens/MonitorScreen.hpp"
#include "core/screens/Options.hpp"
#include "core/screens/SubtitleRenderer.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/Settings.hpp"
#include "demo/FlicWriter.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// A picture 20 × 10 with its hot spot at (10, 5): colour 7, its left half masked out.
CAMFrame hotSpotFrame() {
    // Once the hot spot (10, 5) is placed on the screen's corner, just the pixels (10, 5) to (19,
    // 9) can be seen.
    CAMFrame f = CAMWriter::solid(20, 10, 7, 10, 5);
    for (std::int64_t y = 0; y < 10; ++y)
        for (std::int64_t x = 0; x < 10; ++x) {
            f.pixels[static_cast<std::size_t>(y * 20 + x)] = 0;
            f.mask[static_cast<std::size_t>(y * 20 + x)] = 0;
        }
    return f;
}

GameBuilder drawingGame() {
    GameBuilder g = GameBuilder::smallGame();
    CAMWriter picture;
    picture.palette = Bytes(768, 10);
    picture.add({hotSpotFrame()}, "PIC");
    g.rooms["PICTURE"] = picture;
    // The room is copied, extended and put back, so CAM1 keeps its background and gains the LAMP
    // sprite.
    CAMWriter lamp = g.rooms["CAM1"];
    // Frame n has colour n + 1, so one pixel tells which frame was chosen.
    lamp.add({CAMWriter::solid(4, 4, 1), CAMWriter::solid(4, 4, 2), CAMWriter::solid(4, 4, 3)}, "LAMP", 10);
    g.rooms["CAM1"] = lamp;
    FlicWriter flc;
    Bytes palette(768, 40);
    flc.frame({FlicWriter::color256(palette), FlicWriter::byteRun(Bytes(320 * 200, 90), 320, 200)});
    g.shows["SCENE"] = flc.build();
    return g;
}

// The world reference is bound from game, so game has to be declared before it.
struct DrawingGame {
    RunningGame game = RunningGame::start(drawingGame());
    World& world = *game.world;
    Framebuffer fb;

    DrawingGame() {
        // The tests expect 77 nowhere, so a pixel that drawing leaves untouched is noticed.
        fb.pixels.fill(77);
        fb.palette.fill(77);
    }
    void openShow() {
        world.show.flic = std::make_shared<FlicPlayer>("SCENE", std::make_shared<const Bytes>(game.folder->folder().read("SHOW/SCENE.SHO")));
        // One step brings up the show's first frame, which fills the screen with colour 90.
        world.show.flic->step();
    }
    std::uint8_t at(std::int64_t x, std::int64_t y) const { return fb.pixels[static_cast<std::size_t>(y * 320 + x)]; }
    bool all(std::uint8_t v) const {
        return std::all_of(fb.pixels.begin(), fb.pixels.end(), [v](std::uint8_t p) { return p == v; });
    }
};

} // namespace

TEST(WorldDrawingTest, AnAbsentOrUnknownCameraIsBlack) {
    for (const std::optional<std::string>& camera : {std::optional<std::string>(), std::optional<std::string>("NOPE")}) {
        DrawingGame t;
        t.world.render(camera, t.fb);
        EXPECT_TRUE(t.all(0));
        EXPECT_TRUE(std::all_of(t.fb.palette.begin(), t.fb.palette.end(), [](std::uint8_t p) { return p == 0; }));
    }
}

// A room picture that cannot be read leaves the view black and says so once, naming the file; a room without a
// picture file (NOPE above) says nothing.
TEST(WorldDrawingTest, AnUnreadableRoomPictureIsBlackWithOneWarning) {
    DrawingGame t;
    t.world.render(std::string("NOPE"), t.fb);
    EXPECT_TRUE(t.world.warnings.empty());
    t.game.folder->write("ROOMS/CAM2.CAM", Bytes{1, 2, 3});
    const std::string file = (t.game.folder->path() / "ROOMS" / "CAM2.CAM").string();
    for (int frame = 0; frame < 3; ++frame) {
        // Refilled in each pass; otherwise the black left by the pass before would satisfy the
        // check.
        t.fb.pixels.fill(77);
        t.world.render(std::string("CAM2"), t.fb);
        EXPECT_TRUE(t.all(0));
    }
    ASSERT_EQ(t.world.warnings.size(), 1u);
    // With start position 0, rfind can match at the very beginning and nowhere else, so this is a
    // starts-with test.
    EXPECT_EQ(t.world.warnings[0].rfind("room picture " + file + ": ", 0), 0u) << t.world.warnings[0];
    EXPECT_GT(t.world.warnings[0].size(), ("room picture " + file + ": ").size()) << "the reader's own words follow";
}

TEST(WorldDrawingTest, TheSceneShowsTheRoomWithItsScriptedSpriteFrames) {
    struct Case {
        std::optional<std::int64_t> frame;
        std::uint8_t colour;
    };
    // Without the global the first frame shows. An index past the end stops at the last frame, so
    // 9 gives colour 3. A negative index counts from the end, so -1 gives colour 3 too, and one
    // too far back stops at the first frame, so -10 gives colour 1.
    for (const Case& c : std::vector<Case>{{std::nullopt, 1}, {1, 2}, {9, 3}, {-1, 3}, {-10, 1}}) {
        DrawingGame t;
        if (c.frame) t.game.vm->setGlobal("_lamp_frame", *c.frame);
        t.world.render(std::string("cam1"), t.fb);
        EXPECT_EQ(t.at(0, 0), c.colour);
        EXPECT_EQ(t.at(100, 100), 20);
        EXPECT_EQ(t.fb.palette[3 * 20], 20); // the room's grey ramp
    }
}

TEST(WorldDrawingTest, RenderShowsTheCutSceneOverTheScene) {
    DrawingGame t;
    t.world.render(t.fb);
    EXPECT_EQ(t.at(100, 100), 20); // CAM1, the level's first camera
    t.openShow();
    t.world.render(t.fb);
    EXPECT_TRUE(t.all(90));
}

// Each block starts a fresh game, so nothing shown in an earlier block can carry over into its
// result.
TEST(WorldDrawingTest, PresentationCasesInOrder) {
    // The dialog on its credits page: the game picture under the credits.
    {
        DrawingGame t;
        t.world.openOptions(1);
        t.world.options()->screen = "credits";
        t.world.renderPresentation(t.fb);
        EXPECT_EQ(t.at(5, 100), 20); // beside the centred credit lines
        EXPECT_EQ(t.at(160, 7), 200); // the heading's first line
    }
    // On another page the dialog's screen is drawn over the game picture.
    {
        DrawingGame t;
        t.world.openOptions(1);
        Framebuffer expected;
        t.world.render(std::string("CAM1"), expected);
        // The copy is taken before the dialog draws, because expected then becomes the target;
        // using it as its own background would mix in pixels already drawn.
        const Framebuffer underlay = expected;
        t.world.options()->monitor->render(expected, &underlay);
        t.world.renderPresentation(t.fb);
        EXPECT_EQ(t.fb.pixels, expected.pixels);
    }
    // A monitor screen alone: no band even with a subtitle showing.
    {
        DrawingGame t;
        t.world.subtitleLog.push_back({0, 1, 255, "HELLO", 10});
        t.world.setMonitor(std::make_shared<MonitorScreen>());
        Framebuffer expected;
        t.world.monitor()->render(expected);
        t.world.renderPresentation(t.fb);
        EXPECT_EQ(t.fb.pixels, expected.pixels);
    }
    // A FLIC wins over a still picture.
    {
        DrawingGame t;
        t.world.shownPicture = "PICTURE";
        t.openShow();
        t.world.renderPresentation(t.fb);
        EXPECT_TRUE(t.all(90));
    }
    // The picture with its hot spot at the top left, masked pixels left at 0.
    {
        DrawingGame t;
        t.world.shownPicture = "picture";
        t.world.renderPresentation(t.fb);
        // The hot spot (10, 5) lands on screen (0, 0), so screen (9, 4) is picture pixel (19, 9),
        // the last one. Screen (10, 0) would be column 20 and screen (0, 5) row 10, both outside
        // the 20 × 10 picture.
        EXPECT_EQ(t.at(0, 0), 7);
        EXPECT_EQ(t.at(9, 4), 7);
        EXPECT_EQ(t.at(10, 0), 0);
        EXPECT_EQ(t.at(0, 5), 0);
        EXPECT_EQ(t.fb.palette[0], CAMImage::palette(Bytes(768, 10))[0]);
    }
    // An unreadable picture falls through to the scene.
    {
        DrawingGame t;
        t.world.shownPicture = "MISSING";
        t.world.renderPresentation(t.fb);
        EXPECT_EQ(t.at(100, 100), 20);
    }
}

TEST(WorldDrawingTest, TheSubtitleBandIsDarkerWithReadableText) {
    std::array<std::uint8_t, 2> band{};
    for (bool readable : {false, true}) {
        DrawingGame t;
        t.world.setReadableText(readable);
        t.world.subtitleLog.push_back({0, 1, 255, "A~B~C", 5});
        t.world.renderPresentation(t.fb);
        EXPECT_EQ(t.at(100, 100), 20);
        // Columns 4 and 316 keep the room's colour 20 while column 6 is shaded, so the band stops
        // short of the screen's sides; row 199 lies below it.
        EXPECT_EQ(t.at(4, 190), 20);
        EXPECT_EQ(t.at(316, 190), 20);
        EXPECT_EQ(t.at(100, 199), 20);
        EXPECT_NE(t.at(6, 165), 20);
        band[readable] = t.at(6, 190);
        // The room behind the band has colour 20, so entry 20 of the shade map is the colour to
        // expect. Readable text uses level 4 in place of 2.
        EXPECT_EQ(band[readable], SubtitleRenderer::shadeMap(t.fb.palette, readable ? 4 : 2)[20]);
    }
    // In the room's grey ramp a lower index is a darker grey, so comparing indexes compares
    // brightness.
    EXPECT_LT(band[1], band[0]);
}

TEST(WorldDrawingTest, ReadableTextBrightensTheSubtitleColour) {
    DrawingGame plain, readable;
    readable.world.setReadableText(true);
    for (DrawingGame* t : {&plain, &readable}) {
        t->world.subtitleLog.push_back({0, 1, 30, "HELLO", 5});
        t->world.renderPresentation(t->fb);
    }
    const std::uint8_t brighter = MonitorScreen::brighterColour(30, readable.fb.palette);
    // If both colours were equal, the pixel comparison below would pass without any brightening.
    ASSERT_NE(brighter, 30);
    std::size_t textPixels = 0, brightened = 0;
    for (std::size_t i = 0; i < plain.fb.pixels.size(); ++i) {
        // A pixel of colour 30 in the plain picture counts as text, and the same position in the
        // readable picture must hold the brighter colour.
        if (plain.fb.pixels[i] != 30) continue;
        ++textPixels;
        brightened += readable.fb.pixels[i] == brighter;
    }
    // Rules out an empty count, for which the next line would pass as 0 == 0.
    EXPECT_GT(textPixels, 0u);
    EXPECT_EQ(brightened, textPixels);
}
