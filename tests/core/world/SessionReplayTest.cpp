/*
 * Tests the replay of a recorded session: a game is started from the header of session.jsonl,
 * ticked up to the frame of each line and given the inputs again, and its state digest is compared
 * with the recorded ones. The Replays fixture makes the recordings by playing a small game, or
 * writes and alters their text, and hands the folder to the replay with the game's resources. The
 * tests then look at the list of mismatches and at the session as the replay left it. Others cover
 * the saves folder, recordings that fail, and random identifiers.
 */
#include "core/world/SessionReplay.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "core/data/GameFolder.hpp"
#include "core/world/GameSession.hpp"
#include "tests/support/FileText.hpp"
#include "tests/support/TemporaryFolderAt.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace fs = std::filesystem;

namespace {

using Input = std::function<void(World&)>;

// The small game with the input blocks, a "GAME" loop counting its ticks in _game_ticks, and a grenade on the
// title level, so that the save key is refused through CANNOT_SAVE.
GameBuilder recordedGame() {
    GameBuilder g = GameBuilder::smallGame().withInputBlocks();
    g.defs.var("_game_ticks", "0");
    // GAME adds 1 to _game_ticks and waits one tick on each pass, so the counter tells how long
    // the scripts ran. world.frames differs from it, as it also counts ticks spent in the options
    // dialog.
    g.scripts["TITLE.SCP"] = "{TITLE_LOAD\nCREATEITEM \"TORCH\"\nWAIT 1\n}\n{GUARD_AI\nWAIT 5\n}\n"
                             "{GAME\n:AGAIN\n_game_ticks += 1\nWAIT 1\nJUMP AGAIN\n}\n";
    ObjRecWriter grenade = ObjRecWriter::item("GRENADE");
    grenade.pos = {-200, 100, 0};
    g.levels["TITLE"].add("ITEM", grenade.build());
    return g;
}

// Holds one game and a logs folder for its recordings. Recording and replay share the same
// resources by default, so a mismatch cannot come from different game data.
struct Replays {
    std::unique_ptr<TempGameFolder> game;
    std::shared_ptr<GameResources> resources;
    TempGameFolder logs{false};

    explicit Replays(const GameBuilder& builder = recordedGame())
        : game(builder.build()), resources(std::make_shared<GameResources>(game->folder())) {}

    // A new game recorded into logs/<name>: before the tick that starts at frame f, the inputs planned for f are
    // given; a checkpoint follows the start and every tick.
    fs::path record(const std::string& name, std::int64_t ticks, const std::multimap<std::int64_t, Input>& plan) {
        const auto folder = logs.path() / name;
        const auto session = GameSession::newGame(resources);
        World& world = *session->world;
        world.recorder = SessionRecorder::start(folder, *session);
        // Digests are taken at frame 0 and after each tick, so n ticks give n + 1 of them. An
        // input given before tick f is written with "t":f and can first show in the digest at f +
        // 1.
        world.recorder->checkpoint(world);
        for (std::int64_t tick = 0; tick < ticks; ++tick) {
            // Entries of one frame come out in the order the plan lists them, so a mouse press
            // planned before its release is also given before it.
            const auto [from, to] = plan.equal_range(tick);
            for (auto it = from; it != to; ++it) it->second(world);
            session->tick();
            world.recorder->checkpoint(world);
        }
        world.recorder->close();
        return folder;
    }

    // A recording of the header of a new game followed by the given lines.
    fs::path written(const std::string& name, const std::vector<std::string>& lines) {
        // Recording no ticks gives a header and the checkpoint of frame 0. Just the header is
        // kept, so a replay compares no digests but those the test puts in its own lines.
        const auto folder = record(name, 0, {});
        const std::string header = fileLines(folder / "session.jsonl").at(0);
        std::string text = header + "\n";
        for (const auto& line : lines) text += line + "\n";
        logs.writeText(name + "/session.jsonl", text);
        return folder;
    }

