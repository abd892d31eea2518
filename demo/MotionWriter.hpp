#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/data/Bytes.hpp"
#include "core/render/Motion.hpp"
#include "demo/IFFWriter.hpp"

namespace tarnveil::fixtures {

// One motion of a motion file: an 84-byte header chunk "MHDR" and a frame chunk "POSE" or "PRLE".
struct MotionWriter {
    Motion motion;                       // `loops` is not written: the follow-up list says it
    std::vector<std::uint8_t> followUps; // at most 44 entries
    bool packed = false;                 // PRLE instead of POSE
    std::optional<int> limbCount;        // L; default: the first frame's limb count
    std::optional<int> recordSize;       // R of a POSE chunk; default 18 + 8 L

    int limbsPerFrame() const;
    Bytes header() const;
    Bytes frameData() const;
    std::vector<IFFChunk> chunks() const;

    // A motion file: FORM MTN holding the motions' chunk pairs in order.
    static Bytes file(const std::vector<MotionWriter>& motions);
    // Run-length stream: runs of 3 or more as 128 + n and the value, everything else as literals.
    static Bytes runLength(const std::vector<std::int8_t>& values);
};

} // namespace tarnveil::fixtures
