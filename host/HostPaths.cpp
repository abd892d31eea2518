/*
 * Works out the player's folders for each platform from the given environment and home folder,
 * without touching the disk.
 */
#include "host/HostPaths.hpp"

namespace fs = std::filesystem;

namespace tarnveil {

namespace {

fs::path xdgBase(const HostPaths::Environment& env, const std::string& variable, const fs::path& fallback) {
    auto entry = env.find(variable);
    // A relative value would depend on the working directory, so only a leading "/" is accepted.
    if (entry != env.end() && !entry->second.empty() && entry->second.front() == '/') return fs::path(entry->second);
    return fallback;
}

} // namespace

// The fallback reads this->support because the parameter has already been moved from; it relies on
// support being declared before config.
HostPaths::HostPaths(fs::path support, fs::path logs, std::optional<fs::path> config)
    : support(std::move(support)), logs(std::move(logs)), config(config ? std::move(*config) : this->support) {}

HostPaths HostPaths::linux(const Environment& env, const fs::path& home) {
    return HostPaths(xdgBase(env, "XDG_DATA_HOME", home / ".local/share") / "Tarnveil",
                     xdgBase(env, "XDG_STATE_HOME", home / ".local/state") / "Tarnveil",
                     xdgBase(env, "XDG_CONFIG_HOME", home / ".config") / "Tarnveil");
}

std::optional<HostPaths> HostPaths::windows(const Environment& env) {
    auto entry = env.find("APPDATA");
    // There is no home folder to fall back on here, so the caller has to handle the empty result.
    if (entry == env.end() || entry->second.empty()) return std::nullopt;
    const fs::path root = fs::path(entry->second) / "Tarnveil";
    return HostPaths(root, root / "Logs", root);
}

HostPaths HostPaths::macOS(const fs::path& home) {
    const fs::path support = home / "Library/Application Support/Tarnveil";
    return HostPaths(support, home / "Library/Logs/Tarnveil", support);
}

} // namespace tarnveil
