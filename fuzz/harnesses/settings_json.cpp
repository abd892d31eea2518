// The player's settings file read by the host's store and applied to the settings.
#include "core/world/Settings.hpp"
#include "fuzz/Harness.hpp"
#include "fuzz/Seeds.hpp"
#include "host/FileSettingsStore.hpp"
#include "host/HostLog.hpp"

using namespace tarnveil;

namespace settings_json_harness {

namespace {

// Drops both kinds of message, so the store's reports on the inputs do not fill the output.
struct QuietLog : HostLog {
    void info(const std::string&, const std::string&) override {}
    void error(const std::string&, const std::string&) override {}
};

bool run(ByteView input) {
    static fuzz::ScratchFolder scratch;
    scratch.clear();
    scratch.write("settings.json", input);
    // The file has to be written before the store is built on its path.
    const FileSettingsStore store(scratch.path() / "settings.json", std::make_shared<QuietLog>());
    Settings settings;
    settings.apply(store);
    // Each key is asked for as all four types whatever its value holds, so the mismatched
    // conversions run too.
    for (const auto& [key, value] : store.stored()) {
        (void)store.integer(key), (void)store.boolean(key), (void)store.string(key), (void)store.dictionary(key);
        (void)FileSettingsStore::isStorable(value);
    }
    // An input that leaves nothing stored counts as turned down.
    return !store.stored().empty();
}

std::vector<Bytes> seeds() {
    // Holds each kind of JSON value: string, whole number, fraction, boolean, null, object and
    // array.
    const std::string text = R"({"Language": "G", "MusicVolume": 80, "Subtitles": true, "GameFolderPath": "/games/x",)"
                             R"( "KeyBindings": {"Forward": [26, 82]}, "Fraction": 0.5, "Nothing": null})";
    return {Bytes(text.begin(), text.end())};
}

} // namespace

TARNVEIL_FUZZ_HARNESS("settings_json", run, seeds);

} // namespace settings_json_harness
