#pragma once

#include <filesystem>

#include "demo/GameBuilder.hpp"

namespace tarnveil::fixtures {

// The run command's demo game: a hall seen by two cameras (CAM1 from the south, CAM2 from the north-east corner,
// taken while the player is in the hall's northern part) with a pillar that figures pass behind, the player HERO
// (type KAI, moved by the arrow keys) starting at START, the figure WALKER (type GUARD) walking between EASTPOST and
// WESTPOST on its own, a caption at the start, a short tune on both music devices (MUSIC/MUSIC.FLX, requested by
// TITLE_LOAD) and, through the door trigger DOOR in the north wall, the sound DOOR, kept playing into the level
// SECOND (the cellar, CAM3). Its texts are in English, German and French, in fonts of its own (DATA/1.FNT,
// DATA/SMALL.FNT and, for the options dialog's labels, DATA/2.FNT); the options dialog is a panel of labelled
// buttons with a pointer, its words in SCRIPT/PIMM.SCP and its credits in the monitor text archives. Built on
// smallGame(), whose level script lists, item mesh and palette file stay.
GameBuilder demoGame();

// A MUSIC/MUSIC.FLX whose every song is one A (key 69) held for ten minutes, on General MIDI's piano or AdLib's
// timbre 0, a sine: a pitch the sound chain's tests can measure.
Bytes heldNoteMusic();

// Writes the demo game into `folder` and its "GAMEDAT" start state beside it, where the engine looks for it when
// saving. Refuses, before writing anything, a folder whose parent already holds a "GAMEDAT" in any letter case: it
// may be another game's, and the engine could pick either.
void writeDemoGame(const std::filesystem::path& folder);

} // namespace tarnveil::fixtures
