#pragma once

#include <cstdint>
#include <string>

namespace tarnveil {

class World;

// The World's side of the monitor screen and the options dialog that only the tick and the dialog use.

// Advances the open monitor screen and the options dialog, applying the dialog's queued actions in order.
void updateScreens(World& world);
// Spawns and runs the level block of that name with the player as its figure; false when the scripts lack it.
bool runLevelHandler(World& world, const std::string& name);
// The dialog's callbacks.
void applyAudio(World& world, std::int64_t sfx, std::int64_t music);
void applyGamma(World& world, std::int64_t level);
bool saveSlotUsed(const World& world, std::int64_t slot);
void creditsPageShown(World& world);
// The dialog's credits state while it shows its credits page, else 0.
std::int64_t creditsState(const World& world);

} // namespace tarnveil
