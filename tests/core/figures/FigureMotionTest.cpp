/*
 * Checks how long a figure's motion lasts, how its frames advance, what is carried over when it is
 * replaced or stopped, and how idle requests and script waits follow it. The tests call
 * motionDuration and advanceFrame by hand, so no game loop is involved. motId ties the parts
 * together: starts and stops raise it, the cached duration is valid for one value of it, and waits
 * compare their token with it. Turns and heights shown by the frames are moved into heading and
 * pos when a cycle wraps or the motion ends, so the next motion begins where the last one left the
 * figure.
 */
#include "core/figures/FigureMotion.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "tests/core/figures/MotionGame.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// Builds a frame that turns but does not move: the yaw is the third angle of the first limb. 256
// units make a full circle, so 64 is a quarter turn.
MotionFrame yawFrame(int yaw) { return MotionFrame{{0, 0, 0}, {0, 0, 0}, {{0, 0, yaw}, {0, 0, 0}}}; }

} // namespace

TEST(FigureMotionTest, DurationOfFiguresAndThePlayerByDifficulty) {
    MotionGame g;
    const auto guard = g.guard();
    const auto hero = g.player();
    const struct {
        // Both start from speed 512 times 4, which is 2048. A figure adds 128 at difficulty 0 and
        // loses 64 per level above it: 2048 - 64 = 1984, then 2048 - 128 = 1920. The player's
        // STAND is not adjusted.
        std::int64_t difficulty, figure, player;
    } cases[] = {{0, 2176, 2048}, {1, 1984, 2048}, {2, 1920, 2048}};
    for (const auto& c : cases) {
        g.setDifficulty(c.difficulty);
        EXPECT_EQ(g.start(*guard, "STAND"), c.figure) << c.difficulty;
        EXPECT_EQ(g.start(*hero, "STAND"), c.player) << c.difficulty;
    }
    // A difficulty that is not an integer counts as 0.
    g.game.vm->globals["_difficulty_level"] = ScriptValue("2");
    EXPECT_EQ(g.start(*guard, "STAND"), 2176);
}

TEST(FigureMotionTest, DurationIsCachedPerMotionStart) {
    MotionGame g;
    const auto guard = g.guard();
    EXPECT_EQ(motionDuration(g.world, *guard), 2176);
    EXPECT_EQ(guard->durId, guard->motId);
    // Neither the new speed nor the new difficulty counts while motId stays the same.
    guard->speed = 1024;
    g.setDifficulty(2);
    EXPECT_EQ(motionDuration(g.world, *guard), 2176);
    guard->stopMotion(); // a stop is a new motId
    // The factor 4 comes from the motion record, not from the frame list, which a stop cuts down
    // to one frame.
    EXPECT_EQ(motionDuration(g.world, *guard), 1024 * 4 - 128);
    // Without a motion record only the difficulty term is left.
    guard->motionInfo.reset();
    // Raising motId by hand makes the cached value stale; otherwise the old duration would be
    // returned again.
    guard->motId += 1;
    EXPECT_EQ(motionDuration(g.world, *guard), -128);
}

TEST(FigureMotionTest, HugeDifficultyWrapsInsteadOfOverflowing) {
    MotionGame g;
    const auto guard = g.guard();
    // 64 times 2^57 wraps to the least integer, whose negation is the overflow the wrapping form avoids.
    const std::int64_t least = std::numeric_limits<std::int64_t>::min();
    const struct {
        // The largest integer times 64 wraps to -64, and taking that away adds 64, the same result
        // as for difficulty -1.
        std::int64_t difficulty, duration;
    } cases[] = {{std::int64_t{1} << 57, least + 2048}, {-1, 2048 + 64}, {std::numeric_limits<std::int64_t>::max(), 2048 + 64}};
    for (const auto& c : cases) {
        g.setDifficulty(c.difficulty);
        guard->motId += 1;
        EXPECT_EQ(motionDuration(g.world, *guard), c.duration) << c.difficulty;
    }
}

