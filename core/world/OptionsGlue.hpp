#pragma once

namespace tarnveil {

class World;

// Per tick: advances the open monitor screen and the options dialog and applies the dialog's actions.
void updateScreens(World& world);

} // namespace tarnveil
