// The last step on every frame before the host shows it: the screen shake and the palette the player sees.
#include "core/screens/PresentedFrame.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "core/data/Framebuffer.hpp"
#include "core/render/HiResFrame.hpp"
#include "core/screens/Options.hpp"
#include "core/screens/Presentation.hpp"
#include "core/screens/ScreenShake.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

bool paletteJumped(World& world, std::span<const std::uint8_t> palette) {
    PresentationState& state = world.presentation;
    // While the picture is fading or hidden the stored levels stay untouched, so the next shown
    // frame is compared with the last one before the fade.
    if (state.palState != 0 || palette.size() < 768) return false;
    std::vector<std::int64_t> levels(768);
    // Rounds to the nearest 6-bit level, unlike channelTable, which rounds up: 128 becomes 32.
    for (std::size_t i = 0; i < 768; ++i) levels[i] = (63 * std::int64_t{palette[i]} + 127) / 255;
    bool jumped = false;
    if (state.installed && state.installed->size() >= 768) {
        const auto& before = *state.installed;
        for (std::size_t k = 0; k < 255 && !jumped; ++k) {
            std::int64_t d = 0;
            for (std::size_t c = 3 * k; c < 3 * k + 3; ++c) d += std::llabs(levels[c] - before[c]);
            // Changes of 5, 4 and 4 levels add up to 13 and count as a jump; 4, 4 and 4 do not.
            jumped = d >= 13;
        }
    }
    // Stored even after a jump, so the same palette passes on the next frame and the black lasts
    // one frame.
    state.installed = std::move(levels);
    return jumped;
}

std::uint8_t darkestEntry(std::span<const std::uint8_t> palette) {
    std::size_t best = 0;
    std::int64_t least = -1;
    // The bound of 768 keeps the index at 255 or less, so it fits the returned byte. An empty
    // palette gives 0.
    for (std::size_t i = 0; i + 2 < palette.size() && i < 768; i += 3) {
        const std::int64_t r = palette[i], g = palette[i + 1], b = palette[i + 2];
        const std::int64_t power = r * r + g * g + b * b;
        if (least < 0 || power < least) {
            least = power;
            best = i / 3;
        }
    }
    return static_cast<std::uint8_t>(best);
}

void World::applyPresentation(Framebuffer& frame, HiResFrame* hiRes) {
    PresentationState& state = presentation;
    const bool dialogHolds = options() && !options()->closed && !options()->resumed;
    // The amplitude -1 set by RUMBLE's MOVE passes this test too, so a fixed shift is drawn on
    // each frame that gets here.
    if (!dialogHolds && !show.frozen && state.rumbleAmp != 0) {
        const std::uint8_t fill = darkestEntry(frame.palette);
        const auto shifted = Presentation::shiftFrame(frame.pixels, Framebuffer::width, Framebuffer::height,
                                                      state.rumbleX, state.rumbleY, state.rumbleXP, fill);
        std::copy(shifted.begin(), shifted.end(), frame.pixels.begin());
        if (hiRes) hiRes->shift(state.rumbleX, state.rumbleY, state.rumbleXP, fill);
        // The offsets just shown are the previous step's: the jitter advances once per presented frame.
        stepRumble(*this);
    }
    // Must look at the frame's own palette before it is replaced below; otherwise fades and colour
    // offsets could themselves count as jumps.
    if (paletteJumped(*this, frame.palette)) {
        frame.palette.fill(0);
        return;
    }
    const auto shown = Presentation::palette(frame.palette, gamma, state.cp, state.fade);
    std::copy(shown.begin(), shown.end(), frame.palette.begin());
}

} // namespace tarnveil
