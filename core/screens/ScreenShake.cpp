/*
 * Sets up and advances the screen shake kept in the world's PresentationState. rumble stores a
 * fixed shift, starts a random shake of a given strength or stops it. stepRumble moves a random
 * shake on by one step, and applyPresentation calls it after drawing with the current offsets.
 */
#include "core/screens/ScreenShake.hpp"

#include <algorithm>

#include "core/data/GameText.hpp"
#include "core/script/ScriptMath.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

void rumble(World& world, const std::vector<std::string>& strings, const std::vector<std::int64_t>& ints) {
    PresentationState& s = world.presentation;
    const auto number = [&](std::size_t i) { return i < ints.size() ? ints[i] : 0; };
    if (!strings.empty() && GameText::upper(strings[0]) == "MOVE") {
        std::int64_t values[4];
        for (std::size_t i = 0; i < 4; ++i) values[i] = ScriptMath::low16(number(i));
        if (values[0] == 0 && values[1] == 0 && values[2] == 0 && values[3] == 0) {
            s.rumbleAmp = 0;
            return;
        }
        // Non-zero, so the shift is drawn, yet outside 1 to 127, so stepRumble leaves the offsets
        // alone.
        s.rumbleAmp = -1;
        s.rumbleX = ScriptMath::low8Signed(values[0]);
        s.rumbleY = ScriptMath::low8Signed(values[1]);
        s.rumbleXP = ScriptMath::low8Signed(values[2]);
        s.rumbleYP = ScriptMath::low8Signed(values[3]);
        return;
    }
    if (!ints.empty() && static_cast<std::uint32_t>(ints[0]) != 0) {
        s.rumbleAmp = ScriptMath::low8Signed(ints[0]);
        return;
    }
    s.rumbleAmp = s.rumbleX = s.rumbleY = s.rumbleVX = s.rumbleVY = 0;
}

void stepRumble(World& world) {
    PresentationState& s = world.presentation;
    if (s.rumbleAmp < 1 || s.rumbleAmp > 127) return;
    // The old offset is kept because shiftFrame moves every other row by it.
    s.rumbleXP = s.rumbleX;
    s.rumbleYP = s.rumbleY;
    // Pulls the picture back towards its place: an offset of 6 takes 3 off the velocity.
    std::int64_t vx = ScriptMath::sub(s.rumbleVX, s.rumbleX / 2);
    std::int64_t vy = ScriptMath::sub(s.rumbleVY, s.rumbleY / 2);
    auto seed = static_cast<std::uint32_t>(s.rumbleSeed);
    const auto kick = [&seed](std::int64_t v) {
        // The seed wraps at 32 bits, and its bit 16 chooses between +1 and -1. Both axes draw from
        // one seed, so swapping the calls changes the shake.
        seed = seed * 65539u + 1u;
        return ScriptMath::add(v, (seed >> 16) & 1u ? 1 : -1);
    };
    vx = kick(vx);
    vy = kick(vy);
    s.rumbleSeed = seed;
    // Limits the speed, not the offset, which can grow past the amplitude. The range check at the
    // top keeps the lower bound below the upper one, as std::clamp requires.
    s.rumbleVX = std::clamp(vx, -s.rumbleAmp, s.rumbleAmp);
    s.rumbleVY = std::clamp(vy, -s.rumbleAmp, s.rumbleAmp);
    s.rumbleX = ScriptMath::add(s.rumbleX, s.rumbleVX);
    s.rumbleY = ScriptMath::add(s.rumbleY, s.rumbleVY);
}

} // namespace tarnveil
