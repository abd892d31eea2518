/*
 * Checks the recording engine that stands in for a game: it answers calls from a table of names
 * and logs each one with tick, block name, kind, name and arguments. The process handed to a call
 * supplies the block name, an attached interpreter the tick. The remaining checks pin the text
 * form of call kinds and the answers given when nothing is configured.
 */
#include <gtest/gtest.h>

#include "core/script/ScriptEngine.hpp"
#include "core/script/ScriptProcess.hpp"
#include "core/script/ScriptVM.hpp"

using namespace tarnveil;

namespace {

std::shared_ptr<ScriptProcess> processIn(const std::string& block) {
    auto p = std::make_shared<ScriptProcess>();
    p->block = std::make_shared<ScriptBlock>();
    p->block->name = block;
    return p;
}

} // namespace

TEST(ScriptEngineTest, CallKindText) {
    EXPECT_EQ(callKindText(CallKind::stmt), "stmt");
    EXPECT_EQ(callKindText(CallKind::function), "func");
    EXPECT_EQ(callKindFromText("func"), CallKind::function);
    EXPECT_EQ(callKindFromText("stmt"), CallKind::stmt);
    // The text form is "func", not the name of the enumerator, and matching is case-sensitive.
    EXPECT_EQ(callKindFromText("function"), std::nullopt);
    EXPECT_EQ(callKindFromText("STMT"), std::nullopt);
}

TEST(ScriptEngineTest, RecordsAndAnswersByName) {
    RecordingEngine engine({{"RANDOM", ScriptValue(4)}});
    const auto p = processIn("START");
    EXPECT_EQ(engine.call(CallKind::function, "RANDOM", {10}, p), ScriptValue(4));
    EXPECT_EQ(engine.call(CallKind::stmt, "RANDOM", {}, p), ScriptValue(4));
    // COORDX is not in the table, so the answer is 0, but the call is logged all the same.
    EXPECT_EQ(engine.call(CallKind::function, "COORDX", {"PLAYER"}, p), ScriptValue(0));
    using E = RecordingEngine::Entry;
    EXPECT_EQ(engine.log, (std::vector<E>{{0, "START", CallKind::function, "RANDOM", {10}},
                                          {0, "START", CallKind::stmt, "RANDOM", {}},
                                          {0, "START", CallKind::function, "COORDX", {"PLAYER"}}}));
}

TEST(ScriptEngineTest, TickComesFromTheAttachedInterpreterWhileItLives) {
    RecordingEngine engine;
    const auto p = processIn("B");
    {
        // This scope holds the interpreter's owning pointer. If the engine kept it alive, the
        // second WAIT would log 42 again instead of 0.
        auto vm = ScriptVM::create(nullptr, nullptr);
        vm->tick = 42;
        engine.attach(vm);
        engine.call(CallKind::stmt, "WAIT", {}, p);
    }
    engine.call(CallKind::stmt, "WAIT", {}, p);
    // Stops the test before the indexing below if a call was not logged.
    ASSERT_EQ(engine.log.size(), 2u);
    EXPECT_EQ(engine.log[0].tick, 42);
    EXPECT_EQ(engine.log[1].tick, 0);
}

TEST(ScriptEngineTest, Defaults) {
    RecordingEngine engine;
    EXPECT_FALSE(engine.paused());
    engine.setPaused(true);
    EXPECT_TRUE(engine.paused());
    EXPECT_TRUE(engine.sceneAlive());
    EXPECT_EQ(engine.objectKey("Player"), "Player");
    EXPECT_EQ(engine.enemyOf(std::string("GUARD")), std::nullopt);
    EXPECT_EQ(engine.processReferent(processIn("X")), nullptr);
}
