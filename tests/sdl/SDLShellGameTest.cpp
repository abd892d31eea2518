/*
 * Drives the shell through start-up, the folder question, loading a saved game and reporting
 * failures, with message boxes answered from a prepared list instead of by a player. A test fills
 * answers, calls make with an environment, changes the shell if it needs to, and only then calls
 * start, because start already reads the folder and may ask questions. What happened is then read
 * from boxes, the log lines, the settings store and the session. DialogTest adds a folder dialog
 * whose answer arrives later as an SDL event.
 */
#include "sdl/SDLShell.hpp"

#include <SDL.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>

#include "core/data/Digest.hpp"
#include "core/save/Im1.hpp"
#include "core/world/GameSession.hpp"
#include "core/world/World.hpp"
#include "demo/SaveGameBuilder.hpp"
#include "tests/support/FileText.hpp"
#include "tests/support/SavedGameFixture.hpp"
#include "tests/support/TemporaryFolderAt.hpp"
#include "host/HostText.hpp"
#include "sdl/SDLLog.hpp"
#include "tests/sdl/ShellFixture.hpp"

namespace tarnveil {
namespace {

namespace fs = std::filesystem;
using fixtures::fileText;
using shelltest::ShellTest;

// Matches only at the start of a line: rfind with position 0 cannot find the prefix further in.
// Callers can so leave out the end of a message, such as a system error text.
bool hasLine(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const auto& line : lines)
        if (line.rfind(prefix, 0) == 0) return true;
    return false;
}

// The folder TARNVEIL_DATA names is the one refused, whatever folder is stored; only a stored folder tried on its
// own is reported gone.
TEST_F(ShellTest, BadEnvironmentFolderIsNamedInTheQuestion) {
    fixtures::TempGameFolder noRooms(false);
    // An empty TARNVEIL.EXE is not enough for a folder to be accepted; the cases below expect this
    // one to be refused.
    noRooms.writeText("TARNVEIL.EXE", "");
    const std::string named = noRooms.path().string();
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        std::optional<std::string> environment;
        std::string message;
        std::string detail;
    };
    const Case cases[] = {
        {"with a stored folder", "/nowhere/game", named, SDLShell::question, SDLShell::rejectedDataFolder(named)},
        {"without one", std::nullopt, named, SDLShell::question, SDLShell::rejectedDataFolder(named)},
        {"missing folder", std::nullopt, "/nowhere/else", SDLShell::question,
         SDLShell::rejectedDataFolder("/nowhere/else")},
        {"stored folder gone", "/nowhere/game", std::nullopt, HostText::folderGone("/nowhere/game"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each case keeps a folder stored by one case from being seen by the next.
        store = std::make_shared<MemoryStore>();
        if (c.stored) store->set(*c.stored, "GameFolderPath");
        boxes.clear();
        // Button 1 is "Quit", the second title checked below, so each case ends after a single
        // question.
        answers = {1};
        SDLShell::Environment env;
        if (c.environment) env["TARNVEIL_DATA"] = *c.environment;
        make(env);
        shell->start();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].message, c.message);
        EXPECT_EQ(boxes[0].detail, c.detail);
        EXPECT_EQ(boxes[0].buttons, (std::vector<std::string>{"Choose Folder\u2026", "Quit"}));
        EXPECT_FALSE(boxes[0].warning);
        EXPECT_TRUE(shell->quit);
        // Refusing a folder neither erases nor replaces the stored one: "/nowhere/game" is still
        // there afterwards, and where nothing was stored nothing has been added.
        EXPECT_EQ(store->string("GameFolderPath"), c.stored);
        shell->shutdown();
    }
    EXPECT_NE(SDLShell::rejectedDataFolder(named).find("\u201C" + named + "\u201D"), std::string::npos);
}

TEST_F(ShellTest, NoFolderKnownAsksTheStandardQuestion) {
    // -1 is a box closed without pressing a button; it has to count as "Quit", not as the first
    // button.
    answers = {-1};
    make();
    shell->start();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, SDLShell::question);
    EXPECT_TRUE(shell->quit) << "closing the box quits";
    EXPECT_EQ(shell->session(), nullptr);
}

