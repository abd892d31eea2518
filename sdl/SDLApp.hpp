#pragma once

#include <cstdint>
#include <string>

namespace tarnveil::SDLApp {

// The whole application run: SDL, the folders and settings, the shell, its loop; the process exit status.
std::int32_t run();

// Takes the character type of the C library from the environment, or UTF-8 when the environment names none or one
// that cannot be used; the locale now in force. SDL converts the window title to the X server's encoding by it.
std::string useEnvironmentCharacterType();

} // namespace tarnveil::SDLApp
