#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/audio/MusicArrangement.hpp"
#include "core/data/GameFolder.hpp"

namespace tarnveil {

class SettingsStore;

// The player's game settings: first from the game's "INSTALL.OPT", then overridden by what the store holds.
// One instance is shared by the front end and the World.
class Settings {
public:
    static constexpr std::array<std::string_view, 3> languages{"E", "G", "F"};

    std::int64_t sound = 100;
    std::int64_t music = 100;
    std::int64_t gamma = 30;
    bool subtitles = true;
    std::optional<MusicArrangement> musicDevice = MusicArrangement::generalMIDI; // none: no music
    std::string language = "E";
    // Called when the settings were changed and should be stored.
    std::function<void()> onChange;

    // The defaults.
    Settings() = default;
    Settings(std::int64_t sound, std::int64_t music, std::int64_t gamma, bool subtitles,
             std::optional<MusicArrangement> musicDevice, std::string language);

    // From the folder's "INSTALL.OPT", or the defaults when it is absent or unreadable.
    static Settings load(const GameFolder& game);
    static Settings fromInstallOpt(std::string_view text);

    // key=value lines: keys trimmed and lower-cased, values trimmed, a later key replacing an earlier one.
    static std::map<std::string, std::string> parseInstallOpt(std::string_view text);
    static std::string languageOf(const std::map<std::string, std::string>& options);
    static std::optional<MusicArrangement> musicDeviceOf(const std::map<std::string, std::string>& options);

    // Stored values win; onChange is not called.
    void apply(const SettingsStore& store);
    void save(SettingsStore& store) const;
    void persist() const;
};

} // namespace tarnveil