TEST(FigureMotionTest, RepeatedComboAttacksLengthenByDifficulty) {
    MotionGame g;
    const auto hero = g.player();
    const std::int64_t base = 512 * 2; // ATK_H1

    g.setDifficulty(1);
    EXPECT_EQ(g.start(*hero, "ATK_H1"), base);
    EXPECT_EQ(hero->comboCount, 0);
    // Each repeat adds 1024 times the difficulty. The first start is not a repeat, so the count
    // lags one behind the number of starts.
    EXPECT_EQ(g.start(*hero, "ATK_H1"), base + 1024);
    EXPECT_EQ(hero->comboCount, 1);
    EXPECT_EQ(g.start(*hero, "ATK_H1"), base + 2048);
    EXPECT_EQ(hero->comboCount, 2);
    EXPECT_EQ(hero->comboName, "ATK_H1");

    // Any other motion ends the combo.
    EXPECT_EQ(g.start(*hero, "STAND"), 2048);
    EXPECT_EQ(hero->comboName, "");
    EXPECT_EQ(hero->comboCount, 0);

    g.setDifficulty(0);
    // At difficulty 0 the extra is zero however often the attack is repeated.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g.start(*hero, "ATK_H1"), base);

    // The 16th repeat at difficulty 2 wraps the 16-bit extra to -32768: a duration below 1.
    g.setDifficulty(2);
    // STAND resets the count, so the 17 starts that follow are one first attack and 16 repeats. 16
    // times 2048 is 32768, one more than 16 bits can hold, and the result is 1024 - 32768 =
    // -31744.
    g.start(*hero, "STAND");
    std::int64_t last = 0;
    for (int i = 0; i <= 16; ++i) last = g.start(*hero, "ATK_H1");
    EXPECT_EQ(hero->comboCount, 16);
    EXPECT_EQ(last, base - 32768);
}

TEST(FigureMotionTest, ComboNamesThatEndOrKeepTheCombo) {
    MotionGame g;
    g.setDifficulty(1);
    const auto hero = g.player();
    const struct {
        const char* name;
        bool keeps;
    } cases[] = {{"ATK_F9X", true}, {"ATK_F2A", false}, {"ATK_SHOVE", false}, {"WALK", false}, {"", false}};
    for (const auto& c : cases) {
        g.start(*hero, "ATK_H1");
        // The second start leaves the count at 1, so a kept combo can be told from one that was
        // cleared.
        g.start(*hero, "ATK_H1");
        // A timer started in an earlier row must not decide this one.
        g.world.comboTimer = 0;
        // The name is set directly because setMotion would need a real motion. The record of
        // ATK_H1 stays in place, which is why the duration is still speed times 2.
        hero->motion = c.name[0] ? std::optional<std::string>(c.name) : std::nullopt;
        hero->motId += 1;
        EXPECT_EQ(motionDuration(g.world, *hero), hero->speed * 2) << c.name;
        EXPECT_EQ(hero->comboName, c.keeps ? "ATK_H1" : "") << c.name;
        EXPECT_EQ(hero->comboCount, c.keeps ? 1 : 0) << c.name;
    }
}

TEST(FigureMotionTest, AttackF9StartsTheComboTimerWhichTwentyThreeGameTicksClear) {
    MotionGame g;
    g.setDifficulty(1);
    const auto hero = g.player();
    auto& vm = *g.game.vm;
    vm.tick = 10;
    g.start(*hero, "ATK_H1");
    g.start(*hero, "ATK_F9");
    // The timer stores the start time doubled: tick 10 becomes 20. A value of 0 means that no
    // timer runs.
    EXPECT_EQ(g.world.comboTimer, 20); // doubled game ticks
    EXPECT_EQ(hero->comboName, "ATK_H1");
    g.start(*hero, "ATK_F9"); // a running timer is kept
    EXPECT_EQ(g.world.comboTimer, 20);

    // Ticks spent in a frozen show do not count.
    vm.tick = 40;
    // Frozen ticks are taken off the clock: 40 - 8 = 32, which is 22 after the start at 10 and one
    // short of clearing the combo.
    g.world.show.frozenTicks = 8;
    g.start(*hero, "ATK_F9");
    EXPECT_EQ(g.world.comboTimer, 20); // 22 game ticks
    // While the show is frozen this value takes the place of the current tick, so the clock reads
    // 33 although vm.tick is still 40.
    g.world.show.frozenSince = 41;     // frozen now: the clock stands at 41 - 8, 23 game ticks on
    // Were the combo cleared after counting, this ATK_H1 would still be a repeat and last 1024
    // longer.
    EXPECT_EQ(g.start(*hero, "ATK_H1"), 512 * 2);
    EXPECT_EQ(hero->comboCount, 0); // the combo was cleared first
    EXPECT_EQ(g.world.comboTimer, 0);
}

