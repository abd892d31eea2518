/*
 * Checks the picture sequences a script lays over a camera's view. MAKEFLATOBJECT checks its
 * arguments and adds an entry to the world's flatObjects, stepFlatObjects advances the entries by
 * one picture a tick and removes those that have run out, and flatObjectSprites turns the list
 * into positioned pictures for a camera. An entry stands either at a place on the screen or at a
 * point in the world. The last test runs the same path through the world's own step and render.
 */
#include "core/items/FlatObjects.hpp"

#include <gtest/gtest.h>

#include "core/data/Framebuffer.hpp"
#include "core/items/Effects.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

using Args = std::vector<ScriptValue>;

// The small game with the effects' picture sequences in its rooms, and a process to call from.
struct FlatGame {
    // Members are initialised in the order they are declared, so game must stay first: w refers
    // into it, and p and cam1 are taken from the two.
    RunningGame game = RunningGame::start(GameBuilder::smallGame().withEffects());
    World& w = *game.world;
    std::shared_ptr<ScriptProcess> p = game.vm->process(game.vm->nativeHandle("CALLER", "level"));
    Camera cam1 = w.data.cameras.at("CAM1");

    // Calls by name, as a script statement does, so the command's own argument checks run too.
    void make(const Args& args) { w.call(CallKind::stmt, "MAKEFLATOBJECT", args, p); }
    // (x, y, width of the picture shown) of each sprite CAM1 shows.
    std::vector<std::array<std::int64_t, 3>> shown() const {
        std::vector<std::array<std::int64_t, 3>> out;
        for (const FlatCel& cel : flatObjectSprites(w, cam1)) out.push_back({cel.x, cel.y, cel.frame.width});
        return out;
    }
};

} // namespace

TEST(FlatObjectsTest, RefusalsWarnOncePerText) {
    FlatGame g;
    // A sequence is looked up for the camera named: BURST exists for CAM1 but is refused for CAM2.
    // The warnings give the names in capitals however they were written.
    const struct {
        Args args;
        std::string warning;
    } cases[] = {
        {{}, "MAKEFLATOBJECT: needs a CAM and a sequence"},
        {{ScriptValue("cam1"), ScriptValue(3)}, "MAKEFLATOBJECT: needs a CAM and a sequence"},
        {{ScriptValue("cam1"), ScriptValue("nope")}, "MAKEFLATOBJECT CAM1 NOPE: no such sequence"},
        {{ScriptValue("NOROOM"), ScriptValue("BURST")}, "MAKEFLATOBJECT NOROOM BURST: no such sequence"},
        {{ScriptValue("CAM2"), ScriptValue("BURST")}, "MAKEFLATOBJECT CAM2 BURST: no such sequence"},
    };
    for (const auto& c : cases) {
        g.w.warnings.clear();
        g.make(c.args);
        // The second identical call must not add a second warning.
        g.make(c.args);
        EXPECT_EQ(g.w.warnings, std::vector<std::string>{c.warning}) << c.warning;
        EXPECT_TRUE(g.w.flatObjects.empty()) << c.warning;
    }
    // A destination that names nothing makes nothing, silently.
    g.w.warnings.clear();
    // Text in third place names a destination, where a number would be a screen coordinate.
    g.make({ScriptValue("CAM1"), ScriptValue("BURST"), ScriptValue("NOWHERE")});
    EXPECT_TRUE(g.w.flatObjects.empty());
    EXPECT_TRUE(g.w.warnings.empty());
}

TEST(FlatObjectsTest, AFivePictureSequenceShowsPicturesOneToFourThenGoes) {
    FlatGame g;
    g.make({ScriptValue("cam1"), ScriptValue("burst"), ScriptValue(100), ScriptValue(50)});
    ASSERT_EQ(g.w.flatObjects.size(), 1U);
    EXPECT_EQ(g.w.flatObjects[0]->w, 10); // the largest of pictures 1 to 4
    EXPECT_EQ(g.w.flatObjects[0]->h, 8);
    // Centred on that largest size: 100 - 5, 50 - 4, whatever the picture.
    std::vector<std::int64_t> widths;
    // Each round looks before it steps, so picture 1 is seen before the first tick and the fourth
    // tick removes the entry.
    for (int tick = 0; tick < 4; ++tick) {
        const auto shown = g.shown();
        ASSERT_EQ(shown.size(), 1U) << tick;
        // Centring each picture by its own size would make the sequence jump: picture 1 is 4 wide
        // and would start at 100 - 2 = 98.
        EXPECT_EQ(shown[0][0], 95);
        EXPECT_EQ(shown[0][1], 46);
        widths.push_back(shown[0][2]);
        stepFlatObjects(g.w);
    }
    EXPECT_EQ(widths, (std::vector<std::int64_t>{4, 10, 6, 2})); // pictures 1, 2, 3, 4
    EXPECT_TRUE(g.w.flatObjects.empty());
    EXPECT_TRUE(g.shown().empty());
}

