/*
 * Advances the animated textures of figures and items. stepTextureAnims reads the doubled world
 * clock once, so all textures are judged against the same time, and step moves those that are due.
 * Sums and doublings of time saturate instead of overflowing.
 */
#include "core/render/TextureAnimation.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <string>

#include "core/data/GameText.hpp"
#include "core/figures/Figure.hpp"
#include "core/items/Item.hpp"
#include "core/render/TextureAnim.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

namespace {

// A mode packs a step kind in the lowest two bits, a limit kind in the next three and the once
// flag above: 37 is 32 + 4 + 1, one forward step with yoyo limits.
constexpr std::int64_t kStepBits = 3;
constexpr std::int64_t kLimitBits = 28;
constexpr std::int64_t kOnce = 32;
constexpr std::int64_t kForward = 1, kBackward = 2, kRandom = 3;
constexpr std::int64_t kLoop = 0, kYoyo = 4, kToLimit = 8;

void step(TextureAnim& a, std::int64_t now2, PyRandom& rng) {
    if (a.n < 1 || a.mode == 0 || now2 < a.next) return;
    const std::int64_t count = a.n;
    // Unlimited steps may carry the frame far; wrapping keeps that arithmetic defined.
    switch (a.mode & kStepBits) {
    case kForward: a.frame = static_cast<std::int64_t>(static_cast<std::uint64_t>(a.frame) + 1); break;
    case kBackward: a.frame = static_cast<std::int64_t>(static_cast<std::uint64_t>(a.frame) - 1); break;
    case kRandom: a.frame = rng.randbelow(count); break;
    default: break;
    }
    switch (a.mode & kLimitBits) {
    case kLoop:
        if (a.frame >= count) a.frame = 0;
        else if (a.frame < 0) a.frame = count - 1;
        break;
    // The direction is kept in the mode itself. With three frames the sequence runs 0, 1, 2, 1, 0,
    // 1; with a single frame it stays at 0.
    case kYoyo: {
        const std::int64_t m = std::min(a.frame, count - 1);
        if (m < 1) {
            a.frame = 0;
            a.mode = (a.mode & ~kStepBits) | kForward;
        } else {
            if (a.frame >= count - 1) a.mode = (a.mode & ~kStepBits) | kBackward;
            a.frame = m;
        }
        break;
    }
    case kToLimit: a.frame = std::clamp<std::int64_t>(a.frame, 0, count - 1); break;
    default: break;
    }
    // Counted from now, not from the old due time, so a late step is not made up by several quick
    // ones.
    a.next = saturatingAdd(now2, a.period);
    // Clearing the whole mode makes the test at the top refuse further steps, while the frame
    // reached stays shown.
    if (a.mode & kOnce) a.mode = 0;
}

} // namespace

std::string textureAnimKey(std::string_view name) {
    std::string key = GameText::upper(name);
    // Names that agree in their first 8 characters share a key.
    if (key.size() > 8) key.resize(8);
    return key;
}

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    // A sum overflows only when both terms have the same sign, so the sign of `b` tells which end
    // was passed.
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

std::int64_t textureClock(const World& world) {
    const std::int64_t clock = world.show.worldClock(world.vmTick());
    std::int64_t twice = 0;
    if (!__builtin_mul_overflow(clock, std::int64_t{2}, &twice)) return twice;
    return clock > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

void stepTextureAnims(World& world) {
    const std::int64_t now2 = textureClock(world);
    // Figures, then items, each table in name order: RANDOM steps draw from the game's generator in that order.
    for (const std::string& key : world.figures.keys())
        if (const auto& figure = world.figures.dict().at(key))
            for (auto& [texture, anim] : figure->anim) step(anim, now2, world.rng);
    for (const std::string& key : world.items.keys())
        if (const auto& item = world.items.dict().at(key))
            for (auto& [texture, anim] : item->anim) step(anim, now2, world.rng);
}

} // namespace tarnveil
