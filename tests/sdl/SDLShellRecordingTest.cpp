// Every session the shell starts is recorded in the logs folder, and the recording plays back to the same state.
#include "sdl/SDLShell.hpp"

#include <SDL.h>

#include <fstream>
#include <map>

#include "core/save/LevelIff.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/GameSession.hpp"
#include "core/world/LevelChange.hpp"
#include "core/world/SessionRecorder.hpp"
#include "core/world/SessionReplay.hpp"
#include "core/world/World.hpp"
#include "tests/sdl/ShellFixture.hpp"
#include "tests/support/FileText.hpp"
#include "tests/support/GameWithGamedat.hpp"
#include "tests/support/SavedGameFixture.hpp"

namespace tarnveil {
namespace {

namespace fs = std::filesystem;
using fixtures::fileLines;
using fixtures::fileText;
using shelltest::ShellTest;

SDL_Event key(bool down, SDL_Scancode code) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.keysym.scancode = code;
    return event;
}

class RecordingTest : public ShellTest {
protected:
    // Frames on the shell's fixed clock, the forward key pressed and released now and then.
    void play(int frames) {
        if (!shell->virtualNow) shell->virtualNow = 0.0;
        for (int i = 0; i < frames; ++i) {
            if (i % 10 == 2) shell->handle(key(true, SDL_SCANCODE_UP));
            if (i % 10 == 8) shell->handle(key(false, SDL_SCANCODE_UP));
            *shell->virtualNow += SDLShell::smokeStep;
            shell->frame(SDLShell::smokeAdvance);
        }
    }

    fs::path recording(const char* name = "Session") const { return home.path() / "logs" / name; }

    // The recording's header says how the session started; key lines and checkpoints follow, and a replay of it
    // meets every checkpoint.
    void expectReplays(const fs::path& folder, const std::string& start) { expectReplays(folder, start, gameFolder->folder()); }
    void expectReplays(const fs::path& folder, const std::string& start, const GameFolder& game) {
        const auto lines = fileLines(folder / "session.jsonl");
        ASSERT_FALSE(lines.empty()) << folder;
        const auto header = SessionRecorder::decodeHeader(lines[0]);
        ASSERT_TRUE(header) << lines[0];
        EXPECT_EQ(header->start, start);
        EXPECT_FALSE(header->autoDifficulty);
        int keys = 0, checkpoints = 0;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const auto line = SessionRecorder::decodeLine(lines[i]);
            ASSERT_TRUE(line) << lines[i];
            if (line->digest) ++checkpoints;
            if (line->e == "keyDown" || line->e == "keyUp") ++keys;
        }
        EXPECT_GE(keys, 4);
        EXPECT_EQ(checkpoints, 2) << "the start and the end";
        const auto result = SessionReplay::replay(folder, std::make_shared<GameResources>(game));
        EXPECT_TRUE(result.mismatches.empty()) << result.mismatches.front();
        EXPECT_GT(result.session->world->frames, 30);
    }
};

TEST_F(RecordingTest, ANewGameIsRecordedAndTheNextRunKeepsItAsThePreviousOne) {
    startOn(fixtures::demoGame());
    play(45);
    shell->shutdown();
    expectReplays(recording(), "new");
    EXPECT_FALSE(fs::exists(recording() / "start.d"));
    const std::string first = fileText(recording() / "session.jsonl");

    make({{"TARNVEIL_DATA", gameFolder->path().string()}});
    shell->start();
    play(40);
    shell->shutdown();
    EXPECT_EQ(fileText(recording("Session.previous") / "session.jsonl"), first);
    expectReplays(recording(), "new");
    EXPECT_NE(fileText(recording() / "session.jsonl"), first);
}

TEST_F(RecordingTest, AGameRestoredAtStartRecordsItsStateAndReplaysFromIt) {
    fixtures::SavedGame save;
    fixtures::TempGameFolder saves(false);
    const fs::path file = saves.write("GAME3.IM1", save.im1());
    startOn(fixtures::SavedGame::builder(), {{"TARNVEIL_LOAD", file.string()}});
    ASSERT_TRUE(shell->session()->origin);
    play(45);
    shell->shutdown();
    EXPECT_TRUE(fs::is_regular_file(recording() / "start.d" / "MISC.DAT"));
    expectReplays(recording(), "save");
}

// Every file under a folder by its path inside it, with its bytes.
std::map<std::string, std::string> filesUnder(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = fileText(entry.path());
    return files;
}

