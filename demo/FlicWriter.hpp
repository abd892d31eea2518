#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/data/Bytes.hpp"

namespace tarnveil::fixtures {

// Builds 8-bit FLC files: the 128-byte header, then top-level chunks in order. The encoders give the data of
// sub-chunks that a frame is made of; they code runs and skips as a real encoder would.
struct FlicWriter {
    struct Chunk {
        std::uint16_t type;
        Bytes data; // without the 6-byte chunk header
    };

    std::uint16_t width = 320;
    std::uint16_t height = 200;
    std::uint16_t magic = 0xAF12;
    std::uint16_t depth = 8;
    std::uint32_t speed = 70;
    std::optional<std::uint16_t> frameCount; // the number of frame chunks when not set
    std::vector<Chunk> chunks;               // top-level

    // A frame chunk (0xF1FA) holding these sub-chunks.
    FlicWriter& frame(const std::vector<Chunk>& subChunks);
    // Any top-level chunk.
    FlicWriter& chunk(std::uint16_t type, Bytes data);
    Bytes build() const;

    // Sub-chunks. Palettes are 768 bytes of 8-bit levels; COLOR_64 stores them divided by 4.
    // `ranges` are (first colour, count) packets; the default is one packet of all 256 colours.
    static Chunk color256(ByteView palette, const std::vector<std::pair<int, int>>& ranges = {{0, 256}});
    static Chunk color64(ByteView palette, const std::vector<std::pair<int, int>>& ranges = {{0, 256}});
    static Chunk byteRun(ByteView pixels, int width, int height);
    // Deltas from `before` to `after`: LC by bytes, SS2 by pixel pairs (the last pixel of odd lines by opcode).
    static Chunk deltaLC(ByteView before, ByteView after, int width, int height);
    static Chunk deltaSS2(ByteView before, ByteView after, int width, int height);
    static Chunk copy(ByteView pixels);
    static Chunk black();
};

// The 6-bit levels a COLOR_64 packet can carry, widened back to 8 bits as a decoder does.
std::uint8_t flicWidened(std::uint8_t level);

} // namespace tarnveil::fixtures