    // A copy of a recording with its first line `from` turned into `to`.
    fs::path altered(const fs::path& folder, const std::string& name, const std::string& from, const std::string& to) {
        std::string text;
        bool done = false;
        for (const auto& line : fileLines(folder / "session.jsonl")) {
            text += (!done && line == from ? to : line) + "\n";
            done = done || line == from;
        }
        // Reports a from text that matches no line. The copy would then equal the recording, and a
        // test would be looking at an unaltered replay.
        EXPECT_TRUE(done) << from;
        logs.writeText(name + "/session.jsonl", text);
        return logs.path() / name;
    }

    // Without until, the replay ends at the last line that counts. With it, the replay runs to
    // that frame, even when the lines end sooner, and leaves later lines out.
    SessionReplay::Result replay(const fs::path& folder, std::optional<std::int64_t> until = std::nullopt) {
        return SessionReplay::replay(folder, resources, until);
    }
};


std::string digestLine(std::int64_t t, const std::string& digest) {
    return R"({"digest":")" + digest + R"(","t":)" + std::to_string(t) + "}";
}

// The frame of the first mismatch text "frame <t>: ...".
std::int64_t firstMismatchFrame(const std::vector<std::string>& mismatches) {
    // An empty list gives -1, which is no frame of a recording. Otherwise the six characters of
    // "frame " are skipped and stoll stops at the colon, so "frame 11: ..." gives 11.
    if (mismatches.empty()) return -1;
    return std::stoll(mismatches.front().substr(6));
}

} // namespace

TEST(SessionReplayTest, ARecordedSessionReplaysWithoutMismatchAndAlteredEventsShowRightAfterThem) {
    Replays r;
    const std::multimap<std::int64_t, Input> plan{
        {3, [](World& w) { w.keyDown(57, 0); }},
        {4, [](World& w) { w.keyUp(57); }},
        {5, [](World& w) { w.setPlayerInput(40, -3, true, false); }},
        {8, [](World& w) { w.keyEvent(46, 0); }},
        {10, [](World& w) { w.setGodMode(true); }},
        {12, [](World& w) { w.monitorPointerMove(10, 20); }},
        {12, [](World& w) { w.monitorMouseDown(); }},
        {12, [](World& w) { w.monitorMouseUp(); }},
        {12, [](World& w) { w.monitorKey("ok"); }},
        {12, [](World& w) { w.monitorRightClick(); }},
        {15, [](World& w) { w.keyEvent(31, 0); }}, // refused: CANNOT_SAVE runs
        {20, [](World& w) { w.setKeyMods(0x0C); }},
        {20, [](World& w) { w.releaseKeys(); }},
        {20, [](World& w) { w.refillHealth(); }},
        {25, [](World& w) { w.setGodMode(false); }},
        {30, [](World& w) { w.keyDown(24, 0); }}, // the options key: the game stands still
        {31, [](World& w) { w.keyUp(24); }},
        {32, [](World& w) { w.optionPointerMove(100, 50); }},
        {32, [](World& w) { w.optionClick(100, 50); }},
        {33, [](World& w) { w.optionMouseDown(); }},
        {33, [](World& w) { w.optionMouseUp(); }},
        {34, [](World& w) { w.optionKey("UP"); }},
        {35, [](World& w) { w.optionActivate("MEDX"); }},
        {36, [](World& w) { w.optionRightClick(); }},
    };
    const auto folder = r.record("Session", 40, plan);
    const auto lines = fileLines(folder / "session.jsonl");
    // The header, 41 checkpoints for 40 ticks with frame 0 included, and one line for each of the
    // 24 planned inputs: 66 lines.
    EXPECT_EQ(lines.size(), 1u + 41u + 24u);

    const auto exact = r.replay(folder);
    EXPECT_EQ(exact.mismatches, std::vector<std::string>{});
    const World& world = *exact.session->world;
    EXPECT_EQ(world.frames, 40);
    // Refused by the save key and again, with the grenade about, by the options key.
    EXPECT_EQ(exact.session->vm->globals.at("_cannot_save").asInt(), 2);
    // The game stood still from the options key on until the right click on the main page returned to it.
    EXPECT_FALSE(world.isOptionsOpen());
    EXPECT_EQ(world.optionActions.back().text, "return");
    // frames went on to 40, but the scripts stood still for the six ticks that began at frames 30
    // to 35. The 30 ticks before the dialog and the 4 after it make 34.
    EXPECT_EQ(exact.session->vm->tick, 34);
    EXPECT_EQ(exact.session->vm->globals.at("_game_ticks").asInt(), 34);

    // God mode left off at frame 10: the checkpoint after that tick is the first to differ.
    const auto noGod = r.replay(r.altered(folder, "NoGod", R"({"a":[1],"e":"setGodMode","t":10})",
                                          R"({"a":[0],"e":"setGodMode","t":10})"));
    EXPECT_EQ(firstMismatchFrame(noGod.mismatches), 11);
    // The digests at 11 to 25 differ, which makes 15. The input of frame 25 comes after the
    // checkpoint of that frame, so the digest at 26 is the first to agree again.
    EXPECT_EQ(noGod.mismatches.size(), 15u); // until god mode goes off again at frame 25

    // The options key turned into the use key: the game runs on.
    const auto noDialog = r.replay(r.altered(folder, "NoDialog", R"({"a":[24,0],"e":"keyDown","t":30})",
                                             R"({"a":[57,0],"e":"keyDown","t":30})"));
    EXPECT_EQ(firstMismatchFrame(noDialog.mismatches), 31);
    // The digests at 31 to 40. The scripts have run on for ticks that the recording spent in the
    // dialog, so closing it at frame 36 does not bring the two together again.
    EXPECT_EQ(noDialog.mismatches.size(), 10u);
    EXPECT_FALSE(noDialog.session->world->isOptionsOpen());

    // The save key left out: CANNOT_SAVE does not run.
    const auto noSave = r.replay(r.altered(folder, "NoSave", R"({"a":[31,0],"e":"keyEvent","t":15})", "{}"));
    // The {} put in place of the key decodes, but has neither tick nor event, so the replay passes
    // over it. The digest after tick 15 is the first to show the missing key.
    EXPECT_EQ(firstMismatchFrame(noSave.mismatches), 16);
}

