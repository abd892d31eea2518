/*
 * Exercises a log that stamps each noted line with a time, keeps the newest lines in memory and
 * also writes them to a file when given a path. Constructing a log on an existing file sets the
 * old contents aside as the previous session, so the tests write that file first. observe compares
 * the world with what it saw before and notes changes, plus a position at intervals, which makes
 * the order of world edits and observe calls matter. The last cases check the world's description
 * of itself and the report that joins it to both sessions.
 */
#include "core/world/PlayLog.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/script/ScriptVM.hpp"
#include "core/world/World.hpp"
#include "tests/support/FileText.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// The lines without their time stamps.
std::vector<std::string> texts(const PlayLog& log) {
    std::vector<std::string> out;
    // The first space ends the time stamp. A line without a space would stay whole, because npos +
    // 1 wraps to 0.
    for (const auto& line : log.lines()) out.push_back(line.substr(line.find(' ') + 1));
    return out;
}

// The texts of the lines from the n-th on.
std::vector<std::string> textsFrom(const PlayLog& log, std::size_t n) {
    const auto all = texts(log);
    // Capping n at the line count turns a start past the end into an empty list instead of an
    // iterator beyond all.end().
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(n, all.size())), all.end());
}

} // namespace

TEST(PlayLogTest, TimeStampsAreUtcToTheSecond) {
    // Second -1 needs rounding down: it is second 86399 of the day before the epoch, not a
    // negative time on day 0. 951782400 falls on the leap day of 2000, a century year that has one
    // because 400 divides it.
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "1970-01-01T00:00:00Z"},          {1738346649, "2025-01-31T18:04:09Z"},
        {951782400, "2000-02-29T00:00:00Z"},  {-1, "1969-12-31T23:59:59Z"},
        {4102444799, "2099-12-31T23:59:59Z"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(PlayLog::timeStamp(seconds), text) << seconds;

    // The third argument is the clock, which pins the stamp. The log in the next test is built
    // without one and expects stamps of second 0.
    PlayLog log(std::nullopt, 10, [] { return std::int64_t{1738346649}; });
    log.note("t512 level TITLE");
    EXPECT_EQ(log.lines().back(), "2025-01-31T18:04:09Z t512 level TITLE");
}

TEST(PlayLogTest, KeepsTheNewestLinesInMemoryAndAllInTheFile) {
    TempGameFolder folder(false);
    const auto file = folder.path() / "logs" / "Tarnveil.log";
    PlayLog log(file, 2000);
    // One note more than the capacity of 2000: memory drops note 1 and begins at note 2, while the
    // file holds all 2001.
    for (int i = 1; i <= 2001; ++i) log.note("note " + std::to_string(i));
    ASSERT_EQ(log.lines().size(), 2000u);
    EXPECT_EQ(texts(log).front(), "note 2");
    EXPECT_EQ(texts(log).back(), "note 2001");
    const auto written = fileLines(file); // flushed as written: readable while the log is open
    ASSERT_EQ(written.size(), 2001u);
    EXPECT_EQ(written.front(), "1970-01-01T00:00:00Z note 1");
    EXPECT_EQ(log.tail(2), "1970-01-01T00:00:00Z note 2000\n1970-01-01T00:00:00Z note 2001");
    // A count of zero or less gives an empty text rather than an error.
    EXPECT_EQ(log.tail(0), "");
    EXPECT_EQ(log.tail(-3), "");
}

TEST(PlayLogTest, NegativeCapacityKeepsNoLine) {
    // A capacity below zero counts as 0, so even the newest line is not kept and tail has nothing
    // to return.
    PlayLog log(std::nullopt, -5);
    EXPECT_EQ(log.capacity(), 0);
    log.note("one");
    log.note("two");
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(log.tail(5), "");
}

