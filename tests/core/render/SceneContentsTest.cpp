/*
 * Checks what ends up in the draw list of one camera: which figures, items and fragments, in what
 * order, with which vertices, texture frames and sprite frames. Most tests start the small game
 * with one tube type, put tubes into the world's figure list and change them through the returned
 * pointers. They then read sceneContents for the list, posedFigure for one figure's vertices, or
 * render for the pixels. A figure's held pose and the script globals are read anew at each call,
 * so a test must set them before asking and undo them before the next case.
 */
#include "core/render/SceneContents.hpp"

#include <gtest/gtest.h>

#include "core/data/Framebuffer.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/WorldAssets.hpp"
#include "core/figures/Figure.hpp"
#include "core/render/Scene.hpp"
#include "core/items/Fragment.hpp"
#include "core/items/Item.hpp"
#include "tests/support/ItemFixtures.hpp"
#include "tests/support/PixelAt.hpp"
#include "tests/support/SceneFixtures.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// The small game with the figure type TUBE, and camera CAM1 (at (0, −500, 100), looking along +y) seeing a
// room whose far layer BACK is colour 20 and whose near layer LAMP has three frames of colours 10, 11 and 12
// in its top left corner. The level's own figures are taken away.
RunningGame tubeGame(bool withVM = true) {
    GameBuilder game = GameBuilder::smallGame();
    game.figures.push_back(tubeFigureType("TUBE"));
    CAMWriter room;
    room.palette = Bytes(768, 5);
    room.entrySize = 21;
    room.add({CAMWriter::solid(320, 200, 20)}, "BACK", 90000);
    // The last argument orders the layers: LAMP at 10 is in front of BACK at 90000. With no figure
    // in the corner, pixel (0, 0) therefore shows LAMP's current frame, and would be 20 if LAMP
    // were not drawn.
    room.add({CAMWriter::solid(8, 8, 10), CAMWriter::solid(8, 8, 11), CAMWriter::solid(8, 8, 12)}, "LAMP", 10);
    game.rooms["CAM1"] = room;
    RunningGame running = RunningGame::start(game, "TITLE", withVM);
    // Emptied after the start, so that the lists compared below hold only the figures a test adds
    // itself.
    running.world->figures = {};
    return running;
}

// Puts a tube in the world under its own name and returns the same object the world holds, so
// changes made through the pointer show in the next draw list.
std::shared_ptr<Figure> addTube(World& world, const std::string& name, Vec3 pos) {
    auto figure = std::make_shared<Figure>(name, "TUBE", world.resources->worldAssets("TUBE"), 512, 200);
    figure->pos = pos;
    // EXPECT and not ASSERT, because a fatal gtest assertion returns without a value and does not
    // compile in a function that returns one.
    EXPECT_TRUE(figure->setMotion("STAND", true, false, false, false));
    world.figures.setValue(figure, name);
    return figure;
}

// Gives the names in draw order. The list is empty both when the camera gives no scene and when
// its scene has no figures; a test that has to tell these apart must check sceneContents itself.
std::vector<std::string> drawnNames(World& world, const std::string& camera = "CAM1") {
    std::vector<std::string> names;
    if (const auto contents = sceneContents(world, camera))
        for (const DrawFigure& d : contents->figures) names.push_back(d.name);
    return names;
}

} // namespace

// Apart from SEEN, LISTED and BEHIND, each tube stands in plain view and has one thing that hides
// it. SEEN keeps viewCams as constructed and is drawn, while an empty list hides NOCAMS and "cam1"
// does not match CAM1, so the names in viewCams are compared with their case.
TEST(SceneContentsTest, FiguresTheCameraDoesNotShowAreLeftOut) {
    RunningGame g = tubeGame();
    World& w = *g.world;
    addTube(w, "SEEN", {0, 3000, 0});
    addTube(w, "NOPOS", {0, 3000, 0})->pos.reset();
    addTube(w, "NOFRAMES", {0, 3000, 0})->frames.reset();
    // Clears the frames of this figure only. LISTED is added later from the same type and must
    // still be drawn.
    addTube(w, "EMPTYFRAMES", {0, 3000, 0})->frames->clear();
    addTube(w, "EXPLODED", {0, 3000, 0})->exploded = true;
    addTube(w, "OTHERCAM", {0, 3000, 0})->viewCams = std::vector<std::string>{"CAM2"};
    addTube(w, "NOCAMS", {0, 3000, 0})->viewCams = std::vector<std::string>{};
    addTube(w, "LOWERCASE", {0, 3000, 0})->viewCams = std::vector<std::string>{"cam1"};
    addTube(w, "LISTED", {0, 3000, 0})->viewCams = std::vector<std::string>{"CAM2", "CAM1"};
    addTube(w, "BEHIND", {0, -3000, 0});
    EXPECT_EQ(drawnNames(w), (std::vector<std::string>{"SEEN", "LISTED"}));
}

