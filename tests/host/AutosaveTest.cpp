#include <gtest/gtest.h>

#include <algorithm>

#include "core/script/ScriptVM.hpp"
#include "core/world/World.hpp"
#include "host/Autosave.hpp"
#include "tests/support/FileText.hpp"
#include "demo/TempGameFolder.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;
namespace fs = std::filesystem;

namespace {

std::tm at(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

std::vector<std::string> names(const fs::path& directory) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(directory)) found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
}

const std::vector<std::uint8_t> save{'I', 'M', '1'};

} // namespace

TEST(AutosaveTest, FileNames) {
    const struct {
        std::tm local;
        const char* level;
        const char* expected;
    } cases[] = {
        {at(2025, 1, 31, 18, 4, 9), "LAB", "2025-01-31 18.04.09 LAB.IM1"},
        {at(2025, 12, 1, 0, 0, 0), "TITLE", "2025-12-01 00.00.00 TITLE.IM1"},
        {at(999, 3, 4, 23, 59, 59), "lab 2", "0999-03-04 23.59.59 lab 2.IM1"},
        {at(2025, 1, 31, 18, 4, 9), "../../x/LAB", "2025-01-31 18.04.09 .._.._x_LAB.IM1"},
        {at(2025, 1, 31, 18, 4, 9), ".", "2025-01-31 18.04.09 _.IM1"},
        {at(2025, 1, 31, 18, 4, 9), "..", "2025-01-31 18.04.09 __.IM1"},
        {at(2025, 1, 31, 18, 4, 9), "", "2025-01-31 18.04.09 .IM1"},
    };
    for (const auto& c : cases) {
        const std::string name = Autosave::fileName(c.local, c.level);
        EXPECT_EQ(name, c.expected) << c.level;
        EXPECT_EQ(fs::path(name).filename().string(), name) << c.level;
    }
}

TEST(AutosaveTest, WriterWritesPrunesAndReportsOnce) {
    TempGameFolder folder(false);
    const fs::path directory = folder.path() / "Autosaves";
    Autosave::Writer writer;
    writer.start(directory, "2025-01-01 10.00.00 LAB.IM1", save);
    writer.wait();
    EXPECT_EQ(fileText(directory / "2025-01-01 10.00.00 LAB.IM1"), "IM1");
    EXPECT_EQ(writer.takeLines(), (std::vector<std::string>{"autosave 2025-01-01 10.00.00 LAB.IM1"}));
    EXPECT_TRUE(writer.takeLines().empty());

    // Two writes in a row: the second waits for the first, and both lines come, in order.
    writer.start(directory, "2025-01-02 10.00.00 LAB.IM1", save);
    writer.start(directory, "2025-01-03 10.00.00 LAB.IM1", save);
    writer.wait();
    EXPECT_EQ(writer.takeLines(), (std::vector<std::string>{"autosave 2025-01-02 10.00.00 LAB.IM1",
                                                           "autosave 2025-01-03 10.00.00 LAB.IM1"}));
}