TEST(SessionReplayTest, MismatchesNameTheFrameAndBothDigests) {
    Replays r;
    const auto folder = r.record("Session", 3, {});
    const std::string recorded(64, 'a');
    // The recorder's own checkpoint of frame 3 stays in the file, and the false digest follows as
    // a second one for that frame. Both are compared, so one mismatch is due. The replay ends
    // there, so the session still has the state that was compared.
    const auto text = fileText(folder / "session.jsonl") + digestLine(3, recorded) + "\n";
    r.logs.writeText("Session/session.jsonl", text);
    const auto result = r.replay(folder);
    ASSERT_EQ(result.mismatches.size(), 1u);
    EXPECT_EQ(result.mismatches[0],
              "frame 3: recorded " + recorded + ", replayed " + result.session->world->stateDigest());
}

TEST(SessionReplayTest, LinesApplyAtTheirTicksInFileOrder) {
    Replays r;
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::optional<std::int64_t> until;
        std::int64_t frames; // where the replay ends
        bool god;
        std::int64_t mods;
        std::size_t mismatches = 0;
    };
    // Some outcomes need a trace. Once "t":4 has been applied, a following line with "t":2 is
    // applied at frame 4 without a tick, which sets the modifiers to 7. With until 3, the line for
    // frame 4 ends the replay, so the "t":3 line behind it is not reached and the modifiers stay
    // 2. A line whose event is skipped still counts for time: the unknown event at 4 takes the
    // replay to frame 4.
    const std::vector<Case> cases{
        {"the replay ends right after the last line",
         {R"({"a":[1],"e":"setGodMode","t":4})", R"({"a":[5],"e":"setKeyMods","t":6})"}, std::nullopt, 6, true, 5},
        {"same-tick lines in file order, no tick between",
         {R"({"a":[3],"e":"setKeyMods","t":5})", R"({"a":[9],"e":"setKeyMods","t":5})",
          R"({"a":[1],"e":"setGodMode","t":5})"},
         std::nullopt, 5, true, 9},
        {"a line not later than the frames is applied at once",
         {R"({"a":[1],"e":"setGodMode","t":4})", R"({"a":[7],"e":"setKeyMods","t":2})"}, std::nullopt, 4, true, 7},
        {"until before the first line applies nothing and ticks up to it",
         {R"({"a":[1],"e":"setGodMode","t":6})"}, 3, 3, false, 0},
        {"until ticks on after the last line",
         {R"({"a":[1],"e":"setGodMode","t":2})"}, 9, 9, true, 0},
        {"until stops at the first later line",
         {R"({"a":[2],"e":"setKeyMods","t":3})", R"({"a":[1],"e":"setGodMode","t":4})",
          R"({"a":[4],"e":"setKeyMods","t":3})"},
         3, 3, false, 2},
        {"lines without a tick, without event or digest, malformed or unknown are skipped",
         {R"({"a":[1],"e":"setGodMode"})", R"({"t":3})", "not json", R"({"t":"3","e":"setGodMode","a":[1]})",
          R"({"e":"jump","t":4})", R"({"a":[6],"e":"setKeyMods","t":2})"},
         std::nullopt, 4, false, 6},
        {"a line with a digest is never dispatched",
         {R"({"a":[1],"digest":"00","e":"setGodMode","t":2})"}, std::nullopt, 2, false, 0, 1},
        {"too few arguments skip the line",
         {R"({"a":[],"e":"setGodMode","t":1})", R"({"a":[8],"e":"keyDown","t":1})",
          R"({"a":[50,1,1],"e":"setPlayerInput","t":1})", R"({"e":"setKeyMods","t":1})"},
         std::nullopt, 1, false, 0},
        {"keyUp with modifiers sets them",
         {R"({"a":[30,12],"e":"keyUp","t":1})", R"({"a":[1,0],"e":"setPlayerInput","t":1})"}, std::nullopt, 1, false,
         12},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets a folder of its own, R0, R1 and so on, because starting a recording in a
        // used folder moves the earlier one aside.
        const auto result = r.replay(r.written("R" + std::to_string(n++), c.lines), c.until);
        const World& world = *result.session->world;
        EXPECT_EQ(world.frames, c.frames) << c.what;
        EXPECT_EQ(world.godMode(), c.god) << c.what;
        EXPECT_EQ(world.keyMods, c.mods) << c.what;
        EXPECT_EQ(result.mismatches.size(), c.mismatches) << c.what;
    }
}

