/*
 * Checks how a bug report folder is put together from a logs folder, an optional running World, a
 * PlayLog and a list of crash files. assemble writes report.txt, copies the session recordings and
 * the accepted crash files, and adds a slot-1 save when there is a world that can be saved.
 * keepCrashedRecording works earlier in the chain, setting aside the recording that assemble later
 * picks up as Session.crashed. The tests pass a fixed report time, so folder names and the age
 * limit for crashed recordings do not depend on the clock.
 */
#include <gtest/gtest.h>

#include "core/world/GameResources.hpp"
#include "core/world/GameSession.hpp"
#include "core/world/PlayLog.hpp"
#include "core/world/SessionRecorder.hpp"
#include "core/save/ExportedState.hpp"
#include "core/world/World.hpp"
#include "host/BugReport.hpp"
#include "tests/support/FileText.hpp"
#include "demo/GameBuilder.hpp"
#include "demo/TempGameFolder.hpp"
#include "tests/support/GameWithGamedat.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;
namespace fs = std::filesystem;
using std::chrono::system_clock;

namespace {

const system_clock::time_point reportTime = system_clock::from_time_t(1741111629); // 2025-03-04T18:07:09Z

// last_write_time takes a file_clock time, whose epoch may differ from that of system_clock, hence
// the conversion.
void setModified(const fs::path& path, system_clock::time_point when) {
    fs::last_write_time(path, std::chrono::file_clock::from_sys(when));
}

// A logs folder with the three recordings and a report folder beside it.
struct Folders {
    // Has to be declared first: members are initialised in order of declaration, and the two paths
    // below are made inside this folder.
    TempGameFolder root{false};
    fs::path logs = root.mkdir("Logs");
    fs::path in = root.mkdir("Logs/Reports/report");
    PlayLog playLog{std::nullopt, 100};

    // Each recording has text of its own, so a copy can be traced to its source. The file in
    // start.d shows whether subfolders are copied as well.
    Folders() {
        root.writeText("Logs/Session/session.jsonl", "now\n");
        root.writeText("Logs/Session.previous/session.jsonl", "before\n");
        root.writeText("Logs/Session.previous/start.d/MISC.DAT", "misc");
        root.writeText("Logs/Session.crashed/session.jsonl", "crashed\n");
    }
};

} // namespace

TEST(BugReportTest, AppLineAndFolderName) {
    EXPECT_EQ(BugReport::appLine("1.0 (7)", "Linux 6.1", std::nullopt, "E", std::nullopt),
              "App 1.0 (7), Linux 6.1, game folder \u201Cnone\u201D, language E");
    // The data report's lines follow the app line, each on a new line. The expected text is built
    // from data.lines() itself, so only the joining is tested here, not the wording.
    GameDataReport data;
    data.missing = {"DATA/1.FNT"};
    data.rowsChecked = 3;
    std::string expected = "App b, s, game folder \u201C/games/Tarnveil\u201D, language G";
    for (const auto& line : data.lines()) expected += "\n" + line;
    EXPECT_EQ(BugReport::appLine("b", "s", std::string("/games/Tarnveil"), "G", data), expected);

    // The time is in UTC, whatever the zone of the machine, with dots where a written time usually
    // has colons.
    EXPECT_EQ(BugReport::folderName(reportTime), "Tarnveil Report 2025-03-04T18.07.09Z");
    EXPECT_EQ(BugReport::folderName(system_clock::from_time_t(0)), "Tarnveil Report 1970-01-01T00.00.00Z");
}

TEST(BugReportTest, CrashedRecordingKept) {
    {
        TempGameFolder logs(false);
        logs.writeText("Session.crashed/session.jsonl", "older crash");
        BugReport::keepCrashedRecording(logs.path());
        EXPECT_EQ(fileText(logs.path() / "Session.crashed/session.jsonl"), "older crash") << "no Session, no change";
    }
    TempGameFolder logs(false);
    logs.writeText("Session/session.jsonl", "this crash");
    logs.writeText("Session.crashed/old.jsonl", "older crash");
    BugReport::keepCrashedRecording(logs.path());
    EXPECT_FALSE(fs::exists(logs.path() / "Session"));
    EXPECT_EQ(fileText(logs.path() / "Session.crashed/session.jsonl"), "this crash");
    // The earlier crash folder is replaced, not merged: a file that existed only there is gone.
    EXPECT_FALSE(fs::exists(logs.path() / "Session.crashed/old.jsonl"));
}

TEST(BugReportTest, WithoutAWorld) {
    // The limit is seven days and includes its end: 168 hours is still copied, 192 is not.
    const struct {
        const char* name;
        std::chrono::hours crashedAge;
        bool crashedCopied;
    } cases[] = {{"a day old", std::chrono::hours(24), true},
                 {"eight days old", std::chrono::hours(8 * 24), false},
                 {"a week to the second", std::chrono::hours(7 * 24), true}};
    for (const auto& c : cases) {
        Folders f;
        // The age is set on the folder itself, and only after Folders has filled it, because
        // creating a file in a folder renews the folder's modification time.
        setModified(f.logs / "Session.crashed", reportTime - c.crashedAge);
        BugReport::assemble(f.in, nullptr, f.playLog, "App x", "It fell.", f.logs, {}, reportTime);
        EXPECT_EQ(fileText(f.in / "Session/session.jsonl"), "now\n") << c.name;
        EXPECT_EQ(fileText(f.in / "Session.previous/start.d/MISC.DAT"), "misc") << c.name;
        EXPECT_EQ(fs::exists(f.in / "Session.crashed/session.jsonl"), c.crashedCopied) << c.name;
        const std::string report = fileText(f.in / "report.txt");
        EXPECT_EQ(report, f.playLog.report(nullptr, "App x", "It fell.")) << c.name;
        // With no world the report says so, and no save is put beside it.
        EXPECT_NE(report.find("No game was running."), std::string::npos) << c.name;
        EXPECT_FALSE(fs::exists(f.in / "GAME1.IM1")) << c.name;
    }

    // Missing recordings are simply left out; a report folder that is not there throws on the text.
    TempGameFolder empty(false);
    PlayLog playLog(std::nullopt, 10);
    BugReport::assemble(empty.path(), nullptr, playLog, "App", "", empty.path() / "Logs", {}, reportTime);
    EXPECT_EQ(fs::directory_iterator(empty.path())->path().filename(), "report.txt");
    EXPECT_THROW(BugReport::assemble(empty.path() / "missing", nullptr, playLog, "App", "", empty.path(), {},
                                     reportTime),
                 fs::filesystem_error);
}

