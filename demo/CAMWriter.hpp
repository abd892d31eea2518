#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/data/Bytes.hpp"
#include "core/data/CAMFile.hpp"

namespace tarnveil::fixtures {

// Builds CAM files: a Flex archive of a palette entry and image entries whose frames come from the engine's own
// encoder.
struct CAMWriter {
    Bytes palette;               // entry 0, 6-bit levels
    std::uint32_t entrySize = 8; // the Flex directory layout; above 8 the image names are stored

    // An image of these frames, each encoded with runs (minimum run 4) and its mask. A depth is stored only
    // with 21-byte directory entries.
    CAMWriter& add(const std::vector<CAMFrame>& frames, std::string name = {},
                   std::optional<std::int32_t> depth = std::nullopt);
    CAMWriter& addRaw(Bytes imageEntry, std::string name = {},
                      std::optional<std::int32_t> depth = std::nullopt);
    CAMWriter& addEmpty();

    static Bytes encode(const CAMFrame& frame, bool rle = true, std::int64_t minRun = 4);
    // An image entry: four unread bytes, the frame count, the (offset, unread u16) table, then the frames.
    static Bytes imageEntry(const std::vector<Bytes>& encodedFrames);
    // A frame of the given size filled with `colour`, every pixel opaque.
    static CAMFrame solid(std::int64_t width, std::int64_t height, std::uint8_t colour, std::int64_t hotX = 0,
                          std::int64_t hotY = 0);
    Bytes build() const;

private:
    struct Image {
        Bytes entry;
        std::string name;
        bool empty = false;
        std::optional<std::int32_t> depth;
    };
    std::vector<Image> images_;
};

} // namespace tarnveil::fixtures
