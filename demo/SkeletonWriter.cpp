/*
 * Flattens limbs into fixed-size records in the order given and wraps them in a form.
 */
#include "demo/SkeletonWriter.hpp"

#include "demo/ByteWriter.hpp"
#include "demo/IFFWriter.hpp"

namespace tarnveil::fixtures {

Bytes limbRecords(std::span<const Limb> limbs) {
    ByteWriter w;
    for (const Limb& l : limbs) {
        // The fields add up to 9 + 2 + 6 + 6 + 4 + 12 = 39 bytes.
        w.fixed(l.name, 9).i16le(static_cast<std::int16_t>(l.parent));
        for (auto v : l.rest) w.i16le(static_cast<std::int16_t>(v));
        for (auto v : l.angle) w.i16le(static_cast<std::int16_t>(v));
        w.i32le(l.length);
        for (auto v : l.offset) w.i32le(v);
    }
    return w.take();
}

Bytes skeletonFile(std::span<const Limb> limbs) {
    return IFFChunk::form("SKEL", {IFFChunk::plain("LIMB", limbRecords(limbs))}).build();
}

} // namespace tarnveil::fixtures