TEST(SessionReplayTest, TheReplayedSessionTakesTheHeaderAndRecordsNothing) {
    Replays r;
    // The one event is at frame 0, so the replay makes no tick and no script has drawn a random
    // number when the generator is compared with the header's state.
    const auto folder = r.written("Session", {R"({"a":[10,-2,1,0],"e":"setPlayerInput","t":0})"});
    // Settings of another player, without a language, and a generator of another seed.
    std::string header = fileLines(folder / "session.jsonl")[0];
    const auto rng = PyRandom(77).state();
    SessionRecorder::Header h = *SessionRecorder::decodeHeader(header);
    h.rng = rng;
    h.autoDifficulty = false;
    h.sound = 20;
    h.music = 30;
    h.gamma = 45;
    h.subtitles = false;
    h.language.reset();
    r.logs.writeText("Session/session.jsonl", *SessionRecorder::encode(h) + "\n" +
                                                  fileLines(folder / "session.jsonl")[1] + "\n");

    const auto result = r.replay(folder);
    const World& world = *result.session->world;
    EXPECT_EQ(world.rng.state(), rng);
    EXPECT_FALSE(result.session->autoDifficulty);
    EXPECT_EQ(world.settings->sound, 20);
    EXPECT_EQ(world.settings->music, 30);
    EXPECT_EQ(world.settings->gamma, 45);
    EXPECT_FALSE(world.settings->subtitles);
    EXPECT_EQ(world.settings->language, "E");
    EXPECT_EQ(world.settings->musicDevice, MusicArrangement::generalMIDI);
    EXPECT_FALSE(world.recordLog);
    // Without a recorder the repeated inputs are written nowhere, so a replay cannot move aside
    // the recording it reads.
    EXPECT_EQ(world.recorder, nullptr);
    // The line holds the raw values 10 and -2. The replay passes them through the same call as a
    // player's input, and that call turns them into signs.
    EXPECT_EQ(world.playerInput.forward, 1);
    EXPECT_EQ(world.playerInput.turn, -1);

    // The replay's saves folder went with it (see NoSavesFolderOutlivesTheReplay).
    EXPECT_EQ(world.savesDir, std::nullopt);
}

