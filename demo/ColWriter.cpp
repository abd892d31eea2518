/*
 * Writes collision volumes as packed records in the order given; no volumes give an empty file.
 */
#include "demo/ColWriter.hpp"

#include "demo/ByteWriter.hpp"

namespace tarnveil::fixtures {

Bytes colFile(std::span<const ColVolume> volumes) {
    ByteWriter w;
    for (const ColVolume& v : volumes)
        w.u8(static_cast<std::uint8_t>(v.limb)).u8(static_cast<std::uint8_t>(v.mode)).i32le(v.half);
    return w.take();
}

} // namespace tarnveil::fixtures