// Figures, then items, then fragments, whatever order they came in.
TEST(SceneContentsTest, FiguresThenItemsThenFragments) {
    GameBuilder game = GameBuilder::smallGame();
    game.withHands();
    game.figures.push_back(tubeFigureType("TUBE"));
    RunningGame g = RunningGame::start(game);
    World& w = *g.world;
    w.figures = {};
    // The keys are copied first, because setting entries to nullopt may change the key list while
    // the loop walks it.
    for (const std::string& key : std::vector<std::string>(w.items.keys())) w.items.setValue(std::nullopt, key);
    // The three are added in the reverse of the expected order, so a list in order of creation
    // would fail.
    auto fragment = std::make_shared<Fragment>();
    fragment->rel = {{0, 0, 0}, {50, 0, 0}, {0, 0, 50}};
    fragment->pos = {0, 3000, 0};
    fragment->end = 1000000;
    w.fragments.push_back(fragment);
    // The draw list must show the name set here and not the "SWORD" passed to lyingItem.
    lyingItem(w, "SWORD", {0, 3000, 0})->name = "LYING";
    addTube(w, "TUBE1", {0, 3000, 0});
    EXPECT_EQ(drawnNames(w), (std::vector<std::string>{"TUBE1", "LYING", "SHRAPNEL"}));
}

TEST(SceneContentsTest, OneVertexAtDepth200DropsTheWholeFigure) {
    RunningGame g = tubeGame();
    World& w = *g.world;
    double nearest = 1e9; // the smallest y of the mesh
    for (const Vec3& v : w.resources->worldAssets("TUBE")->assets.mesh.verts) nearest = std::min(nearest, v[1]);
    // CAM1 stands at y = −500: a figure at y puts its nearest vertex at depth y + nearest + 500.
    auto figure = addTube(w, "NEAR", {0, 200 - 500 - nearest, 0});
    // The depth is measured on the posed vertices, since those decide whether the figure is drawn.
    // If nearest were −220, the figure would stand at y = −80 and its nearest vertex at −300,
    // which is 200 in front of the camera.
    const auto posed = posedFigure(w, *figure);
    ASSERT_TRUE(posed);
    double depth = 1e9;
    for (const Vec3& v : *posed) depth = std::min(depth, v[1] + 500);
    // Compared exactly, because 200 itself is the last depth that is refused; a small rounding
    // error would test the wrong side of the limit.
    ASSERT_EQ(depth, 200);
    EXPECT_TRUE(drawnNames(w).empty());
    // One unit further on, the nearest vertex is at depth 201 and the whole figure comes back.
    figure->pos = Vec3{0, 201 - 500 - nearest, 0};
    EXPECT_EQ(drawnNames(w), std::vector<std::string>{"NEAR"});
}

TEST(SceneContentsTest, DrawFigureSharesTheTypesMeshAndCarriesTextureFrames) {
    RunningGame g = tubeGame();
    World& w = *g.world;
    auto figure = addTube(w, "F", {0, 3000, 0});
    figure->anim["SKINANIM"] = TextureAnim{2, 1, 4, 0, 3};
    figure->anim["OTHER"] = TextureAnim{-1, 0, 15, 0, 3};
    const auto contents = sceneContents(w, "CAM1");
    ASSERT_TRUE(contents);
    ASSERT_EQ(contents->figures.size(), 1u);
    const DrawFigure& d = contents->figures[0];
    // Compares addresses: the list refers to the type's mesh and does not copy it.
    EXPECT_EQ(d.mesh.get(), &figure->assets->assets.mesh);
    EXPECT_EQ(d.mesh->polys.size(), 500u);
    EXPECT_EQ(d.world, *posedFigure(w, *figure));
    // Only the frame number of each animation is carried over, and −1 is passed on unchanged.
    EXPECT_EQ(d.anim, (TextureFrames{{"OTHER", -1}, {"SKINANIM", 2}}));
    EXPECT_EQ(contents->camera.name, "CAM1");
    EXPECT_EQ(contents->compositor->spriteNames(), (std::vector<std::string>{"BACK", "LAMP"}));

    // Its texture is drawn at that frame: texels 120 and up.
    Framebuffer fb;
    w.render(std::string("CAM1"), fb);
    EXPECT_TRUE(std::any_of(fb.pixels.begin(), fb.pixels.end(), [](std::uint8_t p) { return p >= 120 && p < 130; }));
    // A colour from 100 to 119 would mean that texels outside the chosen frame were drawn.
    EXPECT_FALSE(std::any_of(fb.pixels.begin(), fb.pixels.end(), [](std::uint8_t p) { return p >= 100 && p < 120; }));
}

