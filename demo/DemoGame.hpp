#pragma once

#include <filesystem>

#include "demo/GameBuilder.hpp"

namespace tarnveil::fixtures {

// The small game whose rooms show a pattern in which every pixel differs from its neighbours, over a palette
// whose red, green and blue differ in every entry: a shifted, scaled or channel-swapped picture of it is told
// apart from the right one. Its music (MUSIC/MUSIC.FLX, requested by TITLE_LOAD) is an A at 440 Hz held for ten
// minutes. The run command's demo folder.
GameBuilder demoGame();

// Writes the demo game into `folder` and its "GAMEDAT" start state beside it, where the engine looks for it when
// saving. Refuses, before writing anything, a folder whose parent already holds a "GAMEDAT" in any letter case: it
// may be another game's, and the engine could pick either.
void writeDemoGame(const std::filesystem::path& folder);

} // namespace tarnveil::fixtures