// Saves made during a replay go to a folder of its own in the system's temporary folder, which goes when the
// replay ends, however it ends.
TEST(SessionReplayTest, NoSavesFolderOutlivesTheReplay) {
    Replays r;
    const auto good = r.record("Good", 6, {});
    const std::string header = fileLines(good / "session.jsonl").at(0);
    auto saved = *SessionRecorder::decodeHeader(header);
    saved.start = "save";
    r.logs.writeText("BrokenStart/session.jsonl", *SessionRecorder::encode(saved) + "\n");
    r.logs.writeText("BrokenStart/start.d/TITLE.IFF", "state");
    r.logs.writeText("NoHeader/session.jsonl", "session\n");
    auto later = *SessionRecorder::decodeHeader(header);
    later.version = 2;
    r.logs.writeText("Version2/session.jsonl", *SessionRecorder::encode(later) + "\n");

    // The replays end in different ways: at the last line, at frame 10 after lines that stop at 6,
    // in restoring a start.d that holds no real state, and at the header.
    const struct {
        const char* recording;
        std::optional<std::int64_t> until;
        std::optional<std::string> error; // the start of the error's text; none for a replay that succeeds
    } cases[] = {
        {"Good", std::nullopt, std::nullopt},
        {"Good", 10, std::nullopt},
        {"BrokenStart", std::nullopt, ""},
        {"NoHeader", std::nullopt, "recording unreadable: no header"},
        {"Version2", std::nullopt, "recording format version 2 "},
    };
    TempGameFolder temp(false);
    // From here on, temp is the system's temporary folder. The folders of r were made before, so
    // whatever turns up in temp was put there by a replay.
    const TemporaryFolderAt tmpdir(temp.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recording);
        try {
            const auto result = SessionReplay::replay(r.logs.path() / c.recording, r.resources, c.until);
            EXPECT_FALSE(c.error);
            EXPECT_TRUE(result.mismatches.empty());
            EXPECT_EQ(result.session->world->savesDir, std::nullopt);
        } catch (const std::exception& error) {
            ASSERT_TRUE(c.error) << error.what();
            EXPECT_EQ(std::string(error.what()).rfind(*c.error, 0), 0u) << error.what();
        }
        // Reached from both ways out of the try block, as a failed replay has to clear its folder
        // too.
        EXPECT_TRUE(fs::is_empty(temp.path()));
    }

    // The folder is made in the temporary folder: where none can be made, the replay fails.
    const fs::path notAFolder = temp.writeText("file", "not a folder");
    const TemporaryFolderAt nowhere(notAFolder);
    // This recording replayed without an error in the loop above, so the throw comes from the
    // temporary folder alone.
    EXPECT_THROW(SessionReplay::replay(good, r.resources), fs::filesystem_error);
}

