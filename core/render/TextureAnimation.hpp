#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnveil {

class World;

// Per tick: the texture animations of figures and items.
void stepTextureAnims(World& world);

// The clock texture animations run on: two per tick of the world clock, which stands still while a show is
// frozen.
std::int64_t textureClock(const World& world);

// The key of a texture in the animation tables: its name upper-cased, at most 8 characters.
std::string textureAnimKey(std::string_view name);

// a + b held within the 64-bit range instead of wrapping.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b);

} // namespace tarnveil
