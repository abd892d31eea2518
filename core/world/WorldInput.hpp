#pragma once

#include <cstdint>
#include <string>

namespace tarnveil {

class KeyAction;
class World;

// The keyboard side of the World that only its own input handling and the key actions use.

// The title line and our own second line, separated by "~".
extern const std::string versionText;

// The load and exit keys, which act even over a screen.
void systemKey(World& world, const KeyAction& action, std::int64_t mods);
// A key press or release for the screen in front: the options dialog's own screen, else the monitor screen.
void routeKeyToScreen(World& world, std::int64_t scan, std::int64_t mods, bool down);
// The gamma keys: the setting moves by n unless it is already at its end in that direction.
void adjustGamma(World& world, std::int64_t n);
void showVersion(World& world);

} // namespace tarnveil
