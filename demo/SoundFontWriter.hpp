#pragma once

#include "core/data/Bytes.hpp"

namespace tarnveil::fixtures {

// A SoundFont 2 file with one looped sine wave that sounds 440 Hz at key 69, played by two presets: a melodic
// one (bank 0, preset 0) and a drum kit (bank 128, preset 0).
Bytes sineSoundFont();

} // namespace tarnveil::fixtures