TEST(FlatObjectsTest, ShortSequencesStayUntilTheirCamIsDeleted) {
    FlatGame g;
    g.make({ScriptValue("CAM1"), ScriptValue("GLOW"), ScriptValue(7)}); // the place padded with zeros
    // The arguments may also come as one list; it is read as if they had been passed singly.
    g.make({ScriptValue::list({ScriptValue("CAM1"), ScriptValue("DOT"), ScriptValue(100), ScriptValue(50),
                               ScriptValue(3)})});
    g.make({ScriptValue("CAM2"), ScriptValue("DOT"), ScriptValue(1), ScriptValue(2)});
    for (int tick = 0; tick < 10; ++tick) stepFlatObjects(g.w);
    ASSERT_EQ(g.w.flatObjects.size(), 3U);
    // Ten ticks have passed: a sequence of two pictures holds its last one instead of running out.
    EXPECT_EQ(g.w.flatObjects[0]->frame, 1); // picture 1 of two, centred on it
    EXPECT_EQ(g.w.flatObjects[1]->frame, 0); // the only picture, exactly at its place
    const std::vector<FlatCel> cels = flatObjectSprites(g.w, g.cam1);
    // CAM2's DOT is among the three, so the cam an entry was made for does not keep it out of
    // CAM1's listing.
    ASSERT_EQ(cels.size(), 3U);
    // Half of 5 is cut to 2. The y of -3 shows that a sprite may begin above the screen's edge.
    EXPECT_EQ((std::array<std::int64_t, 3>{cels[0].x, cels[0].y, cels[0].frame.width}),
              (std::array<std::int64_t, 3>{7 - 2, 0 - 3, 5}));
    EXPECT_EQ(cels[0].depth, 0);
    EXPECT_EQ((std::array<std::int64_t, 2>{cels[1].x, cels[1].y}), (std::array<std::int64_t, 2>{100, 50}));
    // For a place on the screen the number after x and y is the depth, 0 if left out.
    EXPECT_EQ(cels[1].depth, 3);

    g.make({ScriptValue("cam1"), ScriptValue("delete")});
    // Deleting takes both of CAM1's entries at once and leaves CAM2's.
    ASSERT_EQ(g.w.flatObjects.size(), 1U);
    EXPECT_EQ(g.w.flatObjects[0]->cam, "CAM2");
}

TEST(FlatObjectsTest, AWorldPointIsProjectedThroughTheCamera) {
    FlatGame g;
    g.w.data.waypoints["BEHIND"] = Vec3{0, -1000, 0};
    g.make({ScriptValue("CAM1"), ScriptValue("DOT"), ScriptValue("START")});    // 500 in front, 100 below
    g.make({ScriptValue("CAM1"), ScriptValue("BURST"), ScriptValue("behind")}); // behind the camera
    ASSERT_EQ(g.w.flatObjects.size(), 2U);
    // The entry keeps the point in the world, and projection happens when sprites are asked for,
    // so the camera passed then decides where it appears.
    EXPECT_EQ(g.w.flatObjects[0]->point, (std::array<std::int64_t, 3>{0, 0, 0}));
    const std::vector<FlatCel> cels = flatObjectSprites(g.w, g.cam1);
    // A point behind the camera has no place on the screen: its entry stays in the list but yields
    // no sprite.
    ASSERT_EQ(cels.size(), 1U);
    EXPECT_EQ(cels[0].x, 160);
    EXPECT_EQ(cels[0].y, 134); // 100 + 170.3485 × 100 / 500, truncated
    // For a point in the world the depth is its distance in front of the camera, not a number from
    // the script.
    EXPECT_DOUBLE_EQ(cels[0].depth, 500);

    // Unseen, the sequence behind the camera still runs out.
    for (int tick = 0; tick < 4; ++tick) stepFlatObjects(g.w);
    EXPECT_EQ(g.w.flatObjects.size(), 1U);
    EXPECT_EQ(flatObjectSprites(g.w, g.cam1).size(), 1U);
}

TEST(FlatObjectsTest, TheWorldStepsAndDrawsThem) {
    FlatGame g;
    g.make({ScriptValue("CAM1"), ScriptValue("DOT"), ScriptValue(30), ScriptValue(40)});
    g.make({ScriptValue("CAM1"), ScriptValue("BURST"), ScriptValue(200), ScriptValue(100)});
    Framebuffer frame;
    g.w.render(std::string("cam1"), frame);
    // The buffer holds 320 pixels to a row, so (x, y) is at y × 320 + x. DOT is not centred and
    // starts exactly at (30, 40).
    EXPECT_EQ(frame.pixels[40 * 320 + 30], 220);
    EXPECT_EQ(frame.pixels[96 * 320 + 195], 201); // picture 1 from (195, 96)
    EXPECT_EQ(frame.pixels[96 * 320 + 194], 20);  // the room around it
    // Four ticks of the world use up BURST's pictures 1 to 4; DOT has a single picture and stays.
    for (int tick = 0; tick < 4; ++tick) g.w.step();
    EXPECT_EQ(g.w.flatObjects.size(), 1U);
    g.w.render(std::string("CAM1"), frame);
    // The same buffer is drawn again, and the room's own pixel is back where BURST had covered it.
    EXPECT_EQ(frame.pixels[96 * 320 + 195], 20);
}