TEST(SceneContentsTest, SpriteFramesComeFromIntegerScriptGlobals) {
    RunningGame g = tubeGame();
    World& w = *g.world;
    // Draws on a new framebuffer each time, so no pixel of an earlier frame can remain.
    auto frameOfLamp = [&] {
        Framebuffer fb;
        w.render(std::string("CAM1"), fb);
        return pixelAt(fb, 0, 0);
    };
    EXPECT_TRUE(sceneContents(w, "CAM1")->spriteFrames.empty());
    EXPECT_EQ(frameOfLamp(), 10);
    // The global's name is the sprite's name between "_" and "_FRAME". Frame 2 is the third
    // picture, hence colour 12 below.
    g.vm->setGlobal("_LAMP_FRAME", ScriptValue(std::int64_t{2}));
    EXPECT_EQ(sceneContents(w, "CAM1")->spriteFrames, (SpriteFrames{{"LAMP", 2}}));
    EXPECT_EQ(frameOfLamp(), 12);
    // The lower case name reaches the same global: the integer set above is gone afterwards. A
    // string does not count as a frame even if it reads as a number, so LAMP falls back to its
    // first picture.
    g.vm->setGlobal("_lamp_frame", ScriptValue(std::string("2")));
    EXPECT_TRUE(sceneContents(w, "CAM1")->spriteFrames.empty());
    EXPECT_EQ(frameOfLamp(), 10);
    g.vm->setGlobal("_lamp_frame", ScriptValue(std::vector<ScriptValue>{ScriptValue(std::int64_t{1})}));
    EXPECT_TRUE(sceneContents(w, "CAM1")->spriteFrames.empty());

    // Without a script machine there are no globals to read, and the scene still has to be built.
    RunningGame bare = tubeGame(false);
    EXPECT_TRUE(sceneContents(*bare.world, "CAM1")->spriteFrames.empty());
}

// A list kept from an earlier frame, with more figures, other textures and other frames, comes out as a new one.
TEST(SceneContentsTest, AKeptListGivesWhatANewOneGives) {
    RunningGame g = tubeGame();
    World& w = *g.world;
    auto a = addTube(w, "A", {0, 3000, 0});
    auto b = addTube(w, "B", {300, 3500, 0});
    auto c = addTube(w, "C", {-300, 4000, 0});
    a->anim["SKINANIM"] = TextureAnim{1, 0, 15, 0, 3};
    b->anim["SKINANIM"] = TextureAnim{2, 0, 15, 0, 3};
    g.vm->setGlobal("_LAMP_FRAME", ScriptValue(std::int64_t{1}));
    // Compares the kept list with one built from nothing in the same state of the world. A failed
    // ASSERT leaves only this lambda and not the test, so the figure count is asserted again
    // outside before an entry is indexed.
    const auto same = [&](const SceneContents& kept) {
        const auto fresh = sceneContents(w, "CAM1");
        ASSERT_TRUE(fresh);
        EXPECT_EQ(kept.compositor, fresh->compositor);
        EXPECT_EQ(kept.camera.name, fresh->camera.name);
        EXPECT_EQ(kept.spriteFrames, fresh->spriteFrames);
        ASSERT_EQ(kept.figures.size(), fresh->figures.size());
        for (std::size_t i = 0; i < kept.figures.size(); ++i) {
            EXPECT_EQ(kept.figures[i].name, fresh->figures[i].name);
            EXPECT_EQ(kept.figures[i].mesh, fresh->figures[i].mesh);
            EXPECT_EQ(kept.figures[i].world, fresh->figures[i].world) << kept.figures[i].name;
            EXPECT_EQ(kept.figures[i].anim, fresh->figures[i].anim) << kept.figures[i].name;
        }
    };
    SceneContents kept;
    ASSERT_TRUE(sceneContentsInto(w, "CAM1", kept));
    same(kept);
    ASSERT_EQ(kept.figures.size(), 3u);

    a->pos = Vec3{0, -3000, 0};                     // now behind the camera: its place goes to B
    b->anim["SKINANIM"].frame = 0;                  // same texture, another frame
    c->anim["OTHER"] = TextureAnim{2, 0, 15, 0, 3}; // a texture more
    c->heading = 45;
    // An integer gave LAMP frame 1 in the first round; as a string it must remove that entry from
    // the kept list.
    g.vm->setGlobal("_LAMP_FRAME", ScriptValue(std::string("1")));
    ASSERT_TRUE(sceneContentsInto(w, "CAM1", kept));
    same(kept);
    ASSERT_EQ(kept.figures.size(), 2u);
    // C now sits in the place that B had, and B's SKINANIM entry must not survive there.
    EXPECT_EQ(kept.figures[1].anim, (TextureFrames{{"OTHER", 2}}));

    // From one texture to none, so the entry left from the round before has to go.
    c->anim.clear();
    ASSERT_TRUE(sceneContentsInto(w, "CAM1", kept));
    same(kept);

    const auto before = kept.figures.size();
    // A failed call reports false and leaves the number of kept figures as it was.
    EXPECT_FALSE(sceneContentsInto(w, "NOSUCHCAMERA", kept));
    EXPECT_EQ(kept.figures.size(), before);
}

