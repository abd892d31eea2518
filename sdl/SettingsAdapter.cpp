// The settings overlay as the shell serves it. Until the overlay is built here, it never opens: keys and pad
// samples always go to the game.
#include "sdl/SDLShell.hpp"

namespace tarnveil {

bool SDLShell::overlayOpen() const { return false; }

void SDLShell::openSettings() {}

void SDLShell::settingsKey(std::uint16_t, bool, bool, bool) {}

void SDLShell::settingsPad(const SDLGamepad::Sample&) {}

void SDLShell::renderOverlay(std::vector<std::uint8_t>&) {}

} // namespace tarnveil