TEST(SessionReplayTest, UUIDsAreRandomVersion4Texts) {
    const std::string a = SessionReplay::randomUUID();
    ASSERT_EQ(a.size(), 36u);
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            EXPECT_EQ(a[i], '-');
        } else {
            EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(a[i]))) << a;
        }
    }
    // Position 14 is the version digit and position 19 the variant, whose letters have to be upper
    // case here.
    EXPECT_EQ(a[14], '4');
    EXPECT_NE(std::string("89AB").find(a[19]), std::string::npos) << a;
    EXPECT_NE(SessionReplay::randomUUID(), a);
}

TEST(SessionReplayTest, BadRecordingsFail) {
    Replays r;
    const auto good = r.written("Good", {});
    const std::string header = fileLines(good / "session.jsonl")[0];
    auto versioned = *SessionRecorder::decodeHeader(header);
    versioned.version = 2;

    // The first line has to be a whole header. A good one on the second line is not looked for,
    // one without its closing brace is not repaired, and an event line that decodes well does not
    // pass for one.
    for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
             {"Empty", ""},
             {"Blank", "\n\n"},
             {"NotJSON", "session\n" + header + "\n"},
             {"Cut", header.substr(0, header.size() - 1) + "\n"},
             {"LineFirst", R"({"a":[1],"e":"setGodMode","t":4})" "\n"}}) {
        r.logs.writeText(name + "/session.jsonl", text);
        try {
            SessionReplay::replay(r.logs.path() / name, r.resources);
            ADD_FAILURE() << name;
        } catch (const SessionReplay::Failure& failure) {
            EXPECT_EQ(failure.kind, SessionReplay::Failure::Kind::unreadable) << name;
            EXPECT_EQ(failure.text, "no header") << name;
        }
    }

    // This header decodes, so the failure is of another kind and carries the version. A caller can
    // tell a damaged recording from one in a format it does not support.
    r.logs.writeText("Version2/session.jsonl", *SessionRecorder::encode(versioned) + "\n");
    try {
        SessionReplay::replay(r.logs.path() / "Version2", r.resources);
        ADD_FAILURE();
    } catch (const SessionReplay::Failure& failure) {
        EXPECT_EQ(failure.kind, SessionReplay::Failure::Kind::unsupported);
        EXPECT_EQ(failure.version, 2);
    }

    // No file: the read error itself.
    r.logs.mkdir("Missing");
    // Failure has to be caught ahead of std::exception, which would take it as well and hide that
    // a missing file was reported as a bad recording.
    try {
        SessionReplay::replay(r.logs.path() / "Missing", r.resources);
        ADD_FAILURE();
    } catch (const SessionReplay::Failure&) {
        ADD_FAILURE();
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()).find("session.jsonl"), std::string::npos) << error.what();
    }
}

TEST(SessionReplayTest, ARecordingThatBeganFromASavePassesTheRestoreErrorOn) {
    Replays r;
    const auto folder = r.written("Saved", {});
    auto header = *SessionRecorder::decodeHeader(fileLines(folder / "session.jsonl")[0]);
    header.start = "save";
    r.logs.writeText("Saved/session.jsonl", *SessionRecorder::encode(header) + "\n");
    r.logs.writeText("Saved/start.d/TITLE.IFF", "state");
    std::string restoreError;
    // Restoring the same folder directly first gives the error text to expect. The replay must
    // pass on that very text and not put words of its own around it.
    try {
        GameSession::restoreNative(r.resources, folder / "start.d");
    } catch (const std::exception& error) {
        restoreError = error.what();
    }
    try {
        SessionReplay::replay(folder, r.resources);
        ADD_FAILURE();
    } catch (const std::exception& error) {
        EXPECT_EQ(error.what(), restoreError);
    }

    // A new game that cannot start passes its error on too.
    GameBuilder broken = recordedGame();
    // Just the game data is broken: the recording comes from r, whose game has the TITLE level.
    // The resources can still be made without it, so the error comes when the replay starts the
    // game.
    broken.levels.erase("TITLE");
    Replays noTitle(broken);
    r.logs.writeText("New/session.jsonl", fileText(r.written("Fine", {}) / "session.jsonl"));
    EXPECT_ANY_THROW(SessionReplay::replay(r.logs.path() / "New", noTitle.resources));
}

