/*
 * Tests a recorder that keeps a play session as lines of JSON in session.jsonl: a header with the
 * settings and random generator the game began with, then player inputs and checkpoint digests in
 * the order they came. The tests go from encoding single lines, through the header and the folders
 * that start() moves and copies, to a World whose input calls write through its recorder. The
 * recorder's depth ties that last part together: a call made inside another input call must not be
 * written a second time, or a replay would apply it twice.
 */
#include "core/world/SessionRecorder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "core/script/ScriptVM.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/GameSession.hpp"
#include "core/world/RecordedCall.hpp"
#include "core/world/World.hpp"
#include "tests/support/FileText.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// Members are set up in this order because resources reads the folder that game made and session
// is built on resources. They go in reverse, so the game folder is given up last. Recordings go to
// logs, apart from the game's own files.
struct Session {
    std::unique_ptr<TempGameFolder> game = GameBuilder::smallGame().build();
    std::shared_ptr<GameResources> resources = std::make_shared<GameResources>(game->folder());
    std::shared_ptr<GameSession> session = GameSession::newGame(resources);
    TempGameFolder logs{false};
};

} // namespace

// Each pair is checked both ways, so the text is the one exact form a line may have: keys in
// alphabetical order (a, digest, e, s, t), whatever the order of the fields in Line.
TEST(SessionRecorderTest, LinesAreCompactWithSortedKeysAndNoNull) {
    using Line = SessionRecorder::Line;
    // Fields are given as tick, event, arguments, text and digest. An absent field leaves its key
    // out, while an empty argument list stays as "a":[], which keeps the two apart after decoding.
    // A negative tick is allowed.
    const std::vector<std::pair<Line, std::string>> cases = {
        {Line{153, "keyDown", std::vector<std::int64_t>{28, 0}, std::nullopt, std::nullopt},
         R"({"a":[28,0],"e":"keyDown","t":153})"},
        {Line{0, "releaseKeys", std::nullopt, std::nullopt, std::nullopt}, R"({"e":"releaseKeys","t":0})"},
        {Line{-4, "optionKey", std::nullopt, "a/b\"c", std::nullopt}, R"({"e":"optionKey","s":"a\/b\"c","t":-4})"},
        {Line{30, std::nullopt, std::nullopt, std::nullopt, "00ff"}, R"({"digest":"00ff","t":30})"},
        {Line{7, "setKeyMods", std::vector<std::int64_t>{}, std::nullopt, std::nullopt}, R"({"a":[],"e":"setKeyMods","t":7})"},
        {Line{}, "{}"},
    };
    for (const auto& [line, text] : cases) {
        EXPECT_EQ(SessionRecorder::encode(line), text);
        EXPECT_EQ(SessionRecorder::decodeLine(text), line) << text;
    }
    // Text that is not UTF-8 cannot be encoded.
    EXPECT_EQ(SessionRecorder::encode(Line{1, "monitorKey", std::nullopt, std::string("\xff"), std::nullopt}),
              std::nullopt);
}

