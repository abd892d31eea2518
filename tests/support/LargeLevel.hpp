#pragma once

#include "demo/LevelFileWriter.hpp"

namespace tarnveil::fixtures {

// A level of the size the game's larger rooms have, for benchmarks: 20 cameras C0-C19, 200 PHYS boxes B0-B199
// side by side along x, 60 triggers T0-T59, 40 waypoints W0-W39, 30 GUARD figures G0-G29 (in cameras C1 and
// C2, AI GUARD) and 100 items THING0-THING9 lying on the floor.
LevelFileWriter largeLevel();

} // namespace tarnveil::fixtures
