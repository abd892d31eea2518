#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/data/Bytes.hpp"
#include "core/data/Flex.hpp"

namespace tarnveil {

// One decoded frame: palette indices and, beside them, which pixels a span actually wrote.
struct CAMFrame {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t hotX = 0; // the point of the frame placed at the drawing position
    std::int64_t hotY = 0;
    Bytes pixels;          // width × height, row-major; 0 where no span wrote
    Bytes mask;            // width × height: 1 where a span wrote, else 0

    // Whether the size is not empty and the pixels and mask hold width × height bytes each.
    bool wellFormed() const {
        if (width <= 0 || height <= 0) return false;
        const auto total = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        return pixels.size() >= total && mask.size() >= total;
    }

    bool operator==(const CAMFrame&) const = default;
};

// Image entries hold a frame table; each frame is a header, 16-bit row offsets and per-row spans.
namespace CAMImage {

// 6-bit VGA levels to 8-bit levels, at most 256 colours.
Bytes palette(ByteView sixBit);

std::vector<std::int64_t> frameOffsets(ByteView entry);
CAMFrame decodeFrame(ByteView entry, std::int64_t at);
std::vector<CAMFrame> frames(ByteView entry);

// The bytes of one frame. `pixels` holds at least width × height bytes; `mask`, when given, as many
// (non-zero = opaque; absent = all opaque). With `rle`, runs of at least `minRun` equal pixels are stored as runs.
Bytes encodeFrame(std::int64_t width, std::int64_t height, ByteView pixels, std::int64_t hotX, std::int64_t hotY,
                  bool rle, std::optional<ByteView> mask, std::int64_t minRun);

} // namespace CAMImage

// A picture file: a Flex archive whose entry 0 is the palette and whose later non-empty entries are images.
struct CAMFile {
    Flex flex;
    Bytes palette;                // three bytes per colour, 8-bit levels
    std::vector<FlexEntry> images; // every later entry with a size above 0, in directory order

    explicit CAMFile(Bytes data);

    std::vector<CAMFrame> frames(const FlexEntry& image) const;
    // The image to draw as a picture's background: the one named so, else the only one, else the largest.
    std::optional<FlexEntry> background(std::string_view name) const;
};

} // namespace tarnveil
