/*
 * Checks the script commands that animate and patch textures on figures and items. ANIMATE writes
 * an entry with frame, mode, period, next step and frame count into the target's anim map;
 * stepTextureAnims later advances the entries that are due. Time is counted in half-ticks, so a
 * test sets the tick first and then steps. APPLY works on a separate table of decals and reports
 * bad input as warnings, whereas ANIMATE ignores it silently.
 */
#include "core/render/TextureAnimation.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "core/figures/Figure.hpp"
#include "core/items/Item.hpp"
#include "core/render/TextureStatements.hpp"
#include "core/script/ScriptProcess.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/WorldAssets.hpp"
#include "tests/support/SceneFixtures.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// The small game with figure F of type TUBE, whose mesh has the still texture STILL and the animated textures
// SKINANIM (3 frames) and ONEFRAME (1 frame), and an item LAMP whose mesh animates GLOW (2 frames).
RunningGame animGame() {
    GameBuilder game = GameBuilder::smallGame();
    FigureWriter tube = tubeFigureType("TUBE");
    // The last value marks a texture as animated; STILL has it off, so ANIMATE must pass it over.
    // Each frame is 2 by 2 pixels, hence four bytes.
    tube.mesh.textures.push_back({"ONEFRAME", 2, 2, {Bytes(4, 7)}, true});
    tube.mesh.textures.push_back({"STILL", 2, 2, {Bytes(4, 9)}, false});
    game.figures.push_back(tube);
    RunningGame running = RunningGame::start(game);
    EORWriter lamp;
    lamp.verts = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
    lamp.tris = {{0, 1, {0, 1, 2}}};
    lamp.textures = {{"GLOW", 2, 2, {Bytes(4, 1), Bytes(4, 2)}, true}};
    // The mesh file has to be there before a test animates the lamp, since its texture and frame
    // count come from it.
    running.folder->write("ITEMS/LAMP.IFF", lamp.build());
    // Clears the figures of the small game, so that F is the only one stepped and the only one
    // drawing random numbers.
    running.world->figures = {};
    auto figure = std::make_shared<Figure>("F", "TUBE", running.resources->worldAssets("TUBE"), 512, 200);
    running.world->figures.setValue(figure, "F");
    running.world->addItem(std::make_shared<Item>("LAMP", "LAMP", std::nullopt));
    return running;
}

// F must exist: the result of find is dereferenced unchecked.
Figure& figureF(RunningGame& g) { return **g.world->figures.find("F"); }

void animateF(RunningGame& g, std::vector<ScriptValue> args) {
    auto process = std::make_shared<ScriptProcess>();
    // CURFIG as first argument stands for the figure named here. Calls without a process name
    // their target directly.
    process->curFig = std::string("F");
    args.insert(args.begin(), ScriptValue("CURFIG"));
    animate(*g.world, process, args);
}

// The frame after each tick from 1 to `ticks`.
std::vector<std::int64_t> framesOver(RunningGame& g, const std::string& texture, int ticks) {
    std::vector<std::int64_t> frames;
    for (int t = 1; t <= ticks; ++t) {
        // The tick must be set before stepping, because the step reads the clock from it.
        g.vm->tick = t;
        stepTextureAnims(*g.world);
        frames.push_back(figureF(g).anim.at(texture).frame);
    }
    return frames;
}

} // namespace

TEST(TextureAnimationTest, StepsByModeAndPeriod) {
    struct Case {
        const char* what;
        std::optional<std::int64_t> startFrame; // an entry that exists before ANIMATE
        std::vector<ScriptValue> words;
        const char* texture;
        std::vector<std::int64_t> frames; // after ticks 1, 2, ...
        // The mode is a sum of bits: INCREMENT 1, DECREMENT 2, YOYO 4, TO_LIMIT 8 and RESET 16. A
        // yoyo going forward is 5 and turns to 6 at the last frame; ONCE drops to 0 after its
        // step, and FREEZE sets 0 at once.
        std::int64_t modeAfter;
    };
    // With period 4 the first step is due at half-tick 4, which is tick 2, so the frame changes on
    // each second tick. Period 2 steps on each tick. RESET with INCREMENT runs past the three
    // frames, from 2 to 3, 4 and 5, without wrapping.
    const std::vector<Case> cases = {
        {"every 4 half-ticks", {}, {"INCREMENT", 4}, "SKINANIM", {0, 1, 1, 2, 2, 0, 0, 1}, 1},
        {"decrement loops", {}, {"decrement", 2}, "SKINANIM", {2, 1, 0, 2}, 2},
        {"yoyo", {}, {"YOYO", "INCREMENT", 2}, "SKINANIM", {1, 2, 1, 0, 1, 2, 1}, 6}, // backward again at the end
        {"yoyo on one frame", {}, {"YOYO", "INCREMENT", 2}, "ONEFRAME", {0, 0, 0}, 5},
        {"to limit", 2, {"TO_LIMIT", "DECREMENT", 2}, "SKINANIM", {1, 0, 0, 0}, 10},
        {"once", {}, {"ONCE", "INCREMENT", 2}, "SKINANIM", {1, 1, 1}, 0},
        {"reset alone", 2, {"RESET", 2}, "SKINANIM", {0, 0, 0}, 16},
        {"reset with a step keeps the frame, unlimited", 2, {"RESET", "INCREMENT", 2}, "SKINANIM", {3, 4, 5}, 17},
        {"freeze", 1, {"FREEZE", 2}, "SKINANIM", {1, 1}, 0},
        {"unknown words add nothing", {}, {"SIDEWAYS", "INCREMENT", 2, 9}, "SKINANIM", {1, 2, 0}, 1},
    };
    for (const Case& c : cases) {
        RunningGame g = animGame();
        // Stands for an animation begun earlier. ANIMATE keeps its frame, so the steps start from
        // there instead of from 0.
        if (c.startFrame) figureF(g).anim[c.texture] = TextureAnim{*c.startFrame, 0, 0, 0, 3};
        std::vector<ScriptValue> args{ScriptValue(c.texture)};
        args.insert(args.end(), c.words.begin(), c.words.end());
        animateF(g, args);
        EXPECT_EQ(framesOver(g, c.texture, static_cast<int>(c.frames.size())), c.frames) << c.what;
        EXPECT_EQ(figureF(g).anim.at(c.texture).mode, c.modeAfter) << c.what;
    }
}

