/*
 * Checks how a level's figures are loaded, placed and picked for drawing. The constructor fetches
 * each figure's type through a cache owned by the caller, which several stages can share, and
 * keeps the figures that have a STAND motion with frames. For a camera and a tick, figures() then
 * poses those placed figures and returns the ones far enough ahead. The temporary folder has to
 * exist while a type is first loaded; later stages can take it from the cache.
 */
#include "core/render/Stage.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "core/data/FormatError.hpp"
#include "tests/support/SceneFixtures.hpp"
#include "demo/TempGameFolder.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// A folder with the figure types TUBE (STAND raises its root 0, 1, 2, 3 over four frames) and STILLS (no
// motions) and EMPTY (a STAND without frames).
std::unique_ptr<TempGameFolder> stageFolder() {
    auto folder = std::make_unique<TempGameFolder>(false);
    tubeFigureType("TUBE").writeInto(*folder);
    FigureWriter stills = tubeFigureType("STILLS", 1, 3);
    // One motion file that holds no motions, so the type loads but offers no STAND.
    stills.motionFiles = {{"STILLS.MTN", {}}};
    stills.writeInto(*folder);
    FigureWriter empty = tubeFigureType("EMPTY", 1, 3);
    empty.motionFiles[0].second.resize(1);
    // STAND is still found by name here, but has no frame to show.
    empty.motionFiles[0].second[0].motion.frames.clear();
    empty.motionFiles[0].second[0].limbCount = 1;
    empty.writeInto(*folder);
    return folder;
}

Camera frontCamera() { // at (0, −500, 100) looking along +y
    Camera c;
    c.name = "FRONT";
    c.pos = {0, -500, 100};
    // The middle row is the viewing direction, so a point's depth is y + 500.
    c.rows = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    return c;
}

Level levelOf(std::vector<LevelFigure> figures) {
    Level level;
    level.name = "STAGED";
    level.figures = std::move(figures);
    return level;
}

} // namespace

TEST(StageTest, LevelWithoutFiguresIsEmpty) {
    const auto folder = stageFolder();
    Stage::Cache cache;
    const Stage stage(levelOf({}), folder->folder(), cache);
    EXPECT_TRUE(stage.placed.empty());
    EXPECT_TRUE(stage.instances().empty());
    EXPECT_TRUE(stage.figures(frontCamera(), 0).empty());
    // Nothing is loaded ahead of need: the cache holds only types that a figure has asked for.
    EXPECT_TRUE(cache.empty());
}

TEST(StageTest, EachTypeLoadsOnceThroughTheSharedCache) {
    const auto folder = stageFolder();
    Stage::Cache cache;
    const Stage stage(levelOf({{"A", "TUBE", {0, 3000, 0}}, {"S", "STILLS", {0, 3000, 0}}, {"E", "EMPTY", {0, 3000, 0}},
                               {"B", "TUBE", {900, 3000, 0}}}),
                      folder->folder(), cache);
    EXPECT_EQ(stage.instances(), (std::vector<std::string>{"A", "B"})); // no motion, no frames: left out
    // Equal pointers show that both figures share one loaded type instead of holding a copy each.
    EXPECT_EQ(stage.placed[0].assets, stage.placed[1].assets);
    EXPECT_EQ(stage.placed[0].assets, cache.at("TUBE"));
    EXPECT_EQ(stage.placed[0].motion.name, "STAND");
    EXPECT_EQ(stage.placed[1].position, (Vec3{900, 3000, 0}));
    // STILLS and EMPTY are cached as well, although their figures were left out: loading comes
    // before the check for frames.
    EXPECT_EQ(cache.size(), 3u);

    // A type in the cache is taken from it, even with its files gone.
    std::filesystem::remove(folder->path() / "BODY" / "TUBE.BED");
    const Stage again(levelOf({{"C", "TUBE", {0, 3000, 0}}}), folder->folder(), cache);
    EXPECT_EQ(again.placed.at(0).assets, cache.at("TUBE"));
}

TEST(StageTest, FirstFailingTypeFailsTheWholeStage) {
    const auto folder = stageFolder();
    Stage::Cache cache;
    // TUBE comes first and stays cached after the throw, while the failed type leaves no entry
    // behind that a later stage could mistake for a loaded one.
    EXPECT_THROW(Stage(levelOf({{"A", "TUBE", {0, 3000, 0}}, {"M", "MISSING", {0, 0, 0}}}), folder->folder(), cache),
                 FormatError);
    EXPECT_EQ(cache.count("MISSING"), 0u);
    EXPECT_EQ(cache.count("TUBE"), 1u);
}

TEST(StageTest, FiguresRunTheirMotionAtOneFramePerTwoTicks) {
    const auto folder = stageFolder();
    Stage::Cache cache;
    const Stage stage(levelOf({{"A", "TUBE", {0, 3000, 50}}}), folder->folder(), cache);
    // The frame is tick / 2 modulo the four frames: tick 7 gives 3, and tick 8 gives 4, which
    // wraps to 0. Negative ticks hold at frame 0 down to the smallest value, rather than wrapping
    // backwards.
    const std::pair<std::int64_t, double> cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {7, 3}, {8, 0}, {9, 0},
                                                     {-1, 0}, {-3, 0}, {std::numeric_limits<std::int64_t>::min(), 0}};
    for (const auto& [tick, rise] : cases) {
        const auto drawn = stage.figures(frontCamera(), tick);
        ASSERT_EQ(drawn.size(), 1u) << tick;
        EXPECT_EQ(drawn[0].name, "A");
        // The drawn figure points at the mesh in the shared assets, so drawing does not copy it.
        EXPECT_EQ(drawn[0].mesh.get(), &stage.placed[0].assets->mesh);
        EXPECT_TRUE(drawn[0].anim.empty());
        // The first vertex lies 220 to the side of the centre. Only its height changes, by the
        // root's rise in the current frame.
        EXPECT_EQ(drawn[0].world[0], (Vec3{220, 3000, 50 + rise})) << tick;
    }
}

TEST(StageTest, FiguresTooNearOrBehindAreLeftOut) {
    const auto folder = stageFolder();
    Stage::Cache cache;
    // The tube's nearest vertex lies 220 in front of its centre, a little less off the axis.
    const Stage stage(levelOf({{"BEHIND", "TUBE", {0, -3000, 0}}, {"NEAR", "TUBE", {0, -80, 0}},
                               {"FAR", "TUBE", {0, 3000, 0}}}),
                      folder->folder(), cache);
    std::vector<std::string> names;
    for (const DrawFigure& d : stage.figures(frontCamera(), 0)) names.push_back(d.name);
    EXPECT_EQ(names, std::vector<std::string>{"FAR"});
}