// A display that cannot show message boxes: the words of each box go to standard error and the play log, and a
// question whose answer would end the program ends it as a failure.
TEST_F(ShellTest, BoxesThatCannotBeShownAreWrittenOutAndAnUnansweredQuestionFails) {
    const auto unreadable = fixtures::GameBuilder::smallGame().build();
    // Without this file the folder still passes as a game but its data cannot be loaded, so the
    // last case gets an alert first and the question after it, two boxes in all.
    fs::remove(unreadable->path() / "DATA/1.FNT");
    fixtures::TempGameFolder unknown(false);
    struct Case {
        const char* name;
        SDLShell::Environment env;
        std::vector<std::string> texts;
    };
    const auto unreadableAlert =
        HostText::unreadableAlert("DATA/1.FNT", unreadable->path().string()).message;
    const Case cases[] = {
        {"no folder known", {}, {SDLShell::question}},
        {"no game in the folder", {{"TARNVEIL_DATA", unknown.path().string()}}, {SDLShell::question}},
        {"data unreadable", {{"TARNVEIL_DATA", unreadable->path().string()}}, {unreadableAlert, SDLShell::question}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(c.env);
        // The real log replaces the one that collects lines in memory, since this test reads
        // standard error and Tarnveil.log. It must be in place before start, which is where the
        // boxes come up.
        shell->log = std::make_shared<SDLLog>();
        int asked = 0;
        shell->messageBoxes = [&](const SDLShell::MessageBox&) -> std::optional<int> {
            ++asked;
            // Empty says that the box could not be shown at all, unlike -1 for a box the player
            // closed.
            return std::nullopt;
        };
        int status = 0;
        const std::string err = shelltest::outputOf(2, [&] {
            shell->start();
            // start already meets the unanswered question; run then hands back the failure as the
            // exit status 1.
            status = shell->run();
        });
        EXPECT_EQ(status, 1);
        EXPECT_EQ(asked, static_cast<int>(c.texts.size()));
        const std::string log = fileText(home.path() / "logs" / "Tarnveil.log");
        for (const std::string& text : c.texts) {
            // Only the first 20 characters of each text are looked for, so whatever follows them
            // in the output may differ.
            EXPECT_NE(err.find("sdl: Tarnveil: " + text.substr(0, 20)), std::string::npos) << err;
            EXPECT_NE(log.find("Tarnveil: " + text.substr(0, 20)), std::string::npos) << log;
        }
    }
}

TEST_F(ShellTest, ABoxThatCannotBeShownWhileTheGameRunsLeavesItRunning) {
    startOn(fixtures::demoGame());
    shell->messageBoxes = [](const SDLShell::MessageBox&) -> std::optional<int> { return std::nullopt; };
    World& world = *shell->session()->world;
    // The error is set by hand, so the report can be checked without a save or load that really
    // fails.
    world.fileError = World::FileError{true, 4, "There is no saved game in this slot."};
    shell->reportFileError(world);
    const auto alert = HostText::fileError(true, 4, "There is no saved game in this slot.");
    EXPECT_TRUE(hasLine(log->lines, "error sdl: Tarnveil: " + alert.message));
    EXPECT_FALSE(shell->quit);
    // Compare the test above: an alert that cannot be shown over a running game does not turn into
    // a failed exit, because no answer was needed to go on.
    EXPECT_EQ(shell->exitStatus, 0);
}

// A fake zenity on PATH answers the folder dialog.
class DialogTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // getenv gives null when PATH is unset, which a std::string must not be built from. The
        // value is copied because the setenv below may invalidate the pointer.
        const char* path = std::getenv("PATH");
        oldPath = path ? path : "";
        ::setenv("PATH", bin.path().c_str(), 1);
    }
    void TearDown() override {
        ::setenv("PATH", oldPath.c_str(), 1);
        ShellTest::TearDown();
    }
    void answerWith(const fs::path& folder) {
        // PATH holds only the bin folder now, so the script names its shell by absolute path and
        // relies on printf being built into it. Single quotes keep spaces in the folder's name
        // together; a name with a single quote in it would break the script.
        const auto file = bin.writeText("zenity", "#!/bin/sh\nprintf '%s\\n' '" + folder.string() + "'\n");
        ::chmod(file.c_str(), 0755);
    }
    // Handles events until the dialog's answer was delivered.
    void deliverAnswer() {
        SDL_Event event;
        // SDL_WaitEvent blocks until something arrives, so call this only when a dialog has been
        // opened. Other events that come first are handled as usual, and the loop goes on to the
        // next one.
        while (SDL_WaitEvent(&event) == 1) {
            const bool answer = event.type == shell->folderEvent;
            shell->handle(event);
            if (answer) return;
        }
    }
    fixtures::TempGameFolder bin{false};
    std::string oldPath;
};

