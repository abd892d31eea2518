/*
 * Exercises autosaving at three levels: the naming and pruning helpers, the Writer that puts bytes
 * into a folder, and saveIfDue, which decides from a World whether a save is due. Writer::start
 * begins a write, wait lets it finish, and takeLines hands over one log line per finished write,
 * so the tests call them in that order before looking at the folder. saveIfDue passes those lines
 * to the log callback on a later call. The last test follows a save all the way from a running
 * world to a restored one.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/script/ScriptVM.hpp"
#include "core/world/GameSession.hpp"
#include "core/world/World.hpp"
#include "host/Autosave.hpp"
#include "tests/support/FileText.hpp"
#include "demo/TempGameFolder.hpp"
#include "core/save/ExportedState.hpp"
#include "core/save/Im1.hpp"
#include "core/save/Misc.hpp"
#include "tests/support/SavableGame.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;
namespace fs = std::filesystem;

namespace {

// std::tm counts years from 1900 and months from 0, so at(2025, 1, 31, ...) stores tm_year 125 and
// tm_mon 0. The fields not set here stay zero.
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

// Three bytes are enough for the writer tests, which compare file text and names and do not unpack
// what was written.
const std::vector<std::uint8_t> save{'I', 'M', '1'};

} // namespace

// The level goes into the name almost as it stands: spaces and case are kept, but each slash
// becomes an underscore, so "../../x/LAB" gives ".._.._x_LAB". A level made up of dots alone has
// them replaced too, ".." giving "__". The year is padded to four digits, which keeps order by
// name equal to order by time.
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
        // filename() returns the part after the last separator, so equality shows that no level
        // text can turn the name into a path to another folder.
        EXPECT_EQ(fs::path(name).filename().string(), name) << c.level;
    }
}

TEST(AutosaveTest, WriterWritesPrunesAndReportsOnce) {
    TempGameFolder folder(false);
    // Nothing here creates Autosaves; the first write has to make the folder itself.
    const fs::path directory = folder.path() / "Autosaves";
    Autosave::Writer writer;
    writer.start(directory, "2025-01-01 10.00.00 LAB.IM1", save);
    writer.wait();
    EXPECT_EQ(fileText(directory / "2025-01-01 10.00.00 LAB.IM1"), "IM1");
    EXPECT_EQ(writer.takeLines(), (std::vector<std::string>{"autosave 2025-01-01 10.00.00 LAB.IM1"}));
    // Taking the lines empties the list, so a second call without a new write returns nothing.
    EXPECT_TRUE(writer.takeLines().empty());

    // Two writes in a row: the second waits for the first, and both lines come, in order.
    writer.start(directory, "2025-01-02 10.00.00 LAB.IM1", save);
    writer.start(directory, "2025-01-03 10.00.00 LAB.IM1", save);
    writer.wait();
    EXPECT_EQ(writer.takeLines(), (std::vector<std::string>{"autosave 2025-01-02 10.00.00 LAB.IM1",
                                                           "autosave 2025-01-03 10.00.00 LAB.IM1"}));
}

// Age is judged by name, not by file time: the files of a case are all created within moments of
// each other. With five old names and one written, six match and the lowest goes. In the clock
// case 02.05.00 sorts first but was just written, so 02.10.00 goes instead. GAME1.IM1 takes one of
// the five places, because 'G' sorts after the digits. The extension match is case-sensitive, so
// .im1 files are neither counted nor removed.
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
        // The expected lists are in sorted order, with capitals and digits ahead of small letters,
        // which is why notes.txt stands last.
        EXPECT_EQ(folderNames(folder.path()), c.after) << c.name;
        EXPECT_EQ(writer.takeLines(), (std::vector<std::string>{"autosave " + c.written})) << c.name;
    }

    TempGameFolder folder(false);
    // Called directly, prune lets the filesystem error out to the caller.
    EXPECT_THROW(Autosave::prune(folder.path() / "missing", "x.IM1"), fs::filesystem_error);
}

TEST(AutosaveTest, WriteFailureIsOneLine) {
    TempGameFolder folder(false);
    // A plain file takes the place of the folder, so no directory can be created beneath it and
    // the write has to fail.
    const fs::path blocked = folder.writeText("Autosaves", "a file where the folder should be");
    Autosave::Writer writer;
    writer.start(blocked / "deeper", "2025-01-01 10.00.00 LAB.IM1", save);
    writer.wait();
    const auto lines = writer.takeLines();
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 matches only at the start, making this a prefix test. The rest of the
    // line is left open.
    EXPECT_EQ(lines[0].rfind("autosave failed: ", 0), 0u) << lines[0];
}

TEST(AutosaveTest, DueLevelIsMarkedFirstAndAFailureIsNotRetried) {
    SavableGame game;
    fs::remove_all(game.env.initgame()); // a new game that cannot be saved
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
    // A recognisable error is planted beforehand, so that the checks below can tell whether the
    // failed autosave replaced or cleared the one waiting for the player.
    world.fileError = World::FileError{true, 3, "not shown yet"};
    Autosave::saveIfDue(world, directory, log, now, writer);
    // The level is marked even though saving failed. That mark is what makes the next call do
    // nothing, rather than fail and log again on every call.
    EXPECT_EQ(world.autosavedLevel, world.level);
    EXPECT_EQ(lines, (std::vector<std::string>{"autosave failed: INITGAME not found"}));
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

TEST(AutosaveTest, ADueLevelIsWrittenByTheWriterAndRestores) {
    SavableGame game;
    game.makeBusy();
    World& world = *game.world;
    world.keyboardCaptured = false; // a captured keyboard forbids saving
    const fs::path directory = game.saves.path() / "Autosaves";
    // Five names from the year 2000 sort before today's, so the new save is the sixth and pushes
    // out exactly the first of them.
    const std::vector<std::string> older{"2000-01-01 10.00.00 TITLE.IM1", "2000-01-02 10.00.00 TITLE.IM1",
                                         "2000-01-03 10.00.00 TITLE.IM1", "2000-01-04 10.00.00 TITLE.IM1",
                                         "2000-01-05 10.00.00 TITLE.IM1"};
    for (const auto& name : older) game.saves.writeText("Autosaves/" + name, "old");
    game.saves.writeText("Autosaves/notes.im1", "kept");
    std::vector<std::string> lines;
    const auto log = [&](const std::string& line) { lines.push_back(line); };
    const auto now = std::chrono::system_clock::now();
    // Built from the same time point that saveIfDue receives; a second reading of the clock could
    // differ by a second and give another name.
    const std::string name = Autosave::fileName(Autosave::localTime(now), "TITLE");
    const auto savesDir = world.savesDir;
    world.fileError = World::FileError{false, 3, "not shown yet"};
    // Taken before the save and compared after it, since autosaving must leave the state of the
    // running game as it was.
    const std::string digest = world.stateDigest();
    Autosave::Writer writer;

    Autosave::saveIfDue(world, directory, log, now, writer);
    EXPECT_TRUE(lines.empty()) << "the line comes at the next tick";
    EXPECT_EQ(world.autosavedLevel, "TITLE");
    EXPECT_EQ(world.savesDir, savesDir);
    EXPECT_EQ(world.fileError, (World::FileError{false, 3, "not shown yet"}));
    EXPECT_EQ(world.stateDigest(), digest);
    // Without the wait the write might still be running at the next call, and its line would not
    // be there to collect.
    writer.wait();
    Autosave::saveIfDue(world, directory, log, now, writer);
    EXPECT_EQ(lines, std::vector<std::string>{"autosave " + name});
    EXPECT_EQ(folderNames(game.saves.path()), std::vector<std::string>{"Autosaves"}) << "nothing in the saves folder";

    std::vector<std::string> expected(older.begin() + 1, older.end());
    expected.push_back(name);
    expected.push_back("notes.im1");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folderNames(directory), expected) << "five kept, the oldest gone";

    // A real saved game of the moment: it restores with the same figures, items, variables and processes.
    const Bytes bytes = readWholeFile(directory / name);
    // The name stored inside the save is that of slot 1, although the file itself carries the
    // dated name.
    EXPECT_EQ(Misc(Im1::unpack(bytes).files.at("MISC.DAT")).saveName, "GAME1.IM1");
    const auto restored = GameSession::restoreSaved(world.resources, bytes, game.saves.path() / "restored.d");
    const ExportedState a = world.exportState();
    const ExportedState b = restored->world->exportState();
    EXPECT_EQ(b.level, a.level);
    EXPECT_EQ(b.vars, a.vars);
    EXPECT_EQ(b.lists, a.lists);
    EXPECT_EQ(b.figures, a.figures);
    EXPECT_EQ(b.items, a.items);
    EXPECT_EQ(b.itemOrder, a.itemOrder);
    EXPECT_EQ(b.missiles, a.missiles);
    // Tasks are compared by number only, unlike the other parts of the state, which must be equal
    // in content.
    EXPECT_EQ(b.tasks.size(), a.tasks.size());
}