TEST(PlayLogTest, PreviousRunEndedUnexpectedlyUnlessItsLastLineIsQuit) {
    struct Case {
        const char* what;
        std::optional<std::string> previous;
        bool unexpected;
    };
    // The last non-empty line decides, and it must end in quit as a word of its own: requit and
    // quitting do not count. Without such a line, as with no file, an empty file or only blank
    // lines, nothing is reported. Bytes that are not valid UTF-8 are not taken as a crash either.
    const std::vector<Case> cases = {
        {"quit", "x start\nx quit\n\n", false},
        {"other", "x start\nx quit\nx saved\n", true},
        {"quit inside a word", "x start\nx requit", true},
        {"quitting", "x quitting", true},
        {"none", std::nullopt, false},
        {"empty", "", false},
        {"blank lines", "\n\n", false},
        {"not UTF-8", "x start\n\xff\xfe", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempGameFolder folder(false);
        // The old file has to exist before the log is constructed, since that is when it is
        // examined and moved.
        if (c.previous) folder.writeText("Tarnveil.log", *c.previous);
        PlayLog log(folder.path() / "Tarnveil.log", 10);
        EXPECT_EQ(log.previousEndedUnexpectedly(), c.unexpected);
        // Even an empty old file becomes previous.log; only a missing one leaves no such file. The
        // new log then starts empty.
        EXPECT_EQ(std::filesystem::exists(folder.path() / "previous.log"), c.previous.has_value());
        EXPECT_EQ(fileText(folder.path() / "Tarnveil.log"), "");
    }
}

TEST(PlayLogTest, PreviousTailGivesTheLastNonEmptyLines) {
    TempGameFolder folder(false);
    folder.writeText("previous.log", "very old\n");
    // This text replaces the older previous.log, so "very old" is absent even when ten lines are
    // asked for. Blank lines are skipped before counting: the last two are b and c.
    folder.writeText("Tarnveil.log", "a\n\nb\nc\n");
    PlayLog log(folder.path() / "Tarnveil.log", 10);
    EXPECT_EQ(log.previousFile(), folder.path() / "previous.log");
    EXPECT_EQ(log.previousTail(2), "b\nc");
    EXPECT_EQ(log.previousTail(10), "a\nb\nc");

    PlayLog memoryOnly(std::nullopt, 10);
    // No file means no earlier session, which is told apart from an earlier session with an empty
    // text.
    EXPECT_EQ(memoryOnly.previousTail(10), std::nullopt);
}

TEST(PlayLogTest, AFileThatCannotBeOpenedLeavesTheLinesInMemory) {
    TempGameFolder folder(false);
    folder.mkdir("Tarnveil.log"); // a folder where the file should be
    PlayLog log(folder.path() / "Tarnveil.log", 10);
    // A failed open must not reach the caller: noting goes on, and the line is readable from
    // memory.
    log.note("kept");
    EXPECT_EQ(texts(log), std::vector<std::string>{"kept"});
}

TEST(PlayLogTest, ObserveNotesLevelCameraWarningsEnergyDeathAndPosition) {
    auto game = RunningGame::start();
    World& world = *game.world;
    ScriptVM& vm = *game.vm;
    world.setPlayerName("GUARD1");
    setEnergy(vm, "GUARD1", 10);
    vm.tick = 7;

    PlayLog log(std::nullopt, 100);
    // With nothing to compare against, the first look notes level, camera and position. The energy
    // of 10 is only remembered, because an hp line needs an earlier value.
    log.observe(world);
    EXPECT_EQ(texts(log), (std::vector<std::string>{"t7 level TITLE", "t7 camera CAM1", "t7 at (300, 0, 0) heading 180"}));

    world.warnings.push_back("one");
    world.warnings.push_back("two");
    setEnergy(vm, "GUARD1", 0);
    vm.tick = 8;
    log.observe(world);
    // Skipping the first three lines leaves what tick 8 added. Warnings come in the order they
    // were pushed, then the energy change, then the death. No position follows, as the last one is
    // a single tick old.
    EXPECT_EQ(textsFrom(log, 3),
              (std::vector<std::string>{"t8 warning: one", "t8 warning: two", "t8 hp 10 -> 0", "t8 Kai is dead (motion STAND)"}));

    vm.tick = 9;
    log.observe(world); // still dead: nothing new
    EXPECT_EQ(log.lines().size(), 7u);

    // Energy above zero ends the death, so the next fall to zero or below is noted as a new one.
    // The observe between the two changes is needed: without it the log would see 0 -> -1 and
    // never the recovery.
    setEnergy(vm, "GUARD1", 5);
    log.observe(world);
    setEnergy(vm, "GUARD1", -1);
    world.camera = "CAM2";
    log.observe(world);
    EXPECT_EQ(textsFrom(log, 7),
              (std::vector<std::string>{"t9 hp 0 -> 5", "t9 camera CAM2", "t9 hp 5 -> -1", "t9 Kai is dead (motion STAND)"}));
}

TEST(PlayLogTest, PositionsComeEveryThreeHundredTicksAndRestartForgets) {
    auto game = RunningGame::start();
    World& world = *game.world;
    world.setPlayerName("GUARD1");
    PlayLog log(std::nullopt, 100);
    std::vector<std::int64_t> positions;
    // The ticks lie on both sides of each boundary: 299 is one short of due, and 301 comes just
    // after a position was noted at 300.
    for (std::int64_t tick : {0, 1, 299, 300, 301, 599, 600}) {
        game.vm->tick = tick;
        // The line count serves as the start of this round's lines. That holds only while the log
        // stays under its capacity of 100, since dropped lines would shift the positions.
        const auto before = log.lines().size();
        log.observe(world);
        for (const auto& text : textsFrom(log, before)) {
            if (text.find(" at (") != std::string::npos) positions.push_back(tick);
        }
    }
    EXPECT_EQ(positions, (std::vector<std::int64_t>{0, 300, 600}));

    // After a restart the unchanged level and camera are noted again, and so is the position,
    // though tick 601 is just one tick after the last.
    log.restart();
    game.vm->tick = 601;
    const auto before = log.lines().size();
    log.observe(world);
    EXPECT_EQ(textsFrom(log, before),
              (std::vector<std::string>{"t601 level TITLE", "t601 camera CAM1", "t601 at (300, 0, 0) heading 180"}));
}

TEST(PlayLogTest, ObserveWithoutInterpreterOrPlayerStopsAfterTheWarnings) {
    // No player name is set here either, so neither energy nor position can be noted; the lines
    // carry tick 0.
    auto game = RunningGame::start(GameBuilder::smallGame(), "TITLE", false);
    game.world->warnings.push_back("w");
    PlayLog log(std::nullopt, 100);
    log.observe(*game.world);
    EXPECT_EQ(texts(log), (std::vector<std::string>{"t0 level TITLE", "t0 camera CAM1", "t0 warning: w"}));
}

TEST(PlayLogTest, WhereAmIDescribesThePlayerAndTheLevel) {
    auto game = RunningGame::start();
    World& world = *game.world;
    // Without a player one sentence stands in for the player's lines, and both figures are listed.
    // There is no god mode line and no warnings line while there is nothing to tell.
    EXPECT_EQ(world.whereAmI(),
              (std::vector<std::string>{"Level TITLE, camera CAM1, tick 0, difficulty int(1)", "No player figure.",
                                        "Figures: GUARD1 HP 40, GUARD2 HP 0", "Scripts running: ", "Last keys: "}));

    world.setPlayerName("GUARD1");
    world.setGodMode(true);
    Figure& hero = **world.figures.find("GUARD1");
    // The fractions and signs show that numbers are cut toward zero, not rounded or floored: -12.7
    // prints as -12, 5.9 as 5, 0.5 as 0 and the heading -45.9 as -45.
    hero.pos = Vec3{-12.7, 5.9, 0.5};
    hero.heading = -45.9;
    hero.combat = true;
    (*world.items.find("SWORD"))->owner = "GUARD1";
    (*world.items.find("SWORD"))->slot = "RTHAND";
    (*world.items.find("SPAREKEY"))->owner = "GUARD1";
    (*world.figures.find("GUARD2"))->pos.reset();
    game.vm->loadLevel("TITLE", game.resources->library());
    game.vm->spawn(ScriptValue("TITLE_LOAD"));
    // 32 keys and 22 warnings each exceed what is shown by two: the last 30 keys start at t2 and
    // the last 20 warnings at w2.
    for (int i = 0; i < 32; ++i) world.keyLog.push_back({i, i % 2 ? "use" : "pickup", LogValue()});
    for (int i = 0; i < 22; ++i) world.warnings.push_back("w" + std::to_string(i));
    game.vm->globals.erase("_difficulty_level");

    const auto lines = world.whereAmI();
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "Level TITLE, camera CAM1, tick 0, difficulty ?");
    EXPECT_EQ(lines[1], "God mode: on");
    EXPECT_EQ(lines[2], "GUARD1: HP 40, motion STAND, combat true, heading -45");
    EXPECT_EQ(lines[3], "Position (-12, 5, 0)");
    // Items are matched by owner and listed by name; one without a slot shows a question mark.
    EXPECT_EQ(lines[4], "Carrying: KEY (RTHAND), SPAREKEY (?), SWORD (RTHAND)");
    // GUARD1 is the player and GUARD2 has lost its position, so no figure remains to list.
    EXPECT_EQ(lines[5], "Figures: none");
    EXPECT_EQ(lines[6], "Scripts running: TITLE_LOAD");
    // rfind with position 0 looks only at the start of the text, so a result of 0 means the line
    // begins with this prefix.
    EXPECT_EQ(lines[7].rfind("Last keys: t2 pickup, t3 use, t4 pickup, ", 0), 0u) << lines[7];
    EXPECT_EQ(lines[7].substr(lines[7].size() - 19), "t30 pickup, t31 use");
    EXPECT_EQ(lines[8].rfind("Warnings: w2 | w3 | ", 0), 0u) << lines[8];
    EXPECT_EQ(lines[8].substr(lines[8].size() - 9), "w20 | w21");
}