TEST(FigureMotionTest, DurationTermsWrapAsScriptIntegers) {
    MotionGame g;
    const auto guard = g.guard();
    const auto hero = g.player();
    const std::int64_t big = std::numeric_limits<std::int64_t>::max();
    guard->speed = big;
    g.setDifficulty(big);
    // Computed unsigned because signed overflow is undefined in C++. The product wraps to -4; the
    // difficulty term wraps to -64, so the expected duration is -4 + 64 = 60.
    const std::int64_t base = static_cast<std::int64_t>(static_cast<std::uint64_t>(big) * 4);
    EXPECT_EQ(g.start(*guard, "STAND"),
              static_cast<std::int64_t>(static_cast<std::uint64_t>(base) - static_cast<std::uint64_t>(big) * 64));
    hero->speed = big;
    g.start(*hero, "ATK_H1");
    g.start(*hero, "ATK_H1"); // the combo term of a huge difficulty wraps too
    EXPECT_EQ(hero->comboCount, 1);
}

TEST(FigureMotionTest, FrameAdvanceFinishesWrapsOrCyclesForAWalk) {
    MotionGame g;
    const auto f = g.guard();
    ASSERT_TRUE(f->setMotion("DIE", false, false, false, false));
    advanceFrame(g.world, *f);
    // DIE has three frames, so two steps reach the last one, index 2. Reaching it does not finish
    // the motion; the next step does.
    advanceFrame(g.world, *f);
    EXPECT_EQ(f->idx, 2);
    EXPECT_FALSE(f->finished);
    advanceFrame(g.world, *f);
    EXPECT_TRUE(f->finished);
    EXPECT_EQ(f->idx, 2);

    // Under a GO task a one-shot walking motion wraps; a recovery motion still finishes.
    f->go = std::make_shared<Go>(std::make_pair(0.0, -5000.0), 0, "WALK", 0);
    const struct {
        const char* motion;
        bool wraps;
    } cases[] = {{"WALK", true}, {"RUN", true}, {"LAND_SOFT", false}};
    for (const auto& c : cases) {
        ASSERT_TRUE(f->setMotion(c.motion, false, false, false, false));
        // A wrap clears this flag for the next cycle, while a finished motion keeps it.
        f->hitDone = true;
        // Three steps are one full cycle of the three frames: the third either wraps to 0 or
        // finishes on 2.
        for (int i = 0; i < 3; ++i) advanceFrame(g.world, *f);
        EXPECT_EQ(f->idx, c.wraps ? 0 : 2) << c.motion;
        EXPECT_EQ(f->finished, !c.wraps) << c.motion;
        EXPECT_EQ(f->hitDone, !c.wraps) << c.motion;
    }
}

