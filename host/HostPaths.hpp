#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace tarnveil {

// Where the player's own files live: saved games, autosaves, settings, logs, recordings and bug reports.
// Locations only; each writer creates its folder.
struct HostPaths {
    std::filesystem::path support; // saved games, autosaves, art packs
    std::filesystem::path logs;    // play log, session recordings, bug reports
    std::filesystem::path config;  // the settings file

    using Environment = std::map<std::string, std::string>;

    // Without a configuration folder the settings live in the data folder.
    HostPaths(std::filesystem::path support, std::filesystem::path logs,
              std::optional<std::filesystem::path> config = std::nullopt);

    // The XDG base folders; a variable that is unset, empty or relative gives the fallback under `home`.
    static HostPaths linux(const Environment& env, const std::filesystem::path& home);
    // None without a usable APPDATA.
    static std::optional<HostPaths> windows(const Environment& env);
    static HostPaths macOS(const std::filesystem::path& home);

    std::filesystem::path saves() const { return support / "Saves"; }
    std::filesystem::path autosaves() const { return support / "Autosaves"; }
    std::filesystem::path hiRes() const { return support / "HD"; }
    std::filesystem::path settingsFile() const { return config / "settings.json"; }
    std::filesystem::path logFile() const { return logs / "Tarnveil.log"; }
    std::filesystem::path sessions() const { return logs / "Session"; }
    std::filesystem::path reports() const { return logs / "Reports"; }

    bool operator==(const HostPaths&) const = default;
};

} // namespace tarnveil
