/*
 * Runs a settings store against a real file in a temporary folder. Each test builds a
 * StoreFixture, may put text at its path, opens a store there and checks the store's answers, the
 * bytes on disk or the lines in the shared log. The file is read when the store is opened, and
 * reads are answered from memory after that. A set goes the other way: a supported value enters
 * memory first, then the whole file is rewritten.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "core/world/Settings.hpp"
#include "host/FileSettingsStore.hpp"
#include "tests/support/HostFakes.hpp"
#include "demo/TempGameFolder.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps the line ends as they are on disk, which the exact text comparisons need. A
// file that cannot be opened gives an empty string, just like an empty file, so this does not
// prove that a file exists.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The path is built from dir, so dir must stay declared above it. The fixture creates neither the
// file nor its folders: a test writes them itself or leaves them to the store's first set.
struct StoreFixture {
    TempGameFolder dir{false};
    std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
    fs::path file = dir.path() / "config" / "Tarnveil" / "settings.json";

    std::shared_ptr<FileSettingsStore> open() { return std::make_shared<FileSettingsStore>(file, log); }
    void writeFile(const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    json fileJSON() const { return json::parse(readText(file)); }
};

} // namespace

TEST(FileSettingsStoreTest, MissingFileStartsEmptyAndSilently) {
    StoreFixture f;
    auto store = f.open();
    EXPECT_FALSE(store->object("Gamma"));
    EXPECT_TRUE(store->stored().empty());
    EXPECT_TRUE(f.log->lines.empty());
    EXPECT_FALSE(fs::exists(f.file));
}

TEST(FileSettingsStoreTest, EverySetRewritesTheWholeFileSortedAndPretty) {
    StoreFixture f;
    auto store = f.open();
    store->set("E", "Language");
    // By nlohmann's brace rules, a list made only of pairs that start with a string becomes an
    // object, while {44, -1} becomes an array.
    store->set(json{{"use", {44, -1}}, {"forward", {82, 96}}}, "KeyBindingsHID");
    store->set(true, "Muted");
    store->set(30, "Gamma");

    // The keys were set as Language, KeyBindingsHID, Muted, Gamma and come out sorted, also in the
    // nested object, where forward precedes use.
    EXPECT_EQ(readText(f.file), "{\n"
                                "  \"Gamma\": 30,\n"
                                "  \"KeyBindingsHID\": {\n"
                                "    \"forward\": [\n"
                                "      82,\n"
                                "      96\n"
                                "    ],\n"
                                "    \"use\": [\n"
                                "      44,\n"
                                "      -1\n"
                                "    ]\n"
                                "  },\n"
                                "  \"Language\": \"E\",\n"
                                "  \"Muted\": true\n"
                                "}\n");
    EXPECT_FALSE(fs::exists(f.file.string() + ".tmp"));

    // An absent value removes the key from memory and file. It differs from a JSON null, which the
    // store refuses.
    store->set(std::nullopt, "Muted");
    EXPECT_FALSE(store->object("Muted"));
    EXPECT_FALSE(f.fileJSON().contains("Muted"));
    EXPECT_TRUE(f.log->lines.empty());

    // A second store reads what the first wrote, and answers by the read rules.
    auto again = f.open();
    EXPECT_EQ(again->integer("Gamma"), 30);
    EXPECT_EQ(again->string("Language"), "E");
    EXPECT_EQ(again->dictionary("KeyBindingsHID")->at("use"), json({44, -1}));
}

TEST(FileSettingsStoreTest, TheFileIsReadOnceAndAnsweredFromMemory) {
    StoreFixture f;
    f.writeFile(R"({"Gamma": 20})");
    auto store = f.open();
    f.writeFile(R"({"Gamma": 70, "Language": "F"})");
    EXPECT_EQ(store->integer("Gamma"), 20);
    EXPECT_FALSE(store->string("Language"));
    // The next write is the whole of what the store holds, not a merge with the file.
    store->set(true, "Muted");
    EXPECT_EQ(f.fileJSON(), json({{"Gamma", 20}, {"Muted", true}}));
}

TEST(FileSettingsStoreTest, ReadRules) {
    StoreFixture f;
    auto store = f.open();
    store->set(true, "Subtitles");
    store->set(0, "Gamma");
    store->set("x", "Language");
    // The integer and boolean reads convert or fall back: true reads as 1 and 0 as false, while
    // the text x gives 0 or false. The string and dictionary reads do not convert, so a value of
    // another type gives them nothing.
    EXPECT_EQ(store->integer("Subtitles"), 1);
    EXPECT_FALSE(store->boolean("Gamma"));
    EXPECT_EQ(store->integer("Language"), 0);
    EXPECT_FALSE(store->boolean("Language"));
    EXPECT_FALSE(store->dictionary("Language"));
    EXPECT_FALSE(store->string("Gamma"));
    EXPECT_EQ(store->integer("missing"), 0);
}

TEST(FileSettingsStoreTest, UnstorableValuesChangeNothing) {
    StoreFixture f;
    auto store = f.open();
    store->set(1, "Gamma");
    const std::string before = readText(f.file);
    // Lists and maps are checked down to their members, so one 2.5 or null inside refuses the
    // whole value. Two to the power 63 is one above the largest signed 64-bit integer,
    // 9223372036854775807. In the last text a lone E9 byte opens a UTF-8 sequence that is never
    // continued.
    const struct {
        const char* key;
        json value;
    } cases[] = {
        {"Gamma", 2.5},
        {"List", json::array({1, 2.5})},
        {"Map", json{{"a", nullptr}}},
        {"Null", nullptr},
        {"Huge", json(std::uint64_t{1} << 63)},
        {"Text", json(std::string("caf\xE9"))}, // not UTF-8
    };
    for (const auto& c : cases) {
        f.log->lines.clear();
        store->set(c.value, c.key);
        EXPECT_EQ(f.log->lines, std::vector<std::string>{"error settings: Not storing " + std::string(c.key) +
                                                         ": unsupported value type"})
            << c.key;
    }
    EXPECT_EQ(store->integer("Gamma"), 1);
    EXPECT_FALSE(store->object("List"));
    EXPECT_EQ(readText(f.file), before);
    // Had a refused List or Map stayed in memory, this rewrite would carry it to disk.
    store->set(2, "Gamma");
    EXPECT_EQ(f.fileJSON(), json({{"Gamma", 2}}));
}

TEST(FileSettingsStoreTest, OneUnsupportedMemberKeepsTheOthers) {
    StoreFixture f;
    f.writeFile(R"({"Gamma": 2.5, "Soundvol": 70, "Bad": [1, null], "Language": "G"})");
    auto store = f.open();
    // Both lines come from opening the store. Bad precedes Gamma, unlike in the file, because
    // nlohmann's default object keeps its keys sorted.
    EXPECT_EQ(f.log->lines, (std::vector<std::string>{
                                "error settings: Ignoring Bad in " + f.file.string() + ": unsupported value type",
                                "error settings: Ignoring Gamma in " + f.file.string() + ": unsupported value type",
                            }));
    EXPECT_FALSE(store->object("Gamma"));
    EXPECT_EQ(store->integer("Gamma"), 0);
    EXPECT_EQ(store->integer("Soundvol"), 70);
    EXPECT_EQ(store->string("Language"), "G");

    // The unreadable members stay in the file as they were until they are set.
    store->set(true, "Muted");
    EXPECT_EQ(f.fileJSON(), json::parse(R"({"Bad": [1, null], "Gamma": 2.5, "Language": "G", "Muted": true,
                                            "Soundvol": 70})"));
    store->set(40, "Gamma");
    EXPECT_EQ(f.fileJSON()["Gamma"], 40);
    EXPECT_EQ(store->integer("Gamma"), 40);
}

TEST(FileSettingsStoreTest, UnusableFileIsMovedAsideBeforeTheFirstWrite) {
    const struct {
        const char* name;
        const char* text;
        const char* error; // start of the logged error text, or "" for none
    } cases[] = {
        {"not JSON", "{\"Gamma\": ", "[json.exception.parse_error"},
        {"not an object", "[1, 2]", "the settings are not a JSON object"},
        {"empty", "", "[json.exception.parse_error"},
    };
    for (const auto& c : cases) {
        StoreFixture f;
        f.writeFile(c.text);
        auto store = f.open();
        ASSERT_EQ(f.log->lines.size(), 1u) << c.name;
        const std::string prefix = "error settings: Ignoring unreadable " + f.file.string() + ": " + c.error;
        // Only the start is compared, since the JSON library words the rest of a parse error.
        EXPECT_EQ(f.log->lines[0].substr(0, prefix.size()), prefix) << c.name;
        EXPECT_TRUE(store->stored().empty());
        EXPECT_EQ(readText(f.file), c.text) << "left alone until a set";

        store->set(1, "Gamma");
        // The old text has to be moved before the new file is written, or its only copy would be
        // lost.
        EXPECT_EQ(readText(store->unreadableFile()), c.text) << c.name;
        EXPECT_EQ(f.fileJSON(), json({{"Gamma", 1}})) << c.name;
        // Moved once: the next write leaves the kept copy alone.
        store->set(2, "Gamma");
        EXPECT_EQ(readText(store->unreadableFile()), c.text) << c.name;
    }
}

TEST(FileSettingsStoreTest, PresentButUnreadableFileIsKept) {
    StoreFixture f;
    // A folder where the file should be cannot be read as one.
    fs::create_directories(f.file / "inside");
    auto store = f.open();
    EXPECT_TRUE(f.log->lines.empty());
    store->set(1, "Gamma");
    // The folder was moved with its contents, which frees the name for the settings file.
    EXPECT_TRUE(fs::is_directory(store->unreadableFile() / "inside"));
    EXPECT_EQ(f.fileJSON(), json({{"Gamma", 1}}));
}

TEST(FileSettingsStoreTest, WriteFailureKeepsTheValueInMemory) {
    StoreFixture f;
    // The folder that should hold the file is a file.
    fs::create_directories(f.file.parent_path().parent_path());
    // While config/Tarnveil is a plain file, settings.json cannot be created below it. Unlike
    // read-only permissions, this also stops a privileged user.
    std::ofstream(f.file.parent_path()) << "in the way";
    auto store = f.open();
    store->set(55, "Soundvol");
    EXPECT_EQ(store->integer("Soundvol"), 55);
    ASSERT_EQ(f.log->lines.size(), 1u);
    const std::string prefix = "error settings: Could not write " + f.file.string() + ": ";
    EXPECT_EQ(f.log->lines[0].substr(0, prefix.size()), prefix);
    EXPECT_GT(f.log->lines[0].size(), prefix.size());
}

TEST(FileSettingsStoreTest, NoLogMeansNoLines) {
    StoreFixture f;
    f.writeFile("nonsense");
    auto store = std::make_shared<FileSettingsStore>(f.file, nullptr);
    // The bad file text and this 2.5 both lead to a log line when there is a log, so both paths
    // must cope with a null one.
    store->set(2.5, "Gamma");
    store->set(3, "Gamma");
    EXPECT_EQ(store->integer("Gamma"), 3);
}

TEST(FileSettingsStoreTest, CoreSettingsRoundTripThroughTheFile) {
    StoreFixture f;
    {
        // The inner scope drops this store, so the values read further down can only come from the
        // file.
        auto store = f.open();
        Settings(80, 90, 40, false, MusicArrangement::adlib, "G").save(*store);
    }
    EXPECT_EQ(f.fileJSON(), json({{"Soundvol", 80}, {"Musicvol", 90}, {"Gamma", 40}, {"Subtitles", false},
                                  {"MusicDevice", "adlib"}, {"Language", "G"}}));
    auto store = f.open();
    Settings back;
    back.apply(*store);
    EXPECT_EQ(back.sound, 80);
    EXPECT_EQ(back.music, 90);
    EXPECT_EQ(back.gamma, 40);
    EXPECT_FALSE(back.subtitles);
    EXPECT_EQ(back.musicDevice, MusicArrangement::adlib);
    EXPECT_EQ(back.language, "G");
}
