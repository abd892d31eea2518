/*
 * Checks when a figure's AI script block is started as a process and how switching the AI off and
 * on affects that process and the figure's motion. The fixture loads the TITLE scripts so that
 * stepAI can find GUARD_AI, then a test changes the figure or its energy record and calls stepAI
 * or switchAI by hand. The two share the hold counter: AI OFF raises it, AI ON lowers it, and
 * stepAI starts nothing while it is set. A running process is suspended by a hold, not dropped, so
 * the same process goes on once the last hold is gone.
 */
#include "core/figures/FigureAI.hpp"

#include <gtest/gtest.h>

#include "core/script/ScriptProcess.hpp"
#include "tests/core/figures/MotionGame.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// GUARD1 of the small game (AI "GUARD", energy 40, placed) with the TITLE scripts loaded.
struct AIGame : MotionGame {
    std::shared_ptr<Figure> guard1;

    // Passing false keeps the interpreter but leaves it without the level's blocks, which is a
    // different case from a game that has no interpreter.
    explicit AIGame(bool scripts = true) {
        if (scripts) game.vm->loadLevel("TITLE", game.resources->library());
        guard1 = world.makeFigure(std::string("GUARD1"));
    }
    // Writes the energy as the first value of the object record, the place where the world reads
    // it. The record is copied, changed and stored back, and it must already hold a value, since
    // index 0 is assigned without growing it.
    void setEnergy(const std::string& key, ScriptValue value) {
        auto record = game.vm->objectRecord(key);
        record[0] = std::move(value);
        game.vm->objects[key] = record;
    }
};

} // namespace

TEST(FigureAITest, StartsTheAIBlockAndAgainAfterItEnds) {
    AIGame g;
    ASSERT_NE(g.guard1, nullptr);
    stepAI(g.world, *g.guard1);
    // Keeping this pointer holds the ended process in memory, so its successor cannot get the same
    // address and the later inequality check means something.
    const auto first = g.guard1->aiProc;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->block->name, "GUARD_AI");
    EXPECT_EQ(first->curFig, "GUARD1");
    EXPECT_EQ(first->curItem, std::nullopt);
    EXPECT_EQ(first->owner, "level");
    stepAI(g.world, *g.guard1);
    EXPECT_EQ(g.guard1->aiProc, first); // still running

    // Ends the process from outside, as if its block had run out. The next step must see that it
    // is done and replace it.
    g.game.vm->finish(first);
    stepAI(g.world, *g.guard1);
    ASSERT_NE(g.guard1->aiProc, nullptr);
    EXPECT_NE(g.guard1->aiProc, first);
    EXPECT_FALSE(g.guard1->aiProc->done);
}

TEST(FigureAITest, NoProcessWhileHeldHiddenUnplacedDeadOrWithoutABlock) {
    // One condition is broken per row. Energy given as text keeps stepAI from starting a process,
    // although AI ON treats such a figure as alive.
    const struct {
        const char* what;
        void (*prepare)(AIGame&);
    } cases[] = {
        {"held", [](AIGame& g) { g.guard1->hold = 1; }},
        {"hidden", [](AIGame& g) { g.guard1->hidden = true; }},
        {"unplaced", [](AIGame& g) { g.guard1->pos.reset(); }},
        {"dead", [](AIGame& g) { g.setEnergy("GUARD1", ScriptValue(0)); }},
        {"energy not a number", [](AIGame& g) { g.setEnergy("GUARD1", ScriptValue("40")); }},
        {"no AI name", [](AIGame& g) { g.guard1->aiType.reset(); }},
        {"empty AI name", [](AIGame& g) { g.guard1->aiType = ""; }},
        {"no such block", [](AIGame& g) { g.guard1->aiType = "GHOST"; }},
    };
    for (const auto& c : cases) {
        // A new game for each row keeps one row's change from hiding the result of the next.
        AIGame g;
        c.prepare(g);
        stepAI(g.world, *g.guard1);
        EXPECT_EQ(g.guard1->aiProc, nullptr) << c.what;
        // A figure that cannot run its AI is an ordinary state, so even a missing block must pass
        // without a warning.
        EXPECT_TRUE(g.game.vm->warnings.empty()) << c.what;
        EXPECT_TRUE(g.world.warnings.empty()) << c.what;
    }

    AIGame unloaded(false); // the level's scripts are not loaded: no GUARD_AI
    stepAI(unloaded.world, *unloaded.guard1);
    EXPECT_EQ(unloaded.guard1->aiProc, nullptr);
    EXPECT_TRUE(unloaded.game.vm->warnings.empty());

    AIGame held;
    held.guard1->hold = 1;
    stepAI(held.world, *held.guard1);
    EXPECT_EQ(held.guard1->aiProc, nullptr);
    held.guard1->hold = 0;
    // Clearing the hold is enough: the refused step left nothing behind that blocks a later start.
    stepAI(held.world, *held.guard1);
    EXPECT_NE(held.guard1->aiProc, nullptr);
}

TEST(FigureAITest, NoProcessWithoutAnInterpreter) {
    auto game = RunningGame::start(GameBuilder::smallGame(), "TITLE", false);
    const auto guard1 = game.world->makeFigure(std::string("GUARD1"));
    ASSERT_NE(guard1, nullptr);
    stepAI(*game.world, *guard1);
    EXPECT_EQ(guard1->aiProc, nullptr);
}