// One field of the wrong type refuses the whole line: a single "x" among the arguments is enough.
// 18446744073709551615 is 2^64 - 1, beyond a signed 64-bit tick, and must not wrap round to -1.
TEST(SessionRecorderTest, LinesThatDoNotDecodeAreRefused) {
    for (const char* text : {"", "[]", "not json", R"({"t":1.5})", R"({"t":"1"})", R"({"a":[1,"x"]})", R"({"a":3})",
                             R"({"e":5})", R"({"t":18446744073709551615})", R"({"t":1)"}) {
        EXPECT_EQ(SessionRecorder::decodeLine(text), std::nullopt) << text;
    }
    EXPECT_EQ(SessionRecorder::decodeLine(R"({"t":5,"x":[null]})"), (SessionRecorder::Line{5, std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
}

// The world is changed before start() to show that the header takes the values in force at that
// moment: the settings and generator from the world, autoDifficulty from the session.
TEST(SessionRecorderTest, StartWritesTheHeaderOfANewGame) {
    Session s;
    World& world = *s.session->world;
    world.settings->sound = 70;
    world.settings->music = 40;
    world.settings->gamma = 35;
    world.settings->subtitles = false;
    world.settings->language = "G";
    s.session->autoDifficulty = false;
    world.rng = PyRandom(5);
    const auto folder = s.logs.path() / "logs" / "Session";
    const auto recorder = SessionRecorder::start(folder, *s.session);
    EXPECT_TRUE(recorder->isOpen());
    EXPECT_EQ(recorder->depth, 0);
    EXPECT_FALSE(std::filesystem::exists(folder / "start.d"));

    const auto lines = fileLines(folder / "session.jsonl");
    ASSERT_EQ(lines.size(), 1u);
    const std::string& header = lines[0];
    // The generator state is long, so the header is checked in slices. The first 67 characters end
    // with "rng":, the next 10 stop at the first digit of the index, and the last 58 begin at the
    // ]} that closes the state. A sound of 100 would make that last slice 59 characters long.
    EXPECT_EQ(header.substr(0, 67), R"({"autoDifficulty":false,"gamma":35,"language":"G","music":40,"rng":)");
    EXPECT_EQ(header.substr(67, 10), R"({"index":6)");
    EXPECT_EQ(header.substr(header.size() - 58), R"(]},"sound":70,"start":"new","subtitles":false,"version":1})");
    const auto decoded = SessionRecorder::decodeHeader(header);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->rng, world.rng.state());
    EXPECT_EQ(decoded->language, "G");
    EXPECT_EQ(decoded->start, "new");
}

TEST(SessionRecorderTest, HeadersMissingAFieldDoNotDecode) {
    Session s;
    const auto recorder = SessionRecorder::start(s.logs.path() / "Session", *s.session);
    const std::string header = fileLines(s.logs.path() / "Session" / "session.jsonl")[0];
    // Cuts one key with its value out of the header text. The value of rng has commas of its own,
    // so its end is found by ]} and not by the next comma or brace.
    auto withoutKey = [&](const std::string& key) {
        std::string text = header;
        const auto at = text.find("\"" + key + "\":");
        auto end = key == "rng" ? text.find("]}", at) + 2 : text.find_first_of(",}", at);
        if (text[end] == ',') ++end;
        text.erase(at, end - at);
        // version is the last key, so cutting it leaves ,} at the end. The spare comma goes too;
        // otherwise the decoder could refuse the broken JSON and the test would say nothing about
        // the missing key.
        if (text[text.size() - 2] == ',') text.erase(text.size() - 2, 1);
        return text;
    };
    for (const char* key : {"version", "start", "rng", "autoDifficulty", "sound", "music", "gamma", "subtitles"}) {
        EXPECT_EQ(SessionRecorder::decodeHeader(withoutKey(key)), std::nullopt) << key;
    }
    const auto noLanguage = SessionRecorder::decodeHeader(withoutKey("language"));
    ASSERT_TRUE(noLanguage.has_value());
    EXPECT_EQ(noLanguage->language, std::nullopt);
}

TEST(SessionRecorderTest, EventsAndCheckpointsGoToTheFileAsTheyAreWritten) {
    Session s;
    World& world = *s.session->world;
    const auto folder = s.logs.path() / "Session";
    const auto recorder = SessionRecorder::start(folder, *s.session);
    world.frames = 12;
    recorder->event(world, "keyDown", std::vector<std::int64_t>{28, 0}, std::nullopt);
    // event() turns the single byte E9 into the UTF-8 pair C3 A9. write() makes no such change,
    // which is why the byte FF handed to it further down cannot be encoded.
    recorder->event(world, "monitorKey", std::nullopt, std::string("\xe9/"));
    recorder->depth = 3; // a checkpoint does not look at the depth
    recorder->checkpoint(world);
    const auto lines = fileLines(folder / "session.jsonl");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], R"({"a":[28,0],"e":"keyDown","t":12})");
    EXPECT_EQ(lines[2], "{\"e\":\"monitorKey\",\"s\":\"\xc3\xa9\\/\",\"t\":12}");
    EXPECT_EQ(lines[3], "{\"digest\":\"" + world.stateDigest() + "\",\"t\":12}");

    // A line that cannot be encoded is lost; the next one is written.
    recorder->write(SessionRecorder::Line{12, "optionKey", std::nullopt, std::string("\xff"), std::nullopt});
    // The depth is still 3 here and the line is written all the same: event() does not look at it
    // either, so the caller has to decide whether a call is an outer one.
    recorder->event(world, "releaseKeys", std::nullopt, std::nullopt);
    EXPECT_EQ(fileLines(folder / "session.jsonl").back(), R"({"e":"releaseKeys","t":12})");
    EXPECT_EQ(fileLines(folder / "session.jsonl").size(), 5u);

    recorder->close();
    EXPECT_FALSE(recorder->isOpen());
    recorder->event(world, "releaseKeys", std::nullopt, std::nullopt);
    recorder->checkpoint(world);
    EXPECT_EQ(fileLines(folder / "session.jsonl").size(), 5u);
}

