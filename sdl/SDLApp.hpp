#pragma once

#include <cstdint>

namespace tarnveil::SDLApp {

// The whole application run: SDL, the folders and settings, the shell, its loop; the process exit status.
std::int32_t run();

} // namespace tarnveil::SDLApp