TEST(SceneContentsTest, CameraComesFromTheLevelOrTheLevelIndex) {
    RunningGame g = tubeGame();
    World& w = *g.world;
    const auto own = sceneContents(w, "CAM1");
    ASSERT_TRUE(own);
    EXPECT_EQ(own->camera.pos, (Vec3{0, -500, 100}));
    const auto other = sceneContents(w, "CAM3"); // a camera of level SECOND
    ASSERT_TRUE(other);
    EXPECT_EQ(other->camera.name, "CAM3");
    // The room is a good one, a copy of CAM1's, so only the missing camera can make the call fail.
    g.folder->write("ROOMS/NOCAMERA.CAM", GameBuilder::smallGame().rooms.at("CAM1").build());
    EXPECT_FALSE(sceneContents(w, "NOCAMERA")); // a room without a camera
    g.folder->write("ROOMS/CAM2.CAM", Bytes{1, 2, 3});
    EXPECT_FALSE(sceneContents(w, "CAM2")); // a camera without a usable room
}

TEST(SceneContentsTest, HeldPoseWinsOverTheRunningMotion) {
    RunningGame g = tubeGame();
    World& w = *g.world;
    auto figure = addTube(w, "F", {0, 3000, 0});
    const auto standing = posedFigure(w, *figure);
    ASSERT_TRUE(figure->setMotion("WAVE", true, false, false, false));
    figure->idx = 1;
    // Holds frame 0 of STAND with no fraction. Neither WAVE nor idx 1 may show through, so the
    // vertices equal those taken before the motion changed.
    figure->heldPose = HeldPose{"STAND", w.resources->worldAssets("TUBE")->assets.motion("STAND")->frames, 0, 0};
    EXPECT_EQ(posedFigure(w, *figure), standing);
}

// Without a held pose the figure is drawn as if its current pose were held, part way to the next frame too.
TEST(SceneContentsTest, CurrentPoseDrawsAsTheSamePoseHeld) {
    RunningGame g = tubeGame();
    World& w = *g.world;
    auto figure = addTube(w, "F", {100, 3000, 0});
    figure->heading = 30;
    for (const std::int64_t idx : {0, 1, 3, 9})
        for (const std::int64_t phase : {0, 300, 700}) {
            // STAND has frames 0 to 3, so 9 lies past its end. A held pose with index 9 would draw
            // nothing, so currentPose has to bring it back to the last frame for both sides to
            // agree.
            figure->idx = idx;
            figure->phase = phase;
            const auto current = posedFigure(w, *figure);
            figure->heldPose = figure->currentPose();
            ASSERT_TRUE(figure->heldPose);
            EXPECT_EQ(posedFigure(w, *figure), current) << idx << " " << phase;
            // A held pose wins over the running one; left in place, it would be what the next
            // round reads as the current pose.
            figure->heldPose.reset();
        }
}

