#include <filesystem>

#include "core/data/GameFolder.hpp"
#include "core/world/GameSession.hpp"
#include "core/world/World.hpp"

namespace fs = std::filesystem;

namespace tarnveil {

namespace {

std::string slotFile(std::int64_t slot, const char* extension) { return "GAME" + std::to_string(slot) + extension; }

// What the player is shown: the system's words for a file-system failure, else the error's own text.
std::string userText(const std::exception& error) {
    if (const auto* system = dynamic_cast<const fs::filesystem_error*>(&error)) return system->code().message();
    return error.what();
}

} // namespace

// Until saved games are written, every save, and every save's bytes, fail with a file error for the host to report.
std::optional<std::filesystem::path> World::saveNative(std::int64_t slot) {
    fileError = FileError{false, slot, "saving games is not available yet"};
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> World::nativeSaveBytes(std::int64_t slot) {
    fileError = FileError{false, slot, "saving games is not available yet"};
    return std::nullopt;
}

std::shared_ptr<GameSession> World::loadNative(std::int64_t slot) {
    const std::string number = std::to_string(slot);
    std::error_code ignored;
    if (!savesDir || !fs::is_regular_file(*savesDir / slotFile(slot, ".IM1"), ignored)) {
        warnOnce("load: no save in slot " + number);
        fileError = FileError{true, slot, "There is no saved game in this slot."};
        return nullptr;
    }
    std::shared_ptr<GameSession> session;
    try {
        const Bytes bytes = readWholeFile(*savesDir / slotFile(slot, ".IM1"));
        session = GameSession::restoreSaved(resources, bytes, *savesDir / slotFile(slot, ".d"));
    } catch (const std::exception& error) {
        warnOnce("load: slot " + number + ": " + error.what());
        fileError = FileError{true, slot, userText(error)};
        return nullptr;
    }
    session->world->savesDir = savesDir;
    session->world->configureSettings(settings);
    pendingLoad = session;
    return session;
}

} // namespace tarnveil
