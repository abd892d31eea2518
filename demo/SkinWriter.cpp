/*
 * Packs limb indices into an in-memory skin form, keeping the low 16 bits of each: -1 becomes
 * 0xFFFF.
 */
#include "demo/SkinWriter.hpp"

#include "demo/ByteWriter.hpp"
#include "demo/IFFWriter.hpp"

namespace tarnveil::fixtures {

Bytes skinFile(std::span<const int> links) {
    ByteWriter w;
    for (int l : links) w.u16le(static_cast<std::uint16_t>(l));
    return IFFChunk::form("SKIN", {IFFChunk::plain("LINK", w.take())}).build();
}

} // namespace tarnveil::fixtures
