#include "sdl/SDLAudio.hpp"

namespace tarnveil {

SDLAudio::SDLAudio(Setup setup) : setup_(std::move(setup)) {}

std::vector<std::filesystem::path> SDLAudio::soundFontFolders(const HostPaths&, const HostPaths::Environment&) {
    return {};
}

std::vector<std::filesystem::path> SDLAudio::soundFontFiles() { return {}; }

void SDLAudio::newGame(const GameFolder&, std::int64_t, std::optional<MusicArrangement>) {}
void SDLAudio::setMusicDevice(std::optional<MusicArrangement>, World*) {}
void SDLAudio::sync(World&) {}
void SDLAudio::setPaused(bool) {}
void SDLAudio::stop() {}
void SDLAudio::close() {}

} // namespace tarnveil