TEST(TextureAnimationTest, AnimateSetsTheEntry) {
    RunningGame g = animGame();
    g.vm->tick = 10;
    animateF(g, {"SKINANIM", "INCREMENT", 0});
    // Tick 10 is half-tick 20. A period of 0 is replaced by 15, so the next step is due at 35.
    EXPECT_EQ(figureF(g).anim.at("SKINANIM"), (TextureAnim{0, 1, 15, 35, 3}));
    animateF(g, {"SKINANIM", "INCREMENT", -5, 3});
    // Only the first number counts as the period: -5 falls back to 15, and the 3 after it is not
    // used instead.
    EXPECT_EQ(figureF(g).anim.at("SKINANIM").period, 15);
    animateF(g, {"SKINANIM", ScriptValue(ScriptValue::List{4}), 6, "YOYO"});
    // The list is not taken for the period, so 6 is, and the next step is at 20 + 6 = 26. YOYO
    // still counts after the number.
    EXPECT_EQ(figureF(g).anim.at("SKINANIM"), (TextureAnim{0, 4, 6, 26, 3}));
    // An existing entry keeps its frame and frame count.
    figureF(g).anim["SKINANIM"] = TextureAnim{2, 0, 0, 0, 7};
    animateF(g, {"skinanimated", "INCREMENT"}); // cut to its first 8 characters
    EXPECT_EQ(figureF(g).anim.at("SKINANIM"), (TextureAnim{2, 1, 15, 35, 7}));

    // The clock stands still while the show is frozen.
    g.world->show.frozenSince = 8;
    g.world->show.frozenTicks = 3;
    g.vm->tick = 40;
    animateF(g, {"ONEFRAME", "INCREMENT", 2});
    // While frozen, the clock stays at the tick where the freeze began, less the ticks frozen
    // before: (8 - 3) * 2 = 10, whatever the tick of 40 says.
    EXPECT_EQ(textureClock(*g.world), 10);
    EXPECT_EQ(figureF(g).anim.at("ONEFRAME").next, 12);
}

TEST(TextureAnimationTest, AnimateWithoutATextureToAnimateDoesNothing) {
    RunningGame g = animGame();
    // In turn: no texture, a number in place of a name, a still texture, an unknown name, and a
    // name one letter short, which shows that a prefix does not match.
    for (const std::vector<ScriptValue>& args : std::vector<std::vector<ScriptValue>>{
             {}, {5, "INCREMENT"}, {"STILL", "INCREMENT"}, {"NOSE", "INCREMENT"}, {"SKINANI", "INCREMENT"}})
        animateF(g, args);
    animate(*g.world, nullptr, {"F"});
    animate(*g.world, nullptr, {"NOBODY", "SKINANIM", "INCREMENT"});
    animate(*g.world, nullptr, {"SWORD", "GLOW", "INCREMENT"}); // an item type without a mesh file
    EXPECT_TRUE(figureF(g).anim.empty());
    EXPECT_TRUE(g.world->warnings.empty());
}

TEST(TextureAnimationTest, ItemsAnimateThroughTheirTypesMesh) {
    RunningGame g = animGame();
    animate(*g.world, nullptr, {"LAMP", "glow", "INCREMENT", 2});
    const auto item = g.world->firstItem("LAMP");
    ASSERT_TRUE(item);
    // The frame count of 2 comes from the lamp's mesh, and the name is matched regardless of case.
    EXPECT_EQ(item->anim.at("GLOW"), (TextureAnim{0, 1, 2, 2, 2}));
    g.vm->tick = 1;
    stepTextureAnims(*g.world);
    EXPECT_EQ(item->anim.at("GLOW").frame, 1);
}

