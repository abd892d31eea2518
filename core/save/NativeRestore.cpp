#include <stdexcept>

#include "core/world/GameSession.hpp"

namespace tarnveil {

// Saved states cannot be restored until the native loader arrives.
std::shared_ptr<GameSession> GameSession::restoreNative(std::shared_ptr<GameResources> resources,
                                                        const std::filesystem::path& directory) {
    (void)resources;
    throw std::runtime_error("restoring a saved game is not available yet: " + directory.string());
}

std::shared_ptr<GameSession> GameSession::fromNativeState(std::shared_ptr<GameResources> resources,
                                                          const std::filesystem::path& directory) {
    auto session = restoreNative(std::move(resources), directory);
    session->origin = directory;
    return session;
}

} // namespace tarnveil
