#pragma once

namespace tarnveil {

class World;

// Per tick: ages and clears a timed palette override.
void expirePaletteOverride(World& world);

} // namespace tarnveil