TEST(SessionRecorderTest, StartingAgainKeepsOnlyTheLastRecordingAsPrevious) {
    Session s;
    const auto folder = s.logs.path() / "Session";
    // Each start moves Session to Session.previous in place of the one there: run 2 keeps run 1,
    // run 3 keeps run 2, and run 1 is gone. Each recorder ends with its loop pass, before the next
    // start moves its folder.
    for (int run = 1; run <= 3; ++run) {
        const auto recorder = SessionRecorder::start(folder, *s.session);
        s.session->world->frames = run;
        recorder->event(*s.session->world, "releaseKeys", std::nullopt, std::nullopt);
    }
    EXPECT_EQ(fileLines(folder / "session.jsonl").back(), R"({"e":"releaseKeys","t":3})");
    EXPECT_EQ(fileLines(s.logs.path() / "Session.previous" / "session.jsonl").back(), R"({"e":"releaseKeys","t":2})");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(s.logs.path()), std::filesystem::directory_iterator()), 2);
}

TEST(SessionRecorderTest, ARestoredSessionCopiesItsStateFolder) {
    Session s;
    const auto origin = s.logs.writeText("GAME1.d/TITLE.IFF", "level bytes").parent_path();
    s.logs.writeText("GAME1.d/sub/extra", "more");
    s.session->origin = origin;
    const auto folder = s.logs.path() / "Session";
    SessionRecorder::start(folder, *s.session);
    EXPECT_EQ(fileText(folder / "start.d" / "TITLE.IFF"), "level bytes");
    EXPECT_EQ(fileText(folder / "start.d" / "sub" / "extra"), "more");
    EXPECT_NE(fileLines(folder / "session.jsonl")[0].find(R"("start":"save")"), std::string::npos);

    // A state folder that cannot be copied (or would be copied into itself) fails the start, and leaves the
    // recordings where they were with nothing beside them.
    const std::string recorded = fileText(folder / "session.jsonl");
    for (const auto& bad : {s.logs.path() / "missing.d", s.logs.path()}) {
        s.session->origin = bad;
        EXPECT_THROW(SessionRecorder::start(folder, *s.session), std::filesystem::filesystem_error) << bad;
        EXPECT_EQ(fileText(folder / "session.jsonl"), recorded) << bad;
        // No Session.previous may appear either, so the copy has to fail before the old recording
        // is moved.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(s.logs.path()), std::filesystem::directory_iterator()),
                  2) << "GAME1.d and Session only";
    }
}

