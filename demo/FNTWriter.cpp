#include "demo/FNTWriter.hpp"

#include <algorithm>

#include "demo/ByteWriter.hpp"

namespace tarnveil::fixtures {

FNTWriter& FNTWriter::add(std::uint16_t width, std::uint16_t height, std::int16_t xOrigin, std::uint16_t baseline,
                          const Bytes& pixels) {
    glyphs.push_back(glyph(width, height, xOrigin, baseline, pixels));
    return *this;
}

FNTWriter& FNTWriter::addRaw(Bytes bytes) {
    glyphs.push_back(std::move(bytes));
    return *this;
}

FNTWriter& FNTWriter::addSolid(std::size_t count, std::uint16_t width, std::uint16_t height, std::uint8_t colour) {
    const Bytes pixels(std::size_t(width) * height, colour);
    for (std::size_t i = 0; i < count; ++i) add(width, height, 0, height, pixels);
    return *this;
}

Bytes FNTWriter::glyph(std::uint16_t width, std::uint16_t height, std::int16_t xOrigin, std::uint16_t baseline,
                       const Bytes& pixels) {
    ByteWriter w;
    w.u16le(0).u16le(width).u16le(height).i16le(xOrigin).u16le(baseline).zeros(2 * std::size_t(height));
    for (std::size_t y = 0; y < height && width > 0; ++y) {
        const std::uint8_t* row = pixels.data() + y * width;
        std::size_t x = 0;
        while (x < width) {
            std::size_t s = x;
            while (s < width && row[s] == 0) ++s;
            // A skip moves at most 255 columns and every run holds a pixel: long gaps get an explicit 0 pixel.
            while (s - x > 255) {
                w.u8(255).u8(1).u8(0);
                x += 256;
            }
            if (x == width) break;
            if (s == width) {
                w.u8(static_cast<std::uint8_t>(s - x));
                break;
            }
            std::size_t e = s;
            while (e < width && row[e] != 0 && e - s < 255) ++e;
            w.u8(static_cast<std::uint8_t>(s - x)).u8(static_cast<std::uint8_t>(e - s));
            w.bytes(ByteView(row + s, e - s));
            x = e;
        }
    }
    return w.take();
}

Bytes FNTWriter::build() const {
    ByteWriter w;
    w.u16le(headerA).u16le(headerB).u16le(static_cast<std::uint16_t>(glyphs.size()));
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 6 * glyphs.size());
    for (const Bytes& g : glyphs) {
        w.u32le(offset).u16le(static_cast<std::uint16_t>(g.size()));
        offset += static_cast<std::uint32_t>(g.size());
    }
    for (const Bytes& g : glyphs) w.bytes(g);
    return w.take();
}

} // namespace tarnveil::fixtures