TEST(FigureMotionTest, FrameAdvanceHoldsForFrozenArrivingAndFramelessFigures) {
    MotionGame g;
    const auto f = g.guard();
    // The third argument starts the motion frozen. Each reason to hold is then lifted before the
    // next is set, so that every check rests on one reason.
    f->setMotion("WALK", true, true, false, false);
    advanceFrame(g.world, *f);
    EXPECT_EQ(f->idx, 0);
    f->frozen = false;
    f->arriving = true;
    advanceFrame(g.world, *f);
    EXPECT_EQ(f->idx, 0);
    f->arriving = false;
    // An empty frame list and no list at all are separate cases, and neither may be indexed.
    f->frames = std::vector<MotionFrame>{};
    advanceFrame(g.world, *f);
    EXPECT_EQ(f->idx, 0);
    f->frames.reset();
    advanceFrame(g.world, *f);
    EXPECT_EQ(f->idx, 0);
}

TEST(FigureMotionTest, RisingMotionLiftsTheFigureAtEachWrap) {
    MotionGame g;
    const auto f = g.guard();
    ASSERT_TRUE(f->setMotion("CLIMB", true, false, false, false));
    EXPECT_TRUE(f->rises);
    for (int i = 0; i < 3; ++i) advanceFrame(g.world, *f);
    // The rise of 80 is added to the position when the cycle wraps, not frame by frame.
    EXPECT_EQ((*f->pos)[2], 80);
    for (int i = 0; i < 3; ++i) advanceFrame(g.world, *f);
    EXPECT_EQ((*f->pos)[2], 160);
    f->pos.reset(); // an unplaced figure has no height to raise
    for (int i = 0; i < 3; ++i) advanceFrame(g.world, *f);
    EXPECT_EQ(f->idx, 0);
}

TEST(FigureMotionTest, TurningMotionTurnsTheHeadingAtEachWrap) {
    MotionGame g;
    const auto f = g.guard();
    ASSERT_TRUE(f->setMotion("TURN_LEFT", true, false, false, false));
    for (int i = 0; i < 3; ++i) advanceFrame(g.world, *f);
    // 16 of 256 units is 22.5 degrees, and a left turn lowers the heading.
    EXPECT_DOUBLE_EQ(f->heading, -22.5); // yaw 16 turns to the left
    ASSERT_TRUE(f->setMotion("TURN_RIGHT", true, false, false, false));
    // One step into the turn shows 11.25 degrees. No wrap has happened yet, so setMotion has to
    // add that part before it replaces the frames.
    advanceFrame(g.world, *f);
    ASSERT_TRUE(f->setMotion("STAND", true, false, false, false)); // the turn made so far is kept
    EXPECT_DOUBLE_EQ(f->heading, -22.5 + 11.25);
}

TEST(FigureMotionTest, StartingAMotionKeepsTheRootHeightShownAndTheHeightReached) {
    MotionGame g;
    const auto f = g.guard();
    ASSERT_TRUE(f->setMotion("LAND_SOFT", false, false, false, false));
    // While rootStart is set the motion counts as not yet shown. Clearing it makes setMotion take
    // the root height of the current frame, -10 at index 1.
    f->rootStart = false;
    f->idx = 1;
    ASSERT_TRUE(f->setMotion("STAND", true, false, false, false));
    EXPECT_EQ(f->appliedRootZ, -10);
    // STAND still has rootStart set, so its own root height is passed over and the earlier -10 is
    // handed on.
    ASSERT_TRUE(f->setMotion("WALK", true, false, false, false)); // STAND never showed: still LAND_SOFT's
    EXPECT_EQ(f->appliedRootZ, -10);

    // A finished rising motion leaves the figure on top; an unfinished one does not, but both set teeter.
    ASSERT_TRUE(f->setMotion("CLIMB", false, false, false, false));
    f->idx = 2;
    f->finished = true;
    ASSERT_TRUE(f->setMotion("STAND", true, false, false, false));
    EXPECT_EQ((*f->pos)[2], 80);
    EXPECT_TRUE(f->teeter);
    f->teeter = false;
    ASSERT_TRUE(f->setMotion("CLIMB", false, false, false, false));
    // CLIMB is replaced before it finishes, so the height stays at 80 instead of growing to 160.
    ASSERT_TRUE(f->setMotion("STAND", true, false, false, false));
    EXPECT_EQ((*f->pos)[2], 80);
    EXPECT_TRUE(f->teeter);
}