TEST_F(DialogTest, FolderTwoLevelsAboveTheGameIsFoundAndStored) {
    fixtures::TempGameFolder outer(false);
    const auto built = fixtures::GameBuilder::smallGame().build();
    const fs::path inner = outer.path() / "GOG Games" / "Tarnveil";
    fs::create_directories(inner);
    fs::copy(built->path(), inner, fs::copy_options::recursive);
    // The dialog names the outermost folder, while the game lies in "GOG Games/Tarnveil" below it,
    // so the shell has to search downwards.
    answerWith(outer.path());
    answers = {0};
    make();
    shell->start();
    deliverAnswer();
    ASSERT_NE(shell->session(), nullptr);
    // What is stored is the folder where the game was found, not the one that was picked, so the
    // next start needs no search.
    EXPECT_EQ(store->string("GameFolderPath"), inner.string());
    EXPECT_EQ(shell->game->url(), inner);
}

TEST_F(DialogTest, AFolderWithoutTheGameIsRefusedAndAskedAgain) {
    fixtures::TempGameFolder empty(false);
    // The trailing "." makes the last component of the path ".", which is the name the refusal is
    // expected to show below.
    answerWith(empty.path() / ".");
    // 0 opens the dialog, -1 closes the warning about the refused folder, and 1 quits when the
    // question comes back.
    answers = {0, -1, 1};
    make();
    shell->start();
    deliverAnswer();
    ASSERT_GE(boxes.size(), 3u);
    EXPECT_EQ(boxes[1].message, HostText::notAGameFolder(".").message);
    EXPECT_TRUE(boxes[1].warning);
    EXPECT_EQ(boxes[2].message, SDLShell::question);
    EXPECT_TRUE(shell->quit);
    // A refused folder must not be stored, or the next start would try it again.
    EXPECT_FALSE(store->object("GameFolderPath"));
}

TEST_F(DialogTest, WithoutZenityThePlayerIsToldToSetTheFolder) {
    // answerWith is not called, so the bin folder on PATH has no zenity. All three boxes come up
    // inside start, and there is no dialog event to wait for: 0 asks for the dialog, 0 closes the
    // explanation, 1 quits.
    answers = {0, 0, 1};
    make();
    shell->start();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_NE(boxes[1].detail.find("TARNVEIL_DATA"), std::string::npos);
    EXPECT_NE(boxes[1].detail.find("\u201CGameFolderPath\u201D"), std::string::npos);
    EXPECT_EQ(boxes[2].message, SDLShell::question);
    EXPECT_TRUE(shell->quit);
}

TEST_F(ShellTest, MissingFilesOfTheReleaseTableStopTheGameWithABox) {
    gameFolder = fixtures::GameBuilder::smallGame().build();
    // DATA/1.FNT exists and ZZZ.DAT does not. The digest "00" cannot equal a 32-digit MD5 text,
    // yet the alert below lists only ZZZ.DAT: a file that differs is not counted as missing.
    static const std::array<ReleaseRow, 2> table = {{{"DATA/1.FNT", 1, "00"}, {"ZZZ.DAT", 5, "00"}}};
    answers = {0, 1};
    make({{"TARNVEIL_DATA", gameFolder->path().string()}});
    shell->releaseTable = table;
    shell->start();
    ASSERT_EQ(boxes.size(), 2u);
    const auto alert = HostText::incompleteAlert(gameFolder->path().filename().string(), {"ZZZ.DAT"});
    EXPECT_EQ(boxes[0].message, alert.message);
    EXPECT_EQ(boxes[0].detail, alert.info);
    EXPECT_TRUE(boxes[0].warning);
    EXPECT_EQ(boxes[1].message, SDLShell::question);
    EXPECT_EQ(shell->session(), nullptr);
}