TEST(PlayLogTest, ReportAssemblesTheSnapshotAndBothSessions) {
    TempGameFolder folder(false);
    folder.writeText("Tarnveil.log", "old one\nold two\n");
    PlayLog log(folder.path() / "Tarnveil.log", 10, [] { return std::int64_t{60}; });
    log.note("game started: level TITLE");

    const std::string report = log.report(nullptr, "Tarnveil 1.0", "It fell.");
    // The null world gives the sentence about no running game, and the clock's 60 seconds appear
    // as 00:01:00. The file written before construction supplies the previous session.
    EXPECT_EQ(report, "Tarnveil bug report\nTarnveil 1.0\nWritten 1970-01-01T00:01:00Z\n\n"
                      "What happened:\nIt fell.\n\nWHERE YOU WERE\nNo game was running.\n\n"
                      "THIS SESSION\n1970-01-01T00:01:00Z game started: level TITLE\n\n"
                      "PREVIOUS SESSION (the end of it; after a crash, the lines before the crash)\nold one\nold two\n");

    auto game = RunningGame::start();
    PlayLog fresh(std::nullopt, 10);
    const std::string plain = fresh.report(game.world.get(), "app", "");
    // An empty description and a log without a previous file each leave out their whole section,
    // heading included.
    EXPECT_EQ(plain.find("What happened:"), std::string::npos);
    EXPECT_EQ(plain.find("PREVIOUS SESSION"), std::string::npos);
    EXPECT_NE(plain.find("WHERE YOU WERE\nLevel TITLE, camera CAM1"), std::string::npos);

    TempGameFolder blank(false);
    blank.writeText("Tarnveil.log", "\n\n");
    PlayLog afterBlank(blank.path() / "Tarnveil.log", 10);
    const std::string withEmpty = afterBlank.report(nullptr, "app", "");
    // A previous file with only blank lines still counts as a session: its heading stays, followed
    // by an empty text.
    EXPECT_NE(withEmpty.find("before the crash)\n\n"), std::string::npos);
}