TEST(AutosaveTest, PruningKeepsTheFiveNewestAndTheOneJustWritten) {
    const struct {
        const char* name;
        std::vector<std::string> before;
        std::string written;
        std::vector<std::string> after;
    } cases[] = {
        {"a sixth removes the oldest",
         {"2025-01-01 1.IM1", "2025-01-02 1.IM1", "2025-01-03 1.IM1", "2025-01-04 1.IM1", "2025-01-05 1.IM1"},
         "2025-01-06 1.IM1",
         {"2025-01-02 1.IM1", "2025-01-03 1.IM1", "2025-01-04 1.IM1", "2025-01-05 1.IM1", "2025-01-06 1.IM1"}},
        {"other extensions stay",
         {"2025-01-01 1.im1", "2025-01-02 1.IM1.bak", "notes.txt", "2025-01-03 1.IM1", "2025-01-04 1.IM1",
          "2025-01-05 1.IM1", "2025-01-06 1.IM1"},
         "2025-01-07 1.IM1",
         {"2025-01-01 1.im1", "2025-01-02 1.IM1.bak", "2025-01-03 1.IM1", "2025-01-04 1.IM1", "2025-01-05 1.IM1",
          "2025-01-06 1.IM1", "2025-01-07 1.IM1", "notes.txt"}},
        {"a leftover slot file counts and sorts last",
         {"GAME1.IM1", "2025-01-01 1.IM1", "2025-01-02 1.IM1", "2025-01-03 1.IM1", "2025-01-04 1.IM1"},
         "2025-01-05 1.IM1",
         {"2025-01-02 1.IM1", "2025-01-03 1.IM1", "2025-01-04 1.IM1", "2025-01-05 1.IM1", "GAME1.IM1"}},
        {"the clocks went back: the new name sorts first and stays",
         {"2025-10-26 02.10.00 1.IM1", "2025-10-26 02.20.00 1.IM1", "2025-10-26 02.30.00 1.IM1",
          "2025-10-26 02.40.00 1.IM1", "2025-10-26 02.50.00 1.IM1"},
         "2025-10-26 02.05.00 1.IM1",
         {"2025-10-26 02.05.00 1.IM1", "2025-10-26 02.20.00 1.IM1", "2025-10-26 02.30.00 1.IM1",
          "2025-10-26 02.40.00 1.IM1", "2025-10-26 02.50.00 1.IM1"}},
        {"five or fewer: nothing goes", {"2025-01-01 1.IM1"}, "2025-01-02 1.IM1",
         {"2025-01-01 1.IM1", "2025-01-02 1.IM1"}},
    };
    for (const auto& c : cases) {
        TempGameFolder folder(false);
        for (const auto& name : c.before) folder.writeText(name, "old");
        Autosave::Writer writer;
        writer.start(folder.path(), c.written, save);
        writer.wait();
        EXPECT_EQ(names(folder.path()), c.after) << c.name;
        EXPECT_EQ(writer.takeLines(), (std::vector<std::string>{"autosave " + c.written})) << c.name;
    }

    TempGameFolder folder(false);
    EXPECT_THROW(Autosave::prune(folder.path() / "missing", "x.IM1"), fs::filesystem_error);
}

TEST(AutosaveTest, WriteFailureIsOneLine) {
    TempGameFolder folder(false);
    const fs::path blocked = folder.writeText("Autosaves", "a file where the folder should be");
    Autosave::Writer writer;
    writer.start(blocked / "deeper", "2025-01-01 10.00.00 LAB.IM1", save);
    writer.wait();
    const auto lines = writer.takeLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("autosave failed: ", 0), 0u) << lines[0];
}

TEST(AutosaveTest, DueLevelIsMarkedFirstAndAFailureIsNotRetried) {
    const auto game = RunningGame::start();
    World& world = *game.world;
    TempGameFolder folder(false);
    const fs::path directory = folder.path() / "Autosaves";
    std::vector<std::string> lines;
    const auto log = [&](const std::string& line) { lines.push_back(line); };
    const auto now = std::chrono::system_clock::now();
    Autosave::Writer writer;

    Autosave::saveIfDue(world, directory, log, now, writer);
    EXPECT_TRUE(lines.empty()) << "no player, nothing due";
    EXPECT_FALSE(world.autosavedLevel);

    ASSERT_NE(world.makeFigure("PLAYER"), nullptr);
    world.savesDir = folder.path() / "Saves";
    world.fileError = World::FileError{true, 3, "not shown yet"};
    Autosave::saveIfDue(world, directory, log, now, writer);
    EXPECT_EQ(world.autosavedLevel, world.level);
    EXPECT_EQ(lines, (std::vector<std::string>{"autosave failed: saving games is not available yet"}));
    EXPECT_EQ(world.fileError, (World::FileError{true, 3, "not shown yet"}));
    EXPECT_EQ(world.savesDir, folder.path() / "Saves");
    EXPECT_FALSE(fs::exists(directory));

    Autosave::saveIfDue(world, directory, log, now, writer);
    EXPECT_EQ(lines.size(), 1u) << "not tried again on the same level";

    // Lines of finished writes reach the log on the next call, due or not.
    writer.start(directory, "2025-01-01 10.00.00 TITLE.IM1", save);
    writer.wait();
    Autosave::saveIfDue(world, directory, log, now, writer);
    EXPECT_EQ(lines.back(), "autosave 2025-01-01 10.00.00 TITLE.IM1");
}
