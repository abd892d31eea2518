/*
 * Counts a timed colour offset up to its length, then sets the three offsets back to zero.
 */
#include "core/screens/PaletteOverride.hpp"

#include "core/script/ScriptMath.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

void expirePaletteOverride(World& world) {
    PresentationState& state = world.presentation;
    if (state.cpTicks < 1) return;
    // A fresh override starts from -1, so with cpTicks 1 the first call gives age 0 and the second
    // clears it.
    const std::int64_t age = ScriptMath::add(state.cpAge.value_or(-1), 1);
    state.cpAge = age;
    if (age < state.cpTicks) return;
    state.cp = {0, 0, 0};
    state.cpTicks = 0;
    state.cpAge.reset();
}

} // namespace tarnveil
