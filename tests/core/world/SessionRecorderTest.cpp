#include "core/world/SessionRecorder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/script/ScriptVM.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/GameSession.hpp"
#include "core/world/World.hpp"
#include "tests/support/FileText.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

struct Session {
    std::unique_ptr<TempGameFolder> game = GameBuilder::smallGame().build();
    std::shared_ptr<GameResources> resources = std::make_shared<GameResources>(game->folder());
    std::shared_ptr<GameSession> session = GameSession::newGame(resources);
    TempGameFolder logs{false};
};

} // namespace

TEST(SessionRecorderTest, LinesAreCompactWithSortedKeysAndNoNull) {
    using Line = SessionRecorder::Line;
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

TEST(SessionRecorderTest, LinesThatDoNotDecodeAreRefused) {
    for (const char* text : {"", "[]", "not json", R"({"t":1.5})", R"({"t":"1"})", R"({"a":[1,"x"]})", R"({"a":3})",
                             R"({"e":5})", R"({"t":18446744073709551615})", R"({"t":1)"}) {
        EXPECT_EQ(SessionRecorder::decodeLine(text), std::nullopt) << text;
    }
    EXPECT_EQ(SessionRecorder::decodeLine(R"({"t":5,"x":[null]})"), (SessionRecorder::Line{5, std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
}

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
    auto withoutKey = [&](const std::string& key) {
        std::string text = header;
        const auto at = text.find("\"" + key + "\":");
        auto end = key == "rng" ? text.find("]}", at) + 2 : text.find_first_of(",}", at);
        if (text[end] == ',') ++end;
        text.erase(at, end - at);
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

    // A state folder that cannot be copied fails the start.
    s.session->origin = s.logs.path() / "missing.d";
    EXPECT_THROW(SessionRecorder::start(folder, *s.session), std::filesystem::filesystem_error);
}

TEST(SessionRecorderTest, AFileThatCannotBeCreatedLosesEveryLineSilently) {
    Session s;
    SessionRecorder recorder(s.logs.path() / "nowhere" / "Session");
    recorder.write(SessionRecorder::Header{}, true);
    EXPECT_FALSE(recorder.isOpen());
    recorder.event(*s.session->world, "releaseKeys", std::nullopt, std::nullopt);
    recorder.checkpoint(*s.session->world);
    EXPECT_FALSE(std::filesystem::exists(s.logs.path() / "nowhere"));
}