TEST(BugReportTest, NothingFromOutsideTheEnginesFolders) {
    Folders f;
    const fs::path secret = f.root.writeText("secret.txt", "private");
    fs::create_symlink(secret, f.logs / "Session" / "link.txt");
    // This link leads to the root, which holds both secret.txt and the logs folder; following it
    // would copy the private file and lead back into the logs.
    fs::create_directory_symlink(f.root.path(), f.logs / "Session" / "linked folder");
    const fs::path crash = f.root.writeText("Logs/Crashes/tarnveil.crash", "stack");
    fs::create_symlink(secret, f.logs / "Crashes" / "sneaky.crash");
    const fs::path outside = f.root.writeText("elsewhere.crash", "not ours");

    // Of the five crash paths only the first may be copied. The second lies in Crashes but links
    // to a file outside, the third is plainly elsewhere, and the fourth begins with the logs
    // folder yet climbs out of it: Logs/Crashes/../.. is the root. The last does not exist and
    // must not make assemble throw.
    BugReport::assemble(f.in, nullptr, f.playLog, "App", "", f.logs,
                        {crash, f.logs / "Crashes" / "sneaky.crash", outside, f.logs / "Crashes" / ".." / ".." /
                                                                                  "elsewhere.crash",
                         f.logs / "Crashes" / "gone.crash"},
                        reportTime);
    EXPECT_EQ(fileText(f.in / "Session/session.jsonl"), "now\n");
    // symlink_status looks at the link itself. A plain exists would follow it, and so report a
    // copied link with a missing target as absent.
    EXPECT_FALSE(fs::exists(fs::symlink_status(f.in / "Session/link.txt")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(f.in / "Session/linked folder")));
    EXPECT_EQ(fileText(f.in / "tarnveil.crash"), "stack");
    EXPECT_FALSE(fs::exists(f.in / "sneaky.crash"));
    EXPECT_FALSE(fs::exists(f.in / "elsewhere.crash"));
}

TEST(BugReportTest, WithAWorld) {
    Folders f;
    const GameWithGamedat env;
    const auto session = GameSession::newGame(std::make_shared<GameResources>(env.game()));
    World& world = *session->world;
    fs::remove_all(f.logs / "Session");
    world.recorder = SessionRecorder::start(f.logs / "Session", *session);
    // This folder does not exist yet, so a save that went to the player's place would show by
    // creating it.
    world.savesDir = f.root.path() / "Saves";
    world.fileError = World::FileError{true, 2, "not shown yet"};

    BugReport::assemble(f.in, &world, f.playLog, "App", "", f.logs, {}, reportTime);
    // The checkpoint has to be recorded before the session folder is copied, or the copy would end
    // without it.
    const auto lines = fileLines(f.in / "Session/session.jsonl");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines.back().find("\"digest\""), std::string::npos) << "the recording ends with a checkpoint";
    EXPECT_EQ(world.fileError, (World::FileError{true, 2, "not shown yet"}));
    EXPECT_EQ(world.savesDir, f.root.path() / "Saves");
    EXPECT_FALSE(fs::exists(f.root.path() / "Saves")) << "the player's saves are not touched";
    const std::string report = fileText(f.in / "report.txt");
    EXPECT_NE(report.find("Level TITLE"), std::string::npos);

    // The slot-1 save in the report folder is a saved game of the moment that restores.
    ASSERT_TRUE(fs::is_regular_file(f.in / "GAME1.IM1"));
    const auto restored = GameSession::restoreSaved(world.resources, readWholeFile(f.in / "GAME1.IM1"),
                                                    f.root.path() / "restored.d");
    EXPECT_EQ(restored->world->level, "TITLE");
    // The level alone would also match a fresh game at TITLE, so the figure states are compared
    // too.
    EXPECT_EQ(restored->world->exportState().figureStates, world.exportState().figureStates);
}

TEST(BugReportTest, AWorldThatCannotBeSavedStillGivesTheReport) {
    Folders f;
    const GameWithGamedat env(GameBuilder::smallGame(), std::nullopt); // no start state: no save
    const auto session = GameSession::newGame(std::make_shared<GameResources>(env.game()));
    World& world = *session->world;
    BugReport::assemble(f.in, &world, f.playLog, "App", "", f.logs, {}, reportTime);
    EXPECT_FALSE(fs::exists(f.in / "GAME1.IM1"));
    EXPECT_TRUE(fs::exists(f.in / "report.txt"));
    // The failed save must leave no trace in the world: neither an error to show nor a saves
    // folder that was not set before.
    EXPECT_EQ(world.fileError, std::nullopt) << "nothing for the player to see";
    EXPECT_EQ(world.savesDir, std::nullopt);
}
