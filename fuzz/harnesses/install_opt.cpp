/*
 * Reads the input as the text of an options file and derives the language, the music device and
 * the whole settings from it. Any text is taken, so run returns true.
 */
#include "core/world/Settings.hpp"
#include "fuzz/Harness.hpp"

using namespace tarnveil;

namespace install_opt_harness {

namespace {

bool run(ByteView input) {
    const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
    const auto options = Settings::parseInstallOpt(text);
    (void)Settings::languageOf(options);
    (void)Settings::musicDeviceOf(options);
    (void)Settings::fromInstallOpt(text);
    return true;
}

std::vector<Bytes> seeds() {
    // Spacing around the equals sign and the case of keys vary on purpose.
    const std::string text = "[Options]\r\nLanguage = G\r\nMusicDevice=ADLIB\r\nSoundDevice = SB\r\nvolume=80\r\n";
    return {Bytes(text.begin(), text.end())};
}

} // namespace

TARNVEIL_FUZZ_HARNESS("install_opt", run, seeds);

} // namespace install_opt_harness