TEST(TextureAnimationTest, RandomDrawsFiguresThenItemsInOrder) {
    RunningGame g = animGame();
    auto second = std::make_shared<Figure>("G", "TUBE", g.resources->worldAssets("TUBE"), 512, 200);
    g.world->figures.setValue(second, "G");
    // The commands run in the opposite order to the expected draws, so the draws cannot simply
    // follow the order in which animations were started.
    animate(*g.world, nullptr, {"LAMP", "GLOW", "RANDOM", 2});
    animate(*g.world, nullptr, {"G", "SKINANIM", "RANDOM", 2});
    animateF(g, {"SKINANIM", "RANDOM", 2});
    animateF(g, {"ONEFRAME", "RANDOM", 2});
    // A copy of the generator, taken once the commands have run, predicts the draws without
    // advancing the world's own.
    PyRandom expected = g.world->rng;
    for (int t = 1; t <= 5; ++t) {
        // The order is F before G and figures before items; within F, ONEFRAME comes before
        // SKINANIM. The one-frame texture draws too, though it can only get 0, and leaving that
        // draw out could shift the later ones.
        const std::int64_t f1 = expected.randbelow(1), f3 = expected.randbelow(3);
        const std::int64_t g3 = expected.randbelow(3), lamp = expected.randbelow(2);
        g.vm->tick = t;
        stepTextureAnims(*g.world);
        EXPECT_EQ(figureF(g).anim.at("ONEFRAME").frame, f1);
        EXPECT_EQ(figureF(g).anim.at("SKINANIM").frame, f3);
        EXPECT_EQ(second->anim.at("SKINANIM").frame, g3);
        EXPECT_EQ(g.world->firstItem("LAMP")->anim.at("GLOW").frame, lamp);
    }
}

TEST(TextureAnimationTest, PeriodNearTheLimitSaturates) {
    RunningGame g = animGame();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    g.vm->tick = 10;
    animateF(g, {"SKINANIM", "INCREMENT", kMax});
    // 20 plus the largest value would overflow, so the sum stops at the largest value.
    EXPECT_EQ(figureF(g).anim.at("SKINANIM").next, kMax);
    // The largest value is odd, so halving and doubling it loses one.
    g.vm->tick = kMax / 2;
    stepTextureAnims(*g.world); // now2 is one below the next step
    EXPECT_EQ(figureF(g).anim.at("SKINANIM").frame, 0);
    g.vm->tick = kMax;
    stepTextureAnims(*g.world); // a clock past the limit holds at it
    EXPECT_EQ(figureF(g).anim.at("SKINANIM").frame, 1);
    // The next step is held at the limit again, so it does not wrap to a negative time that would
    // look long past.
    EXPECT_EQ(figureF(g).anim.at("SKINANIM").next, kMax);
    EXPECT_EQ(saturatingAdd(std::numeric_limits<std::int64_t>::min(), -1), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(saturatingAdd(5, -7), -2);
}

TEST(TextureAnimationTest, ApplyKeepsTheDecalTable) {
    RunningGame g = animGame();
    const std::shared_ptr<Figure> f = *g.world->figures.find("F");
    auto apply = [&](std::vector<ScriptValue> args) {
        args.insert(args.begin(), ScriptValue("CURFIG"));
        applyTexture(*g.world, f, args);
    };
    apply({"BLINK", "EYES"});
    apply({"BLINK", "EYES"});
    apply({});
    apply({"DRAW", "NOSE"});
    // BLINK was applied twice but is reported once. A missing mode is reported with an empty name.
    EXPECT_EQ(g.world->warnings, (std::vector<std::string>{"APPLY BLINK: unknown mode", "APPLY : unknown mode",
                                                           "APPLY F NOSE: no such texture"}));
    EXPECT_TRUE(f->decals.empty());

    apply({"clear", "all"});
    const Decal cleared{"CLEAR", std::nullopt, std::nullopt};
    // ALL covers the mesh's textures whether animated or still.
    EXPECT_EQ(f->decals, (std::map<std::string, Decal>{{"SKINANIM", cleared}, {"ONEFRAME", cleared}, {"STILL", cleared}}));
    apply({"DRAW", "skinanim"});
    apply({"RESTORE", "STILL"});
    // DRAW without a patch removes the entry just as RESTORE does, so only ONEFRAME stays cleared.
    EXPECT_EQ(f->decals, (std::map<std::string, Decal>{{"ONEFRAME", cleared}}));
    apply({"DRAW", "STILL", "PATCH", 4, 9});
    apply({"drawonly", "SKINANIM", "patch", "scar"});
    // A number after PATCH is stored as the patch number, with a name that matches the first three
    // letters of the type TUBE; the 9 does not appear in the entry. A word after PATCH becomes the
    // name itself, with number 0.
    EXPECT_EQ(f->decals.at("STILL"), (Decal{"DRAW", 4, "TUB"}));
    EXPECT_EQ(f->decals.at("SKINANIM"), (Decal{"DRAWONLY", 0, "SCAR"}));
    apply({"RESTORE", "ALL"});
    EXPECT_TRUE(f->decals.empty());
    applyTexture(*g.world, nullptr, {"CURFIG", "CLEAR", "ALL"});
    // A null figure is passed over without a fourth warning.
    EXPECT_EQ(g.world->warnings.size(), 3u);
}