// A session restored from the start of a recording keeps its state when the copy cannot be moved into place:
// once the recordings have moved, the copy stays and the session plays from it; a state folder elsewhere is left
// to the session and the copy goes.
TEST(SessionRecorderTest, AStartStateThatCannotBeMovedIntoPlaceIsNotLost) {
    namespace fs = std::filesystem;
    // movesAway is true where the origin lies inside a recording folder that start() moves or
    // replaces, so that its path no longer leads to the state. GAME1.d lies outside both and stays
    // put.
    const struct {
        const char* origin; // within the logs folder
        bool movesAway;
    } cases[] = {{"Session/start.d", true}, {"Session.previous/start.d", true}, {"GAME1.d", false}};
    const SessionRecorder::MoveFolder failing = [](const fs::path& from, const fs::path& to) {
        throw fs::filesystem_error("refused", from, to, std::make_error_code(std::errc::io_error));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.origin);
        Session s;
        const fs::path folder = s.logs.path() / "Session";
        // Two recordings, each with a start state of its own.
        for (const char* name : {"Session.previous", "Session"}) {
            s.logs.writeText(std::string(name) + "/session.jsonl", "{}\n");
            // The text names its folder, so the check on playing tells which start state survived
            // and not just that one did.
            s.logs.writeText(std::string(name) + "/start.d/TITLE.IFF", std::string("level of ") + name);
            s.logs.writeText(std::string(name) + "/start.d/sub/extra", "more");
        }
        s.logs.writeText("GAME1.d/TITLE.IFF", "level of GAME1.d");
        s.logs.writeText("GAME1.d/sub/extra", "more");
        const fs::path origin = s.logs.path() / c.origin;
        const std::string level = fileText(origin / "TITLE.IFF");
        s.session->origin = origin;
        // Both paths lead to the start state and must change together; one left behind would point
        // at a folder that has moved away.
        s.session->world->stateDirectory = origin;

        EXPECT_THROW(SessionRecorder::start(folder, *s.session, failing), fs::filesystem_error);
        ASSERT_TRUE(s.session->origin);
        const fs::path playing = *s.session->origin;
        EXPECT_EQ(s.session->world->stateDirectory, playing);
        EXPECT_EQ(playing == origin, !c.movesAway);
        EXPECT_EQ(fileText(playing / "TITLE.IFF"), level);
        EXPECT_EQ(fileText(playing / "sub" / "extra"), "more");
        // Beside the two recordings and GAME1.d, only the copy the session now plays from.
        const auto entries = std::distance(fs::directory_iterator(s.logs.path()), fs::directory_iterator());
        EXPECT_EQ(entries, c.movesAway ? 4 : 3);
    }
}

TEST(SessionRecorderTest, AFileThatCannotBeCreatedLosesEveryLineSilently) {
    Session s;
    // The parent folder does not exist, so the file cannot be created. None of the calls throws
    // and no folder is made on the way; isOpen() is what tells that nothing is being recorded.
    SessionRecorder recorder(s.logs.path() / "nowhere" / "Session");
    recorder.write(SessionRecorder::Header{}, true);
    EXPECT_FALSE(recorder.isOpen());
    recorder.event(*s.session->world, "releaseKeys", std::nullopt, std::nullopt);
    recorder.checkpoint(*s.session->world);
    EXPECT_FALSE(std::filesystem::exists(s.logs.path() / "nowhere"));
}