// The state folder a recording began from, named at start while the recordings move on: the last recording's or
// the one's before it. The game starts from it and records it again; its levels and its saves still work.
TEST_F(RecordingTest, TheStartOfARecordingCanBeLoadedFromTheRecordingsThemselves) {
    for (const std::string named : {"Session", "Session.previous"}) {
        SCOPED_TRACE(named);
        fs::remove_all(home.path() / "logs");
        fixtures::SavedGame save;
        save.save.levels["SECOND"] = LevelIff::parse(save.game.levels.at("SECOND").build());
        fixtures::TempGameFolder saves(false);
        const fs::path file = saves.write("GAME3.IM1", save.im1());
        // Saving needs the game's start state beside its folder.
        const fixtures::GameWithGamedat folders(fixtures::SavedGame::builder());
        const SDLShell::Environment game{{"TARNVEIL_DATA", folders.gameFolder.path().string()}};
        auto env = game;
        env["TARNVEIL_LOAD"] = file.string();
        make(env);
        shell->start();
        play(5);
        shell->shutdown();
        if (named == "Session.previous") {
            make(game); // a new game moves the restored one's recording aside
            shell->start();
            play(5);
            shell->shutdown();
        }
        const fs::path state = recording(named.c_str()) / "start.d";
        const auto files = filesUnder(state);
        ASSERT_TRUE(files.contains("MISC.DAT"));
        const std::string last = fileText(recording() / "session.jsonl");

        env["TARNVEIL_LOAD"] = state.string();
        make(env);
        shell->start();
        const auto session = shell->session();
        ASSERT_NE(session, nullptr);
        ASSERT_TRUE(session->origin) << "the saved state, not a new game";
        World& world = *session->world;
        ASSERT_NE(world.recorder, nullptr) << testing::PrintToString(log->lines);
        EXPECT_EQ(filesUnder(recording() / "start.d"), files);
        EXPECT_EQ(fileText(recording("Session.previous") / "session.jsonl"), last);
        ASSERT_TRUE(world.stateDirectory);
        EXPECT_EQ(filesUnder(*world.stateDirectory), files);
        play(45);
        shell->shutdown();
        expectReplays(recording(), "save", folders.game());

        ASSERT_TRUE(world.saveNative(1)) << (world.fileError ? world.fileError->reason : "");
        const auto caller = session->vm->spawn(ScriptValue("TITLE_LOAD"));
        loadLevelStatement(world, fixtures::scriptArgs({"second", "arrive"}), caller);
        EXPECT_EQ(world.level, "SECOND") << (world.warnings.empty() ? "" : world.warnings.back());
    }
}

// Sessions the game asks for while it runs are recorded too, each ending the one before with its state.
TEST_F(RecordingTest, ASessionStartedInGameTakesOverTheRecording) {
    struct Case {
        const char* name;
        std::function<void(World&)> ask;
        std::string start;
    };
    const Case cases[] = {
        {"load", [](World& world) { ASSERT_TRUE(world.loadNative(1)); }, "save"},
        {"new game", [](World& world) { world.newGameRequested = true; }, "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Saving needs the game's start state beside its folder.
        const fixtures::GameWithGamedat game(fixtures::SavedGame::builder());
        make({{"TARNVEIL_DATA", game.gameFolder.path().string()}});
        shell->start();
        play(10);
        World& first = *shell->session()->world;
        ASSERT_TRUE(first.saveNative(1)) << (first.fileError ? first.fileError->reason : "");
        c.ask(first);
        const auto before = shell->session();
        play(1);
        ASSERT_NE(shell->session(), before);
        EXPECT_EQ(shell->session()->origin.has_value(), c.start == "save");
        EXPECT_EQ(fs::exists(recording() / "start.d"), c.start == "save");
        // The session before ends its recording with the state it reached.
        const auto previous = fileLines(recording("Session.previous") / "session.jsonl");
        ASSERT_FALSE(previous.empty());
        const auto last = SessionRecorder::decodeLine(previous.back());
        ASSERT_TRUE(last && last->digest);
        EXPECT_EQ(*last->digest, first.stateDigest());
        play(44);
        shell->shutdown();
        expectReplays(recording(), c.start, game.game());
    }
}

// An autosave that the game starts just before the player quits is written, and the play log says so before it
// ends.
TEST_F(RecordingTest, AnAutosaveWrittenWhileTheProgramQuitsIsInThePlayLog) {
    const fixtures::GameWithGamedat game;
    make({{"TARNVEIL_DATA", game.gameFolder.path().string()}});
    shell->start();
    World& world = *shell->session()->world;
    ASSERT_NE(world.makeFigure("PLAYER"), nullptr); // a level with a player is saved on arrival
    world.autosavedLevel = "ELSEWHERE";
    play(1);
    ASSERT_EQ(shell->session()->world->autosavedLevel, shell->session()->world->level) << "an autosave started";
    shell->shutdown();
    const auto lines = fileLines(home.path() / "logs" / "Tarnveil.log");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[lines.size() - 2].find(" autosave "), std::string::npos) << lines[lines.size() - 2];
    EXPECT_NE(lines.back().find("quit"), std::string::npos) << lines.back();
    std::vector<fs::path> saved;
    for (const auto& entry : fs::directory_iterator(home.path() / "data" / "Autosaves")) saved.push_back(entry.path());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_NE(lines[lines.size() - 2].find(saved[0].filename().string()), std::string::npos);
}

TEST_F(RecordingTest, ARecordingThatCannotStartLeavesTheGameRunningUnrecorded) {
    fs::create_directories(home.path());
    std::ofstream(home.path() / "logs") << "a file where the logs folder would be";
    startOn(fixtures::demoGame());
    ASSERT_NE(shell->session(), nullptr);
    EXPECT_EQ(shell->session()->world->recorder, nullptr);
    bool told = false;
    for (const auto& line : log->lines) told = told || line.rfind("error game: no session recording: ", 0) == 0;
    EXPECT_TRUE(told);
    play(5);
    shell->shutdown();
}

} // namespace
} // namespace tarnveil
