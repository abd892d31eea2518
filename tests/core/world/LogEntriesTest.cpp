/*
 * Runs the script-facing world operations on a started game: log entries, killing figures and
 * items, referents and the virtual clock. Each test changes World through one of these functions
 * and then looks at both sides of the result, the world's tables and the interpreter's processes,
 * object records and globals. Log texts and their times live in two parallel tables under the same
 * key, so an operation on one has to keep the other in step. Killing touches the most state, and
 * what happens to the calling process differs from what happens to the others.
 */
#include <gtest/gtest.h>

#include "core/script/ScriptVM.hpp"
#include "core/world/LogEntries.hpp"
#include "core/world/World.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

using Texts = std::vector<std::string>;
using Times = std::vector<std::int64_t>;

} // namespace

TEST(LogEntriesTest, AddAndRemove) {
    const auto game = RunningGame::start();
    World& w = *game.world;
    game.vm->tick = 12;
    // Names and texts are stored in upper case. That is why the second call, which differs only in
    // case, counts as a duplicate, returns false and leaves the time at 12.
    EXPECT_TRUE(addLogEntry(w, "guard1", "clue"));
    EXPECT_FALSE(addLogEntry(w, "GUARD1", "Clue"));
    game.vm->tick = 20;
    EXPECT_TRUE(addLogEntry(w, "notes", "b"));
    // During a freeze the time is the freeze tick less the ticks frozen before it.
    w.show.frozenSince = 50;
    w.show.frozenTicks = 10;
    game.vm->tick = 70;
    EXPECT_TRUE(addLogEntry(w, "guard1", "lead"));
    EXPECT_EQ(w.logEntries.keys(), (Texts{"GUARD1", "NOTES"}));
    EXPECT_EQ(*w.logEntries.find("GUARD1"), (Texts{"CLUE", "LEAD"}));
    EXPECT_EQ(w.logEntryTimes.at("GUARD1"), (Times{12, 40}));
    EXPECT_EQ(w.logEntryTimes.at("NOTES"), (Times{20}));

    // The time at the same position goes with the text: removing CLUE drops 12 and leaves LEAD
    // with its 40.
    removeLogEntry(w, "Guard1", "clue");
    EXPECT_EQ(*w.logEntries.find("GUARD1"), (Texts{"LEAD"}));
    EXPECT_EQ(w.logEntryTimes.at("GUARD1"), (Times{40}));
    removeLogEntry(w, "NOTES", "B");
    // Removing the last entry empties the lists but keeps the key.
    EXPECT_EQ(*w.logEntries.find("NOTES"), Texts{});
    EXPECT_EQ(w.logEntryTimes.at("NOTES"), Times{});
    removeLogEntry(w, "unknown", "X");
    // Removing from a name that has no log yet creates an empty one, so the list of keys grows.
    EXPECT_EQ(w.logEntries.keys(), (Texts{"GUARD1", "NOTES", "UNKNOWN"}));
    EXPECT_EQ(*w.logEntries.find("UNKNOWN"), Texts{});

    // Entries and times of unequal length (a damaged restore) are cut to the shorter.
    w.logEntryTimes["GUARD1"].clear();
    // The text matches no entry, but the call still evens out the lists: one text against no times
    // leaves nothing.
    removeLogEntry(w, "GUARD1", "nothing");
    EXPECT_EQ(*w.logEntries.find("GUARD1"), Texts{});
}