// Scripts that draw random numbers, make the player's figure, kill, keep log entries, capture the keyboard and
// change the level still replay exactly.
TEST(SessionReplayTest, AGameWhoseScriptsChangeTheWorldReplaysWithoutMismatch) {
    GameBuilder g = recordedGame();
    g.defs.var("_rolls", "0");
    // Each pass waits one tick, so the counter sets the time of each change: the kill at 5, the
    // keyboard's release at 8, the move to SECOND at 12. The inputs below are planned around this:
    // frame 3 falls in the capture, 10 after the release and 14 on the new level.
    g.scripts["TITLE.SCP"] = "{TITLE_LOAD\nCREATEITEM \"TORCH\"\nWAIT 1\n}\n{GUARD_AI\nWAIT 5\n}\n"
                             "{GAME\n"
                             "CREATEFIGURE PLAYER \"KAI\"\n"
                             "CAPTUREKEYBOARD\n"
                             ":AGAIN\n"
                             "_game_ticks += 1\n"
                             "_rolls += RANDOM 1 1000\n"
                             "ADDLOGENTRY \"KAI\" \"CLUE\"\n"
                             "IF _game_ticks == 5 THEN KILL \"GUARD2\"\n"
                             "IF _game_ticks == 8 THEN RELEASEKEYBOARD\n"
                             "IF _game_ticks == 12 THEN LOADLEVEL \"SECOND\"\n"
                             "WAIT 1\n"
                             "JUMP AGAIN\n"
                             "}\n";
    Replays r(g);
    const std::multimap<std::int64_t, Input> plan{
        {3, [](World& w) { w.keyEvent(23, 0); }},  // captured: the key hook takes it
        {10, [](World& w) { w.keyEvent(23, 0); }}, // released: the player's key blocks run
        {10, [](World& w) { w.keyDown(57, 0); }},
        {11, [](World& w) { w.keyUp(57); }},
        {14, [](World& w) { w.keyEvent(23, 0); }},
    };
    const auto folder = r.record("Scripted", 20, plan);

    const auto exact = r.replay(folder);
    EXPECT_EQ(exact.mismatches, std::vector<std::string>{});
    const World& world = *exact.session->world;
    const ScriptVM& vm = *exact.session->vm;
    EXPECT_EQ(world.level, "SECOND");
    EXPECT_EQ(world.playerName(), "KAI");
    const auto* entries = world.logEntries.find("KAI");
    ASSERT_NE(entries, nullptr);
    // ADDLOGENTRY runs on each pass, yet CLUE is listed once: an entry that is already there is
    // not added again.
    EXPECT_EQ(*entries, std::vector<std::string>{"CLUE"});
    EXPECT_FALSE(world.keyboardCaptured);
    // A sum above 0 shows that random numbers were drawn at all; without them the reseeded replay
    // below would have no reason to differ.
    EXPECT_GT(vm.globals.at("_rolls").asInt(), 0);

    // Another generator gives other rolls: the first checkpoint after the first roll differs.
    std::string header = fileLines(folder / "session.jsonl")[0];
    SessionRecorder::Header h = *SessionRecorder::decodeHeader(header);
    h.rng = PyRandom(77).state();
    std::string text = *SessionRecorder::encode(h) + "\n";
    const auto lines = fileLines(folder / "session.jsonl");
    // Starts at 1 to leave out the old header. The copied lines keep the digests made with the
    // first generator, so the new seed is the one difference between the two recordings.
    for (std::size_t i = 1; i < lines.size(); ++i) text += lines[i] + "\n";
    r.logs.writeText("Reseeded/session.jsonl", text);
    const auto reseeded = r.replay(r.logs.path() / "Reseeded");
    EXPECT_FALSE(reseeded.mismatches.empty());
}