TEST(FigureMotionTest, FinishedHoverMotionKeepsAHighRoot) {
    MotionGame g;
    const struct {
        int lastHeight;
        bool gravity, finished;
        double z;
    } cases[] = {{120, false, true, 120}, {99, false, true, 0}, {120, true, true, 0}, {120, false, false, 0}};
    // The root height is kept when the motion has finished, gravity is off and the last frame is
    // high enough: 120 passes, 99 does not. Each later row breaks one of these conditions.
    for (const auto& c : cases) {
        const auto f = g.guard();
        // hoverMotion is decided when the motion starts, so gravity has to be off here; the row's
        // own value is set afterwards.
        f->gravity = false;
        ASSERT_TRUE(f->setMotion("WALK", false, false, false, false));
        EXPECT_TRUE(f->hoverMotion);
        f->gravity = c.gravity;
        // idx is still 0 when the motion is replaced, so the height is taken from the last frame,
        // not from the current one.
        f->frames->back().pos[2] = c.lastHeight;
        f->finished = c.finished;
        ASSERT_TRUE(f->setMotion("STAND", true, false, false, false));
        EXPECT_EQ((*f->pos)[2], c.z) << c.lastHeight << c.gravity << c.finished;
    }
}

TEST(FigureMotionTest, StoppingATurnKeepsItsTurnOnceAndHoldsTheFrame) {
    MotionGame g;
    const auto f = g.guard();
    ASSERT_TRUE(f->setMotion("TURN_LEFT", true, false, false, false));
    f->frames = std::vector<MotionFrame>{yawFrame(0), yawFrame(10), yawFrame(20), yawFrame(30), yawFrame(40),
                                         yawFrame(64)};
    f->idx = 5;
    f->phase = 300;
    f->go = std::make_shared<Go>(std::make_pair(0.0, 0.0), 0, "WALK", 0);
    f->pendingIdle = Figure::PendingIdle{"STAND", 1};
    // The token is shared with whoever waits for the queued motion. A stop drops that motion and
    // sets the id to -1, so the waiter does not hang.
    auto token = std::make_shared<MotionToken>();
    f->afterGo = Figure::AfterGo{"STAND", true, token};
    const auto before = f->motId;
    f->stopMotion();
    // Yaw 64 at index 5 is 64 * 360 / 256 = 90 degrees to the left.
    EXPECT_DOUBLE_EQ(f->heading, -90);
    ASSERT_EQ(f->frames->size(), 1u);
    // The heading now contains the turn, so the held frame must have no yaw left or the turn would
    // be shown twice.
    EXPECT_EQ(f->frames->front().limbs[0][2], 0);
    EXPECT_EQ(f->idx, 0);
    EXPECT_EQ(f->phase, 0);
    EXPECT_FALSE(f->loop);
    EXPECT_TRUE(f->frozen && f->finished && f->stopped);
    EXPECT_EQ(f->go, nullptr);
    EXPECT_EQ(f->afterGo.has_value(), false);
    EXPECT_EQ(token->id, -1);
    EXPECT_EQ(f->pendingIdle.has_value(), false);
    EXPECT_EQ(f->motId, before + 1);
    // The name stays after a stop; stopped, frozen and the new motId are what tell a halted motion
    // from a running one.
    EXPECT_EQ(f->motion, "TURN_LEFT");
    f->applyTurnFrames(); // nothing left to turn
    EXPECT_DOUBLE_EQ(f->heading, -90);
}

TEST(FigureMotionTest, StoppingARiseMovesTheHeightIntoThePosition) {
    MotionGame g;
    const auto f = g.guard();
    ASSERT_TRUE(f->setMotion("CLIMB", true, false, false, false));
    f->idx = 1;
    f->stopMotion();
    // Frame 1 of CLIMB shows half the rise, 40 of 80, and just that much goes into the position.
    EXPECT_EQ((*f->pos)[2], 40);
    // The root height is zeroed and rises is cleared, so neither drawing the frame nor starting
    // another motion can count the 40 again.
    EXPECT_EQ(f->frames->front().pos[2], 0);
    EXPECT_FALSE(f->rises);
    EXPECT_TRUE(f->teeter);
}

