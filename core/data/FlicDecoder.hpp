#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/data/Bytes.hpp"

namespace tarnveil {

// One decoded cut-scene picture: a palette index per pixel, rows top to bottom, and 256 RGB entries of 8 bits.
struct FlicFrame {
    Bytes pixels;
    Bytes palette;

    bool operator==(const FlicFrame&) const = default;
};

// Decodes an 8-bit FLC file strictly forward, one frame per call; going back means a fresh decoder over the
// same bytes. Held by reference (std::shared_ptr) by its users.
class FlicDecoder {
public:
    // Checks the header and indexes the frame chunks; throws FormatError.
    explicit FlicDecoder(std::shared_ptr<const Bytes> data);
    explicit FlicDecoder(Bytes data) : FlicDecoder(std::make_shared<const Bytes>(std::move(data))) {}
    FlicDecoder(const FlicDecoder&) = delete;
    FlicDecoder& operator=(const FlicDecoder&) = delete;

    std::int64_t width() const { return width_; }
    std::int64_t height() const { return height_; }
    std::int64_t frameCount() const { return frameCount_; }
    std::int64_t speed() const { return speed_; }
    const std::shared_ptr<const Bytes>& data() const { return data_; }
    // (file offset, size) of every frame chunk, in file order.
    const std::vector<std::pair<std::int64_t, std::int64_t>>& frames() const { return frames_; }
    std::int64_t index() const { return index_; }
    const Bytes& pixels() const { return pixels_; }
    const Bytes& palette() const { return palette_; }

    // The next frame, or nothing once every frame has been decoded. On a FormatError the index stays put and
    // the picture keeps what the broken frame had already written.
    std::optional<FlicFrame> nextFrame();

private:
    void decodeChunk(std::uint16_t type, std::int64_t begin, std::int64_t end);
    void decodePalette(std::uint16_t type, std::int64_t begin, std::int64_t end);
    void decodeSS2(std::int64_t begin, std::int64_t end);
    void decodeLC(std::int64_t begin, std::int64_t end);
    void decodeBRUN(std::int64_t begin, std::int64_t end);

    std::int64_t width_ = 0;
    std::int64_t height_ = 0;
    std::int64_t frameCount_ = 0;
    std::int64_t speed_ = 0;
    std::shared_ptr<const Bytes> data_;
    std::vector<std::pair<std::int64_t, std::int64_t>> frames_;
    std::int64_t index_ = 0;
    Bytes pixels_;
    Bytes palette_;
};

} // namespace tarnveil