TEST(SessionRecorderTest, EachOuterInputCallWritesOneLine) {
    Session s;
    World& world = *s.session->world;
    const auto folder = s.logs.path() / "Session";
    world.recorder = SessionRecorder::start(folder, *s.session);
    world.frames = 153;
    struct Case {
        std::function<void()> call;
        std::vector<std::string> lines; // written by the call
    };
    // Arguments are written as integers: true is 1 and 0x30 is 48. keyUp leaves out modifiers that
    // were not given, and keyEvent with key 0 writes nothing. The option calls come before the key
    // that opens the dialog and still write their lines.
    const std::vector<Case> cases{
        {[&] { world.keyDown(28, 0); }, {R"({"a":[28,0],"e":"keyDown","t":153})"}},
        {[&] { world.keyUp(28); }, {R"({"a":[28],"e":"keyUp","t":153})"}},
        {[&] { world.keyUp(28, 0x0C); }, {R"({"a":[28,12],"e":"keyUp","t":153})"}},
        {[&] { world.keyEvent(0, 3); }, {}},
        // The key press and release it makes are not written again.
        {[&] { world.keyEvent(57, 0); }, {R"({"a":[57,0],"e":"keyEvent","t":153})"}},
        {[&] { world.setKeyMods(0x30); }, {R"({"a":[48],"e":"setKeyMods","t":153})"}},
        {[&] { world.releaseKeys(); }, {R"({"e":"releaseKeys","t":153})"}},
        {[&] { world.setGodMode(true); }, {R"({"a":[1],"e":"setGodMode","t":153})"}},
        {[&] { world.setGodMode(false); }, {R"({"a":[0],"e":"setGodMode","t":153})"}},
        {[&] { world.refillHealth(); }, {R"({"e":"refillHealth","t":153})"}},
        // Forward and turn as given, before they become signs.
        {[&] { world.setPlayerInput(-40, 7, true, false); }, {R"({"a":[-40,7,1,0],"e":"setPlayerInput","t":153})"}},
        {[&] { world.monitorPointerMove(3, -4); }, {R"({"a":[3,-4],"e":"monitorPointerMove","t":153})"}},
        {[&] { world.monitorMouseDown(); }, {R"({"e":"monitorMouseDown","t":153})"}},
        {[&] { world.monitorMouseUp(); }, {R"({"e":"monitorMouseUp","t":153})"}},
        {[&] { world.monitorKey("\xe9/"); }, {"{\"e\":\"monitorKey\",\"s\":\"\xc3\xa9\\/\",\"t\":153}"}},
        {[&] { world.monitorRightClick(); }, {R"({"e":"monitorRightClick","t":153})"}},
        {[&] { world.optionPointerMove(5, 6); }, {R"({"a":[5,6],"e":"optionPointerMove","t":153})"}},
        {[&] { world.optionClick(7, 8); }, {R"({"a":[7,8],"e":"optionClick","t":153})"}},
        {[&] { world.optionMouseDown(); }, {R"({"e":"optionMouseDown","t":153})"}},
        {[&] { world.optionMouseUp(); }, {R"({"e":"optionMouseUp","t":153})"}},
        {[&] { world.optionRightClick(); }, {R"({"e":"optionRightClick","t":153})"}},
        {[&] { world.optionKey("ESCAPE"); }, {R"({"e":"optionKey","s":"ESCAPE","t":153})"}},
        {[&] { world.optionActivate("MEDX"); }, {R"({"e":"optionActivate","s":"MEDX","t":153})"}},
        // Escape with the dialog open is the dialog's key: one line, for the outer call.
        {[&] {
             // Key 24 opens the options dialog and key 1 leaves it. All three calls come from
             // outside and give a line each; what keyEvent sets off inside adds none.
             world.keyDown(24, 0);
             world.keyUp(24);
             world.keyEvent(1, 0);
         },
         {R"({"a":[24,0],"e":"keyDown","t":153})", R"({"a":[24],"e":"keyUp","t":153})",
          R"({"a":[1,0],"e":"keyEvent","t":153})"}},
    };
    std::size_t written = 1; // the header
    for (const Case& c : cases) {
        c.call();
        const auto lines = fileLines(folder / "session.jsonl");
        // A wrong count has to end the test here, as the range below starts at written and would
        // be invalid for a shorter file.
        ASSERT_EQ(lines.size(), written + c.lines.size()) << (c.lines.empty() ? "" : c.lines[0]);
        EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(written), lines.end()), c.lines);
        // A depth left above 0 would make the next outer call pass for a nested one and go
        // unrecorded.
        EXPECT_EQ(world.recorder->depth, 0);
        written = lines.size();
    }
    EXPECT_FALSE(world.isOptionsOpen()); // the last Escape returned from the main page to the game

    // Keys a show queues are fed from inside the tick: they are not input of the player and write nothing.
    {
        // Counts as an enclosing call for as long as it lives, so keyEvent is taken as nested. The
        // inner braces end it before the file is read again.
        const RecorderDepth unrecorded(world);
        world.keyEvent(57, 0);
    }
    EXPECT_EQ(fileLines(folder / "session.jsonl").size(), written);
}
