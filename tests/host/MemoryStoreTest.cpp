/*
 * Checks the in-memory key-value store by itself and then as the place Settings saves to and reads
 * back from. Values go in as JSON, with the value ahead of the key, and typed readers either
 * convert what they find or fall back to zero, false or nothing. The Settings tests build on those
 * conversions: save writes a full set of keys, while apply leaves a field alone when its key is
 * absent. Stores carry over between steps, so their order matters.
 */
#include <gtest/gtest.h>

#include "core/world/Settings.hpp"
#include "host/MemoryStore.hpp"

using namespace tarnveil;
using nlohmann::json;

TEST(MemoryStoreTest, ReadRules) {
    MemoryStore store;
    store.set(true, "T");
    store.set(false, "F");
    store.set(-7, "I");
    store.set(0, "Z");
    store.set(2.75, "D");
    store.set("text", "S");
    store.set(json::object({{"a", 1}}), "O");
    store.set(json::array({1, 2}), "A");

    // The integer reading counts true as 1 and drops the fraction, so 2.75 reads as 2, while text,
    // containers and absent keys give 0. The boolean reading is true for nonzero numbers, -7
    // included, but not for text.
    const struct { const char* key; std::int64_t integer; bool boolean; bool isString; bool isDictionary; } cases[] = {
        {"T", 1, true, false, false},  {"F", 0, false, false, false}, {"I", -7, true, false, false},
        {"Z", 0, false, false, false}, {"D", 2, true, false, false},  {"S", 0, false, true, false},
        {"O", 0, false, false, true},  {"A", 0, false, false, false}, {"missing", 0, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(store.integer(c.key), c.integer) << c.key;
        EXPECT_EQ(store.boolean(c.key), c.boolean) << c.key;
        EXPECT_EQ(store.string(c.key).has_value(), c.isString) << c.key;
        EXPECT_EQ(store.dictionary(c.key).has_value(), c.isDictionary) << c.key;
        EXPECT_EQ(store.object(c.key).has_value(), std::string(c.key) != "missing") << c.key;
    }
    EXPECT_EQ(store.string("S"), "text");
    EXPECT_EQ(store.dictionary("O")->at("a"), 1);
    EXPECT_EQ(store.object("A"), json::array({1, 2}));

    store.set(std::nullopt, "S");
    EXPECT_FALSE(store.object("S"));
    store.set(std::nullopt, "never");
    // Eight keys went in and removing S leaves seven; clearing a key that was not there must not
    // create an entry.
    EXPECT_EQ(store.values().size(), 7u);
}

TEST(MemoryStoreTest, SettingsSaveWritesAllSixKeys) {
    MemoryStore store;
    Settings(80, 90, 40, false, MusicArrangement::adlib, "G").save(store);
    EXPECT_EQ(store.values(), (std::map<std::string, json>{{"Soundvol", 80}, {"Musicvol", 90}, {"Gamma", 40},
                                                            {"Subtitles", false}, {"MusicDevice", "adlib"},
                                                            {"Language", "G"}}));
    EXPECT_TRUE(store.object("Subtitles")->is_boolean());

    // The store still holds adlib, so an absent device has to be written out as "off"; skipping
    // the key would let apply bring the old device back.
    Settings none;
    none.musicDevice.reset();
    none.save(store);
    EXPECT_EQ(store.string("MusicDevice"), "off");
    Settings back;
    back.apply(store);
    EXPECT_EQ(back.musicDevice, std::nullopt);
    EXPECT_EQ(back.sound, 100);
    EXPECT_TRUE(back.subtitles);
}

TEST(MemoryStoreTest, SettingsApplyTakesOnlyWhatTheStoreHolds) {
    Settings s = Settings::fromInstallOpt("soundvol=10\nmusicvol=20\ngamma=5\nsubtitles=0\nmusiccardid=2\nlanguage=F");
    int calls = 0;
    // The count stays at zero to the end: apply assigns fields without firing the change callback.
    s.onChange = [&] { ++calls; };

    MemoryStore empty;
    s.apply(empty);
    EXPECT_EQ(s.sound, 10);
    EXPECT_EQ(s.music, 20);
    EXPECT_EQ(s.gamma, 5);
    EXPECT_FALSE(s.subtitles);
    EXPECT_EQ(s.musicDevice, MusicArrangement::adlib);
    EXPECT_EQ(s.language, "F");

    MemoryStore store;
    store.set(77, "Soundvol");
    store.set(true, "Gamma"); // read as an integer: 1
    store.set(1, "Subtitles");
    store.set("generalMIDI", "MusicDevice");
    store.set("g", "Language"); // not a known code
    s.apply(store);
    EXPECT_EQ(s.sound, 77);
    EXPECT_EQ(s.music, 20);
    EXPECT_EQ(s.gamma, 1);
    EXPECT_TRUE(s.subtitles);
    EXPECT_EQ(s.musicDevice, MusicArrangement::generalMIDI);
    EXPECT_EQ(s.language, "F");

    // Unknown text clears the device, and names match by case, so "AdLib" gives nothing. The
    // number follows generalMIDI so that keeping the previous value can be told from clearing it.
    const struct { json device; std::optional<MusicArrangement> expected; } devices[] = {
        {"adlib", MusicArrangement::adlib}, {"off", std::nullopt}, {"AdLib", std::nullopt},
        {"generalMIDI", MusicArrangement::generalMIDI}, {3, MusicArrangement::generalMIDI}, // not text: unchanged
    };
    for (const auto& d : devices) {
        store.set(d.device, "MusicDevice");
        s.apply(store);
        EXPECT_EQ(s.musicDevice, d.expected) << d.device;
    }
    for (const char* code : {"E", "G", "F"}) {
        store.set(code, "Language");
        s.apply(store);
        EXPECT_EQ(s.language, code);
    }
    store.set("GF", "Language");
    s.apply(store);
    EXPECT_EQ(s.language, "F");
    EXPECT_EQ(calls, 0);
}