TEST(FigureAITest, AIOffNestsStopsOnlyAtTheFirstHoldAndSuspendsTheProcess) {
    AIGame g;
    Figure& f = *g.guard1;
    stepAI(g.world, f);
    const auto proc = f.aiProc;
    ASSERT_TRUE(f.setMotion("WALK", true, false, false, false));
    // Stands for the script that calls AI OFF. It is not the figure's own process, so it is not
    // asked to yield.
    const auto other = std::make_shared<ScriptProcess>();

    switchAI(g.world, f, false, true, other);
    EXPECT_EQ(f.hold, 1);
    EXPECT_TRUE(proc->suspended);
    EXPECT_TRUE(f.stopped);
    EXPECT_TRUE(f.idleRequest);
    EXPECT_FALSE(other->yieldNow);
    const auto stoppedAt = f.motId;

    ASSERT_TRUE(f.setMotion("WALK", true, false, false, false));
    switchAI(g.world, f, false, true, other);
    EXPECT_EQ(f.hold, 2);
    // Each start and each stop raises motId by one. The new WALK accounts for the single step
    // here, so a second stop would have given stoppedAt + 2.
    EXPECT_EQ(f.motId, stoppedAt + 1); // no second stop
    EXPECT_FALSE(f.stopped);

    switchAI(g.world, f, true, true, other);
    EXPECT_EQ(f.hold, 1);
    EXPECT_TRUE(proc->suspended); // the outer hold keeps the AI off
    // A suspended process still counts as the figure's process, so stepping must not start another
    // beside it.
    stepAI(g.world, f);
    EXPECT_EQ(f.aiProc, proc);

    switchAI(g.world, f, true, true, other);
    EXPECT_EQ(f.hold, 0);
    EXPECT_FALSE(proc->suspended);
    switchAI(g.world, f, true, true, other); // never below 0
    EXPECT_EQ(f.hold, 0);
    EXPECT_TRUE(g.world.warnings.empty());
}

TEST(FigureAITest, AIOffWithoutStoppingAndFromTheFiguresOwnScript) {
    AIGame g;
    Figure& f = *g.guard1;
    stepAI(g.world, f);
    ASSERT_TRUE(f.setMotion("WALK", true, false, false, false));
    const auto walking = f.motId;
    switchAI(g.world, f, false, false, f.aiProc); // NO_STOP_MOTION, run by its own AI
    EXPECT_EQ(f.motId, walking);
    EXPECT_EQ(f.motion, "WALK");
    // The caller is the figure's own AI process here, so besides being suspended it has to give up
    // its turn at once.
    EXPECT_TRUE(f.aiProc->yieldNow);
    EXPECT_TRUE(f.aiProc->suspended);

    // A dying figure is not stopped.
    switchAI(g.world, f, true, true, nullptr);
    ASSERT_TRUE(f.setMotion("DIE", false, false, false, false));
    // The AI ON before DIE brought hold back to 0, so this is a first hold, which would stop any
    // motion other than a dying one.
    switchAI(g.world, f, false, true, nullptr);
    EXPECT_EQ(f.motion, "DIE");
    EXPECT_FALSE(f.stopped);
}

TEST(FigureAITest, AIOnForADeadFigureWarnsOnceAndKeepsTheHold) {
    AIGame g;
    Figure& f = *g.guard1;
    f.hold = 1;
    g.setEnergy("GUARD1", ScriptValue(0));
    switchAI(g.world, f, true, true, nullptr);
    // The repeated call shows that the same warning is recorded once, not once per call.
    switchAI(g.world, f, true, true, nullptr);
    EXPECT_EQ(f.hold, 1);
    EXPECT_EQ(g.world.warnings, std::vector<std::string>{"AI ON: GUARD1 is dead"});

    // No record, an empty one or a non-integer energy counts as alive.
    const struct {
        const char* what;
        std::optional<std::vector<ScriptValue>> record;
    } alive[] = {
        {"no record", std::nullopt},
        {"empty record", std::vector<ScriptValue>{}},
        {"text energy", std::vector<ScriptValue>{ScriptValue("0")}},
        {"energy 1", std::vector<ScriptValue>{ScriptValue(1)}},
    };
    for (const auto& c : alive) {
        // A successful AI ON leaves hold at 0, so each row needs a new hold to release.
        f.hold = 1;
        if (c.record)
            g.game.vm->objects["GUARD1"] = *c.record;
        else
            g.game.vm->objects.erase("GUARD1");
        switchAI(g.world, f, true, true, nullptr);
        EXPECT_EQ(f.hold, 0) << c.what;
    }
}

TEST(FigureAITest, ThePlayersLastAIOnRequestsItsIdle) {
    AIGame g;
    const auto hero = g.player();
    ASSERT_TRUE(hero->setMotion("WALK", true, false, false, false));
    // With two holds the first AI ON goes from 2 to 1 and leaves WALK running; the step from 1 to
    // 0 requests the idle.
    hero->hold = 2;
    switchAI(g.world, *hero, true, true, nullptr);
    EXPECT_EQ(hero->motion, "WALK");
    switchAI(g.world, *hero, true, true, nullptr);
    EXPECT_EQ(hero->motion, "STAND");

    hero->combat = true;
    hero->hold = 1;
    g.game.vm->walking = true; // inside the process walk: only recorded
    switchAI(g.world, *hero, true, true, nullptr);
    EXPECT_EQ(hero->motion, "STAND");
    ASSERT_TRUE(hero->pendingIdle.has_value());
    EXPECT_EQ(hero->pendingIdle->name, "ATK_STAND");

    // Another figure's last AI ON starts nothing.
    ASSERT_TRUE(g.guard1->setMotion("WALK", true, false, false, false));
    g.guard1->hold = 1;
    g.game.vm->walking = false;
    switchAI(g.world, *g.guard1, true, true, nullptr);
    EXPECT_EQ(g.guard1->motion, "WALK");
}
