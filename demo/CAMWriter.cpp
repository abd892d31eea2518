/*
 * Collects image entries in memory and lays them out as a Flex archive in build. Frames pass
 * through encode and imageEntry before they are stored, while addRaw takes an entry as it stands.
 * The order of the add calls fixes the entry numbers.
 */
#include "demo/CAMWriter.hpp"

#include "demo/ByteWriter.hpp"
#include "demo/FlexWriter.hpp"

namespace tarnveil::fixtures {

CAMWriter& CAMWriter::add(const std::vector<CAMFrame>& frames, std::string name,
                          std::optional<std::int32_t> depth) {
    std::vector<Bytes> encoded;
    for (const CAMFrame& f : frames) encoded.push_back(encode(f));
    return addRaw(imageEntry(encoded), std::move(name), depth);
}

CAMWriter& CAMWriter::addRaw(Bytes entry, std::string name, std::optional<std::int32_t> depth) {
    images_.push_back({std::move(entry), std::move(name), false, depth});
    return *this;
}

CAMWriter& CAMWriter::addEmpty() {
    // An empty image still takes up an entry, so later images keep their numbers.
    images_.push_back({{}, {}, true, std::nullopt});
    return *this;
}

Bytes CAMWriter::encode(const CAMFrame& f, bool rle, std::int64_t minRun) {
    return CAMImage::encodeFrame(f.width, f.height, f.pixels, f.hotX, f.hotY, rle, ByteView(f.mask), minRun);
}

Bytes CAMWriter::imageEntry(const std::vector<Bytes>& frames) {
    ByteWriter w;
    w.zeros(4).u16le(static_cast<std::uint16_t>(frames.size()));
    // Offsets count from the start of the entry: a 6-byte head, then 6 bytes per frame. With two
    // frames the first starts at 18, and if it is 10 bytes long the second starts at 28.
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 6 * frames.size());
    for (const Bytes& f : frames) {
        w.u32le(offset).u16le(0);
        offset += static_cast<std::uint32_t>(f.size());
    }
    for (const Bytes& f : frames) w.bytes(f);
    return w.take();
}

CAMFrame CAMWriter::solid(std::int64_t width, std::int64_t height, std::uint8_t colour, std::int64_t hotX,
                          std::int64_t hotY) {
    const auto n = static_cast<std::size_t>(width * height);
    return {width, height, hotX, hotY, Bytes(n, colour), Bytes(n, 1)};
}

Bytes CAMWriter::build() const {
    FlexWriter flex;
    flex.entrySize = entrySize;
    // The palette goes in first as entry 0, so the first image is entry 1.
    flex.add(palette, "PALETTE");
    for (const Image& image : images_) {
        if (image.empty)
            flex.addEmpty();
        else
            flex.add(image.entry, image.name, image.depth);
    }
    return flex.build();
}

} // namespace tarnveil::fixtures