TEST(FigureMotionTest, TurnFramesWithoutLimbsOrOutOfRangeIndicesReadNothing) {
    MotionGame g;
    const auto f = g.guard();
    ASSERT_TRUE(f->setMotion("TURN_LEFT", true, false, false, false));
    f->frames = std::vector<MotionFrame>{MotionFrame{}, MotionFrame{}};
    // Index 7 lies beyond the two frames, which themselves have no limbs to read a yaw from.
    f->idx = 7;
    f->applyTurnFrames();
    EXPECT_DOUBLE_EQ(f->heading, 0);
    f->stopMotion();
    EXPECT_TRUE(f->stopped);
    ASSERT_TRUE(f->setMotion("TURN_LEFT", true, false, false, false));
    // A negative index must be caught as well, and the stop still has to leave one frame to hold.
    f->idx = -4;
    f->stopMotion();
    EXPECT_EQ(f->frames->front().limbs[0][2], 0);
    EXPECT_EQ(f->frameRootZ(), 0);
}

TEST(FigureMotionTest, StopUnlessDying) {
    MotionGame g;
    const auto f = g.guard();
    f->confront = std::make_shared<ConfrontTask>();
    // The argument decides whether the confront task is dropped too; false keeps it.
    f->stopUnlessDying(false);
    EXPECT_TRUE(f->stopped);
    EXPECT_TRUE(f->idleRequest);
    EXPECT_NE(f->confront, nullptr);

    // The last argument sets noIdle, which keeps the stop from asking for an idle motion
    // afterwards.
    ASSERT_TRUE(f->setMotion("WALK", true, false, false, true));
    f->stopUnlessDying(true);
    EXPECT_FALSE(f->idleRequest); // noIdle
    EXPECT_EQ(f->confront, nullptr);

    ASSERT_TRUE(f->setMotion("DIE", false, false, false, false));
    const auto dying = f->motId;
    f->stopUnlessDying(true);
    // An unchanged motId shows that the dying motion was neither stopped nor started again.
    EXPECT_EQ(f->motId, dying);
    EXPECT_FALSE(f->stopped);
}

TEST(FigureMotionTest, IdleRequestedWhileTheInterpreterWalksWaitsForTheWalkToEnd) {
    MotionGame g;
    const auto hero = g.player();
    auto& vm = *g.game.vm;
    vm.tick = 7;
    ASSERT_TRUE(hero->setMotion("WALK", true, false, false, false));
    hero->combat = true;
    // While the interpreter walks its processes, a request is recorded with its tick and the
    // motion is left as it is.
    vm.walking = true;
    hero->requestIdle(g.world);
    EXPECT_EQ(hero->motion, "WALK");
    ASSERT_TRUE(hero->pendingIdle.has_value());
    EXPECT_EQ(hero->pendingIdle->name, "ATK_STAND");
    EXPECT_EQ(hero->pendingIdle->tick, 7);
    vm.walking = false;
    g.world.endOfWalk(); // recorded in this tick: not yet
    EXPECT_EQ(hero->motion, "WALK");
    vm.tick = 8;
    g.world.endOfWalk();
    EXPECT_EQ(hero->motion, "ATK_STAND");
    EXPECT_TRUE(hero->engineRequest);
    EXPECT_EQ(hero->pendingIdle.has_value(), false);

    hero->combat = false;
    // Outside the walk the idle starts at once. With combat off it is STAND instead of ATK_STAND.
    hero->requestIdle(g.world);
    EXPECT_EQ(hero->motion, "STAND");
}

