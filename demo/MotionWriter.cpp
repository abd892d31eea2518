/*
 * Serialises motions into IFF chunks: chunks() pairs the output of header() with that of
 * frameData(), and file() strings the pairs of several motions together in one form. Both halves
 * take their limb count from limbsPerFrame() and share the record size override, which keeps the
 * header in step with the frame bytes behind it. Packed motions send their limb angles through
 * runLength(); unpacked ones become fixed-size records.
 */
#include "demo/MotionWriter.hpp"

#include <stdexcept>

#include "demo/ByteWriter.hpp"

namespace tarnveil::fixtures {

int MotionWriter::limbsPerFrame() const {
    // An explicit count wins even when it differs from the frames. Without one the first frame
    // speaks for the whole motion, and a motion without frames has 0 limbs.
    if (limbCount) return *limbCount;
    return motion.frames.empty() ? 0 : static_cast<int>(motion.frames.front().limbs.size());
}

Bytes MotionWriter::header() const {
    // The check must come before the padding below: 44 - followUps.size() is unsigned and would
    // wrap to a huge count for a list of 45.
    if (followUps.size() > 44) throw std::invalid_argument("a follow-up list ends before byte 76");
    const int limbs = limbsPerFrame();
    ByteWriter w;
    w.fixed(motion.name, 16).zeros(8);
    w.u8(static_cast<std::uint8_t>(motion.strength))
        .u8(static_cast<std::uint8_t>(motion.strikeLimb))
        .zeros(2);
    w.u8(static_cast<std::uint8_t>(followUps.size())).zeros(1);
    w.u8(static_cast<std::uint8_t>(motion.flags)).u8(static_cast<std::uint8_t>(motion.kind));
    w.bytes(followUps).zeros(44 - followUps.size());
    w.u8(static_cast<std::uint8_t>(motion.frameTime)).u8(static_cast<std::uint8_t>(limbs)).zeros(1);
    // 18 bytes go to position and root angle, and 8 to each limb (three 16-bit angles and two zero
    // bytes), so 10 limbs give 98. The field is filled for packed motions too.
    w.u16le(static_cast<std::uint16_t>(recordSize.value_or(18 + 8 * limbs)));
    w.u16le(static_cast<std::uint16_t>(motion.frames.size())).zeros(1);
    return w.take();
}

Bytes MotionWriter::frameData() const {
    const int limbs = limbsPerFrame();
    // Reads 0 for limbs a frame lacks, so frames with fewer limbs than the header announces still
    // fill their place.
    const auto angle = [&](const MotionFrame& f, int k, int c) {
        return k < int(f.limbs.size()) ? f.limbs[k][c] : 0;
    };
    ByteWriter w;
    if (!packed) {
        const int size = recordSize.value_or(18 + 8 * limbs);
        for (const MotionFrame& f : motion.frames) {
            ByteWriter frame;
            for (auto v : f.pos) frame.i32le(v);
            for (auto v : f.rootAngle) frame.i16le(static_cast<std::int16_t>(v));
            for (int k = 0; k < limbs; ++k)
                frame.i16le(static_cast<std::int16_t>(angle(f, k, 0)))
                    .i16le(static_cast<std::int16_t>(angle(f, k, 1)))
                    .i16le(static_cast<std::int16_t>(angle(f, k, 2)))
                    .zeros(2);
            Bytes b = frame.take();
            // Cuts or zero-fills the frame to exactly the size the header states; with 2 limbs and
            // a record size of 40, the 34 bytes built gain 6 zeros.
            b.resize(static_cast<std::size_t>(size), 0);
            w.bytes(b);
        }
        return w.take();
    }
    // In the packed form the positions and root angles of all frames come first, uncompressed;
    // only limb angles are run-length coded.
    for (const MotionFrame& f : motion.frames) {
        for (auto v : f.pos) w.i32le(v);
        for (auto v : f.rootAngle) w.i16le(static_cast<std::int16_t>(v));
    }
    std::vector<std::int8_t> planar;
    // Frame is the innermost loop, so one angle of one limb lies in sequence over time and a limb
    // at rest yields long runs. With 2 limbs and 3 frames, component 1 of limb 0 in frame 2 lands
    // at (1 * 2 + 0) * 3 + 2 = 8.
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < limbs; ++k)
            for (const MotionFrame& f : motion.frames)
                planar.push_back(static_cast<std::int8_t>(angle(f, k, c)));
    w.bytes(runLength(planar));
    return w.take();
}

std::vector<IFFChunk> MotionWriter::chunks() const {
    // The tag must follow the same flag that selects the layout in frameData().
    return {IFFChunk::plain("MHDR", header()), IFFChunk::plain(packed ? "PRLE" : "POSE", frameData())};
}

Bytes MotionWriter::file(const std::vector<MotionWriter>& motions) {
    std::vector<IFFChunk> kids;
    for (const MotionWriter& m : motions)
        for (IFFChunk& c : m.chunks()) kids.push_back(std::move(c));
    return IFFChunk::form("MTN ", std::move(kids)).build();
}

Bytes MotionWriter::runLength(const std::vector<std::int8_t>& values) {
    ByteWriter w;
    std::vector<std::int8_t> literal;
    const auto flush = [&] {
        // A literal block is a count of 1 to 127 and then its bytes, so 200 pending values leave
        // as blocks of 127 and 73. With nothing pending, no count is written.
        for (std::size_t at = 0; at < literal.size(); at += 127) {
            const std::size_t n = std::min<std::size_t>(127, literal.size() - at);
            w.u8(static_cast<std::uint8_t>(n));
            for (std::size_t i = 0; i < n; ++i) w.u8(static_cast<std::uint8_t>(literal[at + i]));
        }
        literal.clear();
    };
    for (std::size_t i = 0; i < values.size();) {
        // A run stops at 127 so that 128 + run still fits a byte; 200 equal values become runs of
        // 127 and 73.
        std::size_t run = 1;
        while (i + run < values.size() && values[i + run] == values[i] && run < 127) ++run;
        if (run >= 3) {
            // Pending literals have to go out before the run, or the values would change order: 5
            // 5 7 7 7 becomes 2 5 5 131 7.
            flush();
            w.u8(static_cast<std::uint8_t>(128 + run)).u8(static_cast<std::uint8_t>(values[i]));
        } else {
            literal.insert(literal.end(), values.begin() + static_cast<std::ptrdiff_t>(i),
                           values.begin() + static_cast<std::ptrdiff_t>(i + run));
        }
        i += run;
    }
    // Literals at the end of the input have no run after them to push them out.
    flush();
    return w.take();
}

} // namespace tarnveil::fixtures
