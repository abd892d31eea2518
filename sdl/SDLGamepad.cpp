#include "sdl/SDLGamepad.hpp"

namespace tarnveil {

// Until pads are opened and read here, the pad stays closed and every sample is at rest.

void SDLGamepad::openFirstGamepad() {}

void SDLGamepad::gamepadRemoved(std::int32_t) {}

SDLGamepad::Sample SDLGamepad::poll() { return {}; }

void SDLGamepad::close() {
    if (pad) SDL_GameControllerClose(pad);
    pad = nullptr;
}

} // namespace tarnveil