TEST_F(ShellTest, UnreadableResourcesAndAFailedNewGameAreReported) {
    struct Case {
        std::string remove;
        std::string line;
        std::string box;
    };
    // The two files fail at different stages: without the font the game data does not load, while
    // without TITLE.IFF the data loads and the new game fails. The first alert is built from "x"
    // and "y" because its message must not depend on the file or folder; only the message is
    // compared.
    const Case cases[] = {
        {"DATA/1.FNT", "error game: game data: ", HostText::unreadableAlert("x", "y").message},
        {"INITGAME/TITLE.IFF", "error game: new game: ", SDLShell::newGameFailed},
    };
    for (const Case& c : cases) {
        boxes.clear();
        log->lines.clear();
        gameFolder = fixtures::GameBuilder::smallGame().build();
        fs::remove(gameFolder->path() / c.remove);
        answers = {0, 1};
        make({{"TARNVEIL_DATA", gameFolder->path().string()}});
        shell->start();
        EXPECT_TRUE(hasLine(log->lines, c.line)) << c.remove;
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes[0].message, c.box);
        EXPECT_TRUE(boxes[0].warning);
        EXPECT_EQ(shell->session(), nullptr);
        shell->shutdown();
    }
}

// A new game chosen in the options that cannot start is reported once, and the game that ran goes on.
TEST_F(ShellTest, ANewGameThatCannotStartWhileTheGameRunsIsReportedOnce) {
    startOn(fixtures::GameBuilder::smallGame());
    const auto running = shell->session();
    ASSERT_NE(running, nullptr);
    ASSERT_TRUE(boxes.empty());
    // The file is removed only after the first session has started, so the running game is intact
    // and just the next new game fails.
    fs::remove(gameFolder->path() / "INITGAME/TITLE.IFF");
    running->world->performOptionAction(std::string("unsupported:new"));
    const std::int64_t before = running->vm->tick;
    // With virtualNow set the shell takes its time from here instead of the real clock, so ten
    // frames advance the game by the same amount on any machine.
    shell->virtualNow = 0.0;
    for (int i = 0; i < 10; ++i) {
        *shell->virtualNow += SDLShell::smokeStep;
        shell->frame(SDLShell::smokeAdvance);
    }
    // Ten frames and one box: the request has to be dropped once it has failed, or each following
    // frame would try and report it again.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, SDLShell::newGameFailed);
    EXPECT_EQ(shell->session(), running);
    EXPECT_GE(running->vm->tick, before + 9) << "the game advances every frame but the one that asked";
    EXPECT_FALSE(shell->quit);
}

TEST_F(ShellTest, UnknownDataNoticeComesOncePerFingerprint) {
    gameFolder = fixtures::GameBuilder::smallGame().build();
    const std::string digest = MD5::hex(readWholeFile(gameFolder->path() / "DATA/1.FNT"));
    static std::string wrong = "0123456789abcdef0123456789abcdef";
    const auto size = static_cast<std::int64_t>(fs::file_size(gameFolder->path() / "DATA/1.FNT"));
    static std::array<ReleaseRow, 1> table;
    // The size is the file's real one, so the row disagrees with the file only in its digest.
    table = {{{"DATA/1.FNT", size, wrong.c_str()}}};
    (void)digest;
    // Both runs share one store. The first leaves a fingerprint of the data under DataNoticeShown,
    // and the second finds the same fingerprint and stays silent.
    for (int run = 0; run < 2; ++run) {
        boxes.clear();
        make({{"TARNVEIL_DATA", gameFolder->path().string()}});
        shell->releaseTable = table;
        shell->start();
        ASSERT_NE(shell->session(), nullptr);
        if (run == 0) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].message, HostText::unknownDataNotice({"DATA/1.FNT"}).message);
            EXPECT_FALSE(boxes[0].warning);
        } else {
            EXPECT_TRUE(boxes.empty()) << "same folder, same files";
        }
        shell->shutdown();
    }
    // A fingerprint that does not match the data brings the notice back, so the key's mere
    // presence is not enough to silence it.
    store->set("another", "DataNoticeShown");
    boxes.clear();
    make({{"TARNVEIL_DATA", gameFolder->path().string()}});
    shell->releaseTable = table;
    shell->start();
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(ShellTest, SavedGameThatCannotBeReadStartsANewGame) {
    for (const std::string load : {"/nowhere/GAME9.IM1", ""}) {
        log->lines.clear();
        startOn(fixtures::GameBuilder::smallGame(), {{"TARNVEIL_LOAD", load}});
        ASSERT_NE(shell->session(), nullptr);
        EXPECT_EQ(shell->session()->world->level, "TITLE");
        // Both values lead to a new game, but only the path that does not exist is an error: an
        // empty TARNVEIL_LOAD counts as not set and must log nothing.
        EXPECT_EQ(hasLine(log->lines, "error game: TARNVEIL_LOAD /nowhere/GAME9.IM1: "), !load.empty()) << load;
        shell->shutdown();
    }
}

