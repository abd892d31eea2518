#pragma once

#include <array>
#include <cstdint>

#include "core/data/CAMFile.hpp"

namespace tarnveil {

// The one 320 × 200 palette picture every screen draws into, with the palette that goes with it.
struct Framebuffer {
    static constexpr std::int64_t width = 320;
    static constexpr std::int64_t height = 200;
    static constexpr std::size_t pixelCount = 320 * 200;

    using BlendTable = std::array<std::array<std::uint8_t, 32>, 32>;

    std::array<std::uint8_t, pixelCount> pixels{}; // index y × 320 + x
    std::array<std::uint8_t, 768> palette{};       // red, green, blue per colour, 8-bit levels

    void clear(std::uint8_t colour);
    // Copies the frame's masked pixels with its hot spot at (x, y), clipped to the picture.
    void blit(const CAMFrame& frame, std::int64_t x, std::int64_t y);
    // Like blit, but shades drawn over the grey ramp (colours 128-159) are lifted toward the ramp's top, and
    // colour 255 is not drawn.
    void blitTranslucent(const CAMFrame& frame, std::int64_t x, std::int64_t y);

    // [source shade][grey shade underneath]; built on first use, shared by every buffer.
    static const BlendTable& blendTable();
};

// Copies each of the n source pixels whose mask byte is set over dst; the others stay. Every masked copy of
// pictures goes through it, by the widest vectors the processor has.
void copyMaskedRow(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* mask, std::int64_t n);

namespace detail {

// The masked copy of n pixels by one of its paths, for tests that hold every path to the same rule. `wide` is
// the path of processors with 32-byte vectors and falls back to `vector` elsewhere.
enum class MaskedRowPath { plain, vector, wide };
void maskedRow(MaskedRowPath path, std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* mask,
               std::int64_t n);

} // namespace detail

} // namespace tarnveil
