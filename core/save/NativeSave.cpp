#include "core/world/World.hpp"

namespace tarnveil {

// Until saved games are written, every save, and every save's bytes, fail with a file error for the host to report.
std::optional<std::filesystem::path> World::saveNative(std::int64_t slot) {
    fileError = FileError{false, slot, "saving games is not available yet"};
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> World::nativeSaveBytes(std::int64_t slot) {
    fileError = FileError{false, slot, "saving games is not available yet"};
    return std::nullopt;
}

// Until saved games are read, every slot counts as empty.
std::shared_ptr<GameSession> World::loadNative(std::int64_t slot) {
    warnOnce("no saved game in slot " + std::to_string(slot));
    return nullptr;
}

} // namespace tarnveil