// The folder it would have been unpacked into is gone when the player reads the error; the file they named is not.
TEST_F(ShellTest, SavedGameWithoutItsScriptFileNamesTheFile) {
    fixtures::SavedGame save;
    auto files = save.files();
    // The archive itself stays well formed; it only lacks one file that a session needs, so
    // unpacking works and the failure comes afterwards.
    files.erase("SCRIPT.DAT");
    fixtures::TempGameFolder saves(false);
    const fs::path file = saves.write("GAME3.IM1", Im1::pack(files));
    startOn(fixtures::SavedGame::builder(), {{"TARNVEIL_LOAD", file.string()}});
    const std::string path = file.string();
    EXPECT_TRUE(hasLine(log->lines, "error game: TARNVEIL_LOAD " + path + ": SCRIPT.DAT not found in " + path))
        << (log->lines.empty() ? "" : log->lines.back());
    // The folder for the unpacked files must not be left behind after the failure, which is why
    // the error above names the archive and not a path inside this folder.
    EXPECT_FALSE(fs::exists(home.path() / "data" / "Debug" / "GAME3.d"));
    ASSERT_NE(shell->session(), nullptr);
    EXPECT_EQ(shell->session()->world->level, "TITLE") << "a new game instead";
}

TEST_F(ShellTest, SavedGameFileIsUnpackedIntoTheDebugFolder) {
    fixtures::SavedGame save;
    fixtures::TempGameFolder saves(false);
    const fs::path file = saves.write("GAME3.IM1", save.im1());
    startOn(fixtures::SavedGame::builder(), {{"TARNVEIL_LOAD", file.string()}});
    // The folder takes the archive's name with its extension replaced: GAME3.IM1 becomes GAME3.d.
    const fs::path unpacked = home.path() / "data" / "Debug" / "GAME3.d";
    EXPECT_TRUE(fs::is_directory(unpacked));
    EXPECT_TRUE(fs::exists(unpacked / "MISC.DAT"));
    ASSERT_NE(shell->session(), nullptr);
    EXPECT_EQ(shell->session()->world->stateDirectory, unpacked) << "the saved game, not a new one";
}

// Without a data folder the saved game goes to a folder of this user's own, not to one every user shares.
TEST_F(ShellTest, SavedGameWithoutADataFolderIsUnpackedIntoAPrivateTemporaryFolder) {
    fixtures::SavedGame save;
    fixtures::TempGameFolder saves(false);
    const fs::path file = saves.write("GAME3.IM1", save.im1());
    // A regular file at this path makes creating the data folder fail for every user, even one
    // whose rights would override a read-only folder.
    std::ofstream(home.path() / "data") << "a file where the data folder would be";
    fixtures::TempGameFolder temp(false);
    {
        // The temporary folder is redirected only while the shell starts, which is when the saved
        // game is unpacked; the checks below use temp.path() directly.
        const fixtures::TemporaryFolderAt inside(temp.path());
        startOn(fixtures::SavedGame::builder(), {{"TARNVEIL_LOAD", file.string()}});
    }

    std::vector<fs::path> made;
    for (const auto& entry : fs::directory_iterator(temp.path()))
        if (entry.path().filename().string().rfind("Tarnveil-Debug-", 0) == 0) made.push_back(entry.path());
    ASSERT_EQ(made.size(), 1u);
    // perms::all covers the nine read, write and execute bits, 0777, so set-id and sticky bits are
    // left out of the comparison. What remains must be 0700: everything for the owner and nothing
    // for group or others.
    EXPECT_EQ(fs::status(made[0]).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(fs::exists(made[0] / "GAME3.d" / "MISC.DAT"));
    EXPECT_FALSE(fs::exists(temp.path().parent_path() / "Debug"));
    ASSERT_NE(shell->session(), nullptr);
}

} // namespace
} // namespace tarnveil