TEST(LogEntriesTest, Kill) {
    const auto game = RunningGame::start();
    World& w = *game.world;
    ScriptVM& vm = *game.vm;
    // This is a copy of the shared pointer. It keeps the figure reachable after kill has taken it
    // out of the figures table.
    const auto guard1 = *w.figures.find("GUARD1");
    const auto other = vm.process(vm.nativeHandle("AI", "level"));
    const auto caller = vm.process(vm.nativeHandle("CALLER", "level"));
    const std::int64_t near = vm.nativeHandle("SOUND", "level");
    const std::int64_t far = vm.nativeHandle("SOUND", "level");
    w.soundHandles = {{near, 0}, {far, 1}};
    // One sound is tied to the figure that dies and one to another figure, to show that only the
    // first is stopped.
    w.soundPos = {{near, {"GUARD1", 200}}, {far, {"GUARD2", 100}}};
    guard1->aiProc = other;
    guard1->avoid = {{"X", 3}};

    kill(w, guard1, caller);
    // Only the first local is overwritten, with -666. The rest of the record stays, as the 9 at
    // the end shows.
    EXPECT_EQ(vm.objects.at("GUARD1"), intValues({-666, 0, 0, 0, 0, 0, 0, 0, 0, 9}));
    EXPECT_TRUE(other->done);
    EXPECT_FALSE(caller->done);
    EXPECT_EQ(vm.process(near), nullptr);
    EXPECT_NE(vm.process(far), nullptr);
    EXPECT_EQ(w.soundPos.count(near), 0u);
    EXPECT_EQ(w.soundStops.size(), 1u);
    EXPECT_EQ(guard1->aiProc, nullptr);
    EXPECT_TRUE(guard1->avoid.empty());
    EXPECT_FALSE(w.figures.contains("GUARD1"));
    // The dead figure is the same object as before, moved to another table and not copied.
    EXPECT_EQ(w.deadFigures.at("GUARD1"), guard1);
    EXPECT_EQ(w.killedFigures.count("GUARD1"), 1u);
    // The name is remembered as killed, so asking for the figure again must not bring it back.
    EXPECT_EQ(w.makeFigure("guard1"), nullptr);

    // Killed by its own AI process, the caller runs on.
    const auto guard2 = *w.figures.find("GUARD2");
    guard2->aiProc = caller;
    vm.objects["GUARD2"] = {}; // a record stored empty
    kill(w, guard2, caller);
    EXPECT_FALSE(caller->done);
    // An empty record is first filled up to ten locals with zeros, so that there is a first one to
    // write to.
    EXPECT_EQ(vm.objects.at("GUARD2"), intValues({-666, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(LogEntriesTest, KillSparesAGodModePlayer) {
    const auto game = RunningGame::start();
    World& w = *game.world;
    w.setPlayerName("GUARD1");
    w.setGodMode(true);
    kill(w, *w.figures.find("GUARD1"), nullptr);
    // God mode protects only the record, which keeps its 40. The figure still leaves the world.
    EXPECT_EQ(game.vm->objects.at("GUARD1")[0], ScriptValue(40));
    EXPECT_FALSE(w.figures.contains("GUARD1"));

    // This game has no interpreter, so kill has to do its work on the world's tables without
    // records or processes to update.
    const auto bare = RunningGame::start(GameBuilder::smallGame(), "TITLE", false);
    kill(*bare.world, *bare.world->figures.find("GUARD2"), nullptr);
    EXPECT_EQ(bare.world->killedFigures, std::set<std::string>{"GUARD2"});
}

TEST(LogEntriesTest, KillCurrentItemEndsTheProcessesServingIt) {
    const auto game = RunningGame::start();
    World& w = *game.world;
    ScriptVM& vm = *game.vm;
    // Holding the item here keeps it alive after its removal from the world, so the referents do
    // not expire during the test.
    const auto sword = *w.items.find("SWORD");
    const auto caller = vm.process(vm.nativeHandle("A", "level"));
    const auto serving = vm.process(vm.nativeHandle("B", "level"));
    const auto elsewhere = vm.process(vm.nativeHandle("C", "level"));
    // The waiter hangs on the serving process, to check that the list is emptied when that process
    // ends.
    const auto waiter = std::make_shared<ScriptProcess>();
    caller->referent = sword;
    serving->referent = sword;
    serving->waiters.push_back(waiter);
    elsewhere->referent = *w.items.find("KEY");
    caller->curItem = "SWORD";

    killCurrentItem(w, caller);
    EXPECT_FALSE(w.items.contains("SWORD"));
    // The caller is only marked as ended and stays in the process table, because it is still
    // running the call. Other processes with the same referent are finished and removed at once.
    EXPECT_TRUE(caller->ended);
    EXPECT_FALSE(caller->done);
    EXPECT_NE(vm.process(caller->handle), nullptr);
    EXPECT_TRUE(serving->done);
    EXPECT_TRUE(serving->waiters.empty());
    EXPECT_EQ(vm.process(serving->handle), nullptr);
    EXPECT_NE(vm.process(elsewhere->handle), nullptr);
    EXPECT_EQ(caller->curItem, std::nullopt);
    EXPECT_EQ(vm.objects.count("SWORD"), 1u); // the record stays

    // Without a current item only the empty key is removed.
    killCurrentItem(w, caller);
    EXPECT_TRUE(w.items.contains("KEY"));
}

TEST(LogEntriesTest, Referents) {
    const auto game = RunningGame::start();
    World& w = *game.world;
    auto p = std::make_shared<ScriptProcess>();
    p->curItem = "SWORD";
    setReferent(w, p, {ScriptValue("guard1")});
    // The referent is a weak pointer without a type, since it may be a figure or an item. Both
    // sides are compared as pointers to void.
    EXPECT_EQ(p->referent.lock(), std::static_pointer_cast<void>(*w.figures.find("GUARD1")));
    setReferent(w, p, {ScriptValue("curitem")});
    EXPECT_EQ(p->referent.lock(), std::static_pointer_cast<void>(*w.items.find("SWORD")));
    // An unknown name and an empty argument list both leave the referent as it was, so the sword
    // from the call before is still there.
    setReferent(w, p, {ScriptValue("nothing")});
    setReferent(w, p, {});
    EXPECT_EQ(p->referent.lock(), std::static_pointer_cast<void>(*w.items.find("SWORD")));
}

TEST(LogEntriesTest, IncVirtualSeconds) {
    const auto game = RunningGame::start();
    World& w = *game.world;
    for (const auto& args : {std::vector<ScriptValue>{}, {ScriptValue(0)}, {ScriptValue("5")}}) {
        // The marker is written anew for each case, so a reset in one cannot hide behind another.
        // No argument, zero and a number given as text must all leave it alone.
        game.vm->globals["_timetest"] = ScriptValue(77);
        incVirtualSeconds(w, args);
        EXPECT_EQ(game.vm->globals.at("_timetest"), ScriptValue(77));
    }
    // A negative number counts as well: -3 is not zero, so the global is set back to 0.
    incVirtualSeconds(w, {ScriptValue(-3)});
    EXPECT_EQ(game.vm->globals.at("_timetest"), ScriptValue(0));
}