TEST(SceneContentsTest, RootMovesPartWayToTheNextFrame) {
    RunningGame g = tubeGame();
    World& w = *g.world;
    auto figure = addTube(w, "F", {100, 3000, 0});
    // A copy, so the changed root positions stay out of the type's own frames.
    std::vector<MotionFrame> frames = w.resources->worldAssets("TUBE")->assets.motion("STAND")->frames;
    frames[1].pos[0] = 10;
    frames[2].pos[0] = 13;
    struct Case {
        double heading;
        std::int64_t idx;
        double fraction;
        Vec3 move; // from the pose at the same frame without a fraction
    };
    // At fraction 0.9 the root's x is 10 + 0.9 × 3 = 12.7, cut to 12, which is 2 more than frame
    // 1. At heading 180 the step of 1 from the first case points along −x.
    const Case cases[] = {
        {0, 1, 0.5, {1, 0, 0}},   // 11.5 cut to 11, less 10
        {0, 1, 0.9, {2, 0, 0}},
        {0, 1, 0, {0, 0, 0}},
        {0, 3, 0.5, {0, 0, 0}},   // the last frame has no next
        {180, 1, 0.5, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        figure->heading = c.heading;
        // The same frame is posed without and with the fraction. Every vertex must shift by the
        // same amount, so the fraction moves the figure here without changing its shape.
        figure->heldPose = HeldPose{"STAND", frames, c.idx, 0};
        const auto still = posedFigure(w, *figure);
        figure->heldPose->fraction = c.fraction;
        const auto moving = posedFigure(w, *figure);
        ASSERT_TRUE(still && moving);
        ASSERT_EQ(still->size(), moving->size());
        for (std::size_t i = 0; i < still->size(); ++i)
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR((*moving)[i][k] - (*still)[i][k], c.move[k], 1e-9) << c.heading << " " << c.fraction;
    }
}

TEST(SceneContentsTest, FigureIsTurnedByItsNegatedHeading) {
    RunningGame g = tubeGame();
    World& w = *g.world;
    auto figure = addTube(w, "F", {100, 3000, 0});
    const Vec3 model = w.resources->worldAssets("TUBE")->assets.mesh.verts[0]; // (220, 0, 0)
    ASSERT_EQ(model, (Vec3{220, 0, 0}));
    figure->heading = 90;
    const auto posed = posedFigure(w, *figure);
    ASSERT_TRUE(posed);
    // Turning (220, 0) by −90 degrees gives (0, −220), so the vertex lies at (100, 2780). The
    // tolerance covers the rounding of the cosine; the comparison with Scene::place is exact.
    EXPECT_NEAR((*posed)[0][0], 100, 1e-9);
    EXPECT_NEAR((*posed)[0][1], 3000 - 220, 1e-9);
    EXPECT_EQ(*posed, Scene::place(w.resources->worldAssets("TUBE")->assets.mesh.verts, {100, 3000, 0}, -90));
}

TEST(SceneContentsTest, PoseOutsideItsFramesDrawsNothing) {
    RunningGame g = tubeGame();
    World& w = *g.world;
    auto figure = addTube(w, "F", {0, 3000, 0});
    const std::vector<MotionFrame> frames = w.resources->worldAssets("TUBE")->assets.motion("STAND")->frames;
    // Frames of a motion the type does not have are posed directly; those of its own through the pose cache.
    for (const char* motion : {"STAND", "GONE"})
        for (std::int64_t idx : {std::int64_t{4}, std::int64_t{-1}, std::int64_t{1} << 40}) {
            // Index 4 is the first past the end. 1 << 40 has only zeros in its low 32 bits, so an
            // index cut to 32 bits before the range check would wrongly pass as frame 0.
            figure->heldPose = HeldPose{motion, frames, idx, 0.5};
            EXPECT_FALSE(posedFigure(w, *figure)) << motion << " " << idx;
            EXPECT_TRUE(drawnNames(w).empty()) << motion << " " << idx;
        }
    // The last frame is still drawn with a fraction although no frame follows it, and the frames
    // held here are enough even though the type has no motion GONE.
    figure->heldPose = HeldPose{"GONE", frames, 3, 0.5};
    EXPECT_EQ(drawnNames(w), std::vector<std::string>{"F"});
    figure->heldPose.reset();
    figure->idx = 9; // a restored figure on a frame its motion lacks is shown on the last one
    EXPECT_EQ(drawnNames(w), std::vector<std::string>{"F"});
}

TEST(SceneContentsTest, ViewportIsTheCamerasSceneOnANewPicture) {
    RunningGame g = tubeGame();
    World& w = *g.world;
    addTube(w, "F", {0, 3000, 0});
    // renderViewport takes the camera's name in either case, unlike the viewCams of a figure, and
    // gives nothing for an unknown one.
    const auto viewport = w.renderViewport("cam1");
    ASSERT_TRUE(viewport);
    Framebuffer expected;
    w.render(std::string("CAM1"), expected);
    EXPECT_EQ(viewport->pixels, expected.pixels);
    EXPECT_EQ(viewport->palette, expected.palette);
    EXPECT_FALSE(w.renderViewport("NOWHERE"));
}