TEST(FigureMotionTest, BusyWithTaskMotions) {
    // Neither frames nor a world are needed: the answer depends on the task's name, the finished
    // flag and the motion asked for.
    Figure f("F", "GUARD", nullptr, 512, 200);
    const struct {
        // A recoil, DIE or SUPER_RECOVER blocks other motions until it finishes, while WAVE blocks
        // just a second WAVE.
        std::optional<std::string> task;
        bool finished;
        const char* asked;
        bool busy;
    } cases[] = {
        {std::nullopt, false, "WALK", false},  {"RECOIL_LEFT", false, "WALK", true},
        {"DIE", false, "WALK", true},          {"SUPER_RECOVER", false, "WALK", true},
        {"WAVE", false, "WAVE", true},         {"WAVE", false, "WALK", false},
        {"RECOIL_LEFT", true, "WALK", false},
    };
    for (const auto& c : cases) {
        f.taskName = c.task;
        f.finished = c.finished;
        EXPECT_EQ(f.isBusyWith(c.asked), c.busy) << c.task.value_or("-") << " " << c.asked;
    }
}

TEST(FigureMotionTest, WaitPredicatesHoldTheFigureWeakly) {
    MotionGame g;
    auto f = g.guard();
    auto go = std::make_shared<Go>(std::make_pair(1.0, 2.0), 0, "WALK", 10);
    f->go = go;
    const auto goWait = goWaitPredicate(f, go);
    EXPECT_FALSE(goWait());
    // The copy has the same values but is another object. The wait compares identity, so a
    // replaced walk releases the waiter even if the new goal is equal.
    f->go = std::make_shared<Go>(*go);
    EXPECT_TRUE(goWait());

    auto token = std::make_shared<MotionToken>();
    const auto motionWait = motionWaitPredicate(f, token);
    EXPECT_FALSE(motionWait()); // the motion waits for a GO walk
    token->id = f->motId;
    EXPECT_FALSE(motionWait());
    f->finished = true;
    EXPECT_TRUE(motionWait());
    // Undoes the finish so that the changed motId alone has to release the wait.
    f->finished = false;
    f->motId += 1; // replaced or stopped
    EXPECT_TRUE(motionWait());

    // A queued after-GO motion that is dropped reads -1 and releases its waiter.
    auto queued = std::make_shared<MotionToken>();
    f->afterGo = Figure::AfterGo{"STAND", true, queued};
    const auto queuedWait = motionWaitPredicate(f, queued);
    EXPECT_FALSE(queuedWait());
    f->releaseAfterGo();
    EXPECT_EQ(queued->id, -1);
    EXPECT_TRUE(queuedWait());

    const auto startedToken = std::make_shared<MotionToken>();
    startedToken->id = 4;
    f->afterGo = Figure::AfterGo{"STAND", true, startedToken};
    f->releaseAfterGo(); // a started motion keeps its id
    EXPECT_EQ(startedToken->id, 4);

    // Puts both waits back into a state in which they would hold, so their release below can come
    // from nothing but the loss of the figure.
    token->id = f->motId;
    f->go = go;
    const auto lastGoWait = goWaitPredicate(f, go);
    const auto lastMotionWait = motionWaitPredicate(f, token);
    // The predicates must not keep the figure alive. Once it is gone they report true, so a
    // waiting script goes on instead of hanging.
    f.reset();
    EXPECT_TRUE(lastGoWait());
    EXPECT_TRUE(lastMotionWait());
}

TEST(FigureMotionTest, MotionNameSets) {
    EXPECT_TRUE(inMotionSet(recoveryMotions, "MANTLE_9"));
    EXPECT_FALSE(inMotionSet(recoveryMotions, "WALK"));
    EXPECT_TRUE(inMotionSet(locomotionMotions, "ATK_M9"));
    // ATK_M9 belongs to the set and ATK_M5 does not, so membership cannot be judged by the ATK_M
    // prefix.
    EXPECT_FALSE(inMotionSet(locomotionMotions, "ATK_M5"));
    EXPECT_TRUE(inMotionSet(turnMotions, "TURN_LEFT_FAST"));
    EXPECT_TRUE(inMotionSet(forwardBackMotions, "ATK_M2"));
}
