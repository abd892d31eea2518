#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/render/HiResFrame.hpp"
#include "core/screens/SubtitleRenderer.hpp"

namespace tarnveil {

struct Framebuffer;
class HiResPack;
class World;

// The high-resolution twin of the presented picture at the pack's scale, first that applies: the options
// screen over the game picture (none while it shows the credits), an open monitor screen, a shown picture, the
// current camera's scene, the running cut-scene; the last three under the subtitle. `indexed` is the 320×200
// frame of the same moment, whose palette the subtitle is shaded in; without one it is composed here.
std::optional<HiResFrame> hiResFrame(World& world, const Framebuffer* indexed, HiResPack& pack);

// The current camera's scene with its subtitle; none without a camera or a room picture.
std::optional<HiResFrame> hiResScene(World& world, HiResPack& pack, std::span<const std::uint8_t, 768> palette);

// What the options dialog lies over: a shown picture, the open monitor screen or the scene.
std::optional<HiResFrame> hiResBackdrop(World& world, HiResPack& pack, std::span<const std::uint8_t, 768> palette);

// The current subtitle, if one shows, as the 320×200 frame draws it, at the frame's scale.
void drawHiResSubtitle(const World& world, std::span<const std::uint8_t, 768> palette, HiResFrame& into);

// Frame rows top·s up to 199·s and columns 5s up to 316s through the shade map.
void shadeSubtitleBand(HiResFrame& frame, std::int64_t top, const SubtitleRenderer::ShadeMap& map);

} // namespace tarnveil
