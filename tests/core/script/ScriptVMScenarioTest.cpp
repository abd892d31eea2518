/*
 * Follows three blocks on one clock and compares the engine calls, the warnings and the live
 * handles. MAIN has handle 1, starts TICKER as 2, kills it at tick 45 and then waits on HELPER, 3.
 * HELPER returns 7 * 2 = 14 at tick 50, but MAIN goes on at 51, because a waiter released during a
 * tick is held until the next.
 */
#include <gtest/gtest.h>

#include "tests/core/script/VMHarness.hpp"

using namespace tarnveil;
using namespace tarnveil::vmtest;

// Three blocks run together for three seconds of game time against a recording engine.
TEST(ScriptVMScenarioTest, NinetyTicks) {
    VMHarness h;
    h.engine->returns["RANDOM"] = 4;
    h.load("{MAIN\n"
           "LOCALVAR ~0 = 0\n"
           "~1 = PROCESS TICKER\n"
           ":LOOP\n"
           "WAIT 15\n"
           "~0 += 1\n"
           "MUSIC ~0\n"
           "IF ~0 < 3 THEN JUMP LOOP\n"
           "KILLPROCESS ~1\n"
           "~2 = CALL HELPER 7\n"
           "CAPTION ~2 (PROCESS GHOST)\n"
           "JUMP NOWHERE\n"
           "{TICKER\n"
           ":T\n"
           "SOUND \"tick\" (RANDOM 10)\n"
           "WAIT 10\n"
           "JUMP T\n"
           "{HELPER\n"
           "WAIT 5\n"
           "RETURN ~0 * 2\n");
    h.vm->spawn("MAIN");

    std::vector<std::string> table;
    for (int t = 0; t < 90; ++t) {
        h.vm->tickOnce();
        std::string row;
        for (const auto& p : h.vm->processes()) {
            if (!row.empty()) row += ',';
            row += std::to_string(p->handle);
        }
        // Drops the tick and the space from the last row, so "45 1,3" is compared as "1,3" and a
        // row is added only when the handles change. The space is written even when no process is
        // left, so the search for it succeeds there too.
        if (table.empty() || table.back().substr(table.back().find(' ') + 1) != row)
            table.push_back(std::to_string(t) + " " + row);
    }

    EXPECT_EQ(h.calls(), (std::vector<std::string>{
                             "0 TICKER RANDOM 10", "0 TICKER SOUND 'tick' 4",
                             "10 TICKER RANDOM 10", "10 TICKER SOUND 'tick' 4",
                             "15 MAIN MUSIC 1",
                             "20 TICKER RANDOM 10", "20 TICKER SOUND 'tick' 4",
                             "30 MAIN MUSIC 2",
                             "30 TICKER RANDOM 10", "30 TICKER SOUND 'tick' 4",
                             "40 TICKER RANDOM 10", "40 TICKER SOUND 'tick' 4",
                             "45 MAIN MUSIC 3",
                             "51 MAIN CAPTION 14 0",
                         }));
    // Entry 1 is SOUND, which reaches the engine as a function although the script writes it as a
    // statement; entry 4 is the MUSIC of tick 15.
    EXPECT_EQ(h.engine->log[1].kind, CallKind::function);
    EXPECT_EQ(h.engine->log[4].kind, CallKind::stmt);
    EXPECT_EQ(h.vm->warnings, (std::vector<std::string>{"tick 51: unknown block 'GHOST'",
                                                        "tick 51: MAIN:12: JUMP 'NOWHERE' unresolved; ignored"}));
    // Handles alive after each tick, whenever they changed: TICKER killed at 45, HELPER from 45 to 50.
    EXPECT_EQ(table, (std::vector<std::string>{"0 1,2", "45 1,3", "50 1", "51 "}));
    EXPECT_EQ(h.vm->tick, 90);
}
