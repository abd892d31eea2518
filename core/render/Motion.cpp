#include "core/render/Motion.hpp"

#include <algorithm>

#include "core/data/IFF.hpp"

namespace tarnveil {

int MotionFrame::guardByte(int zone) const {
    if (zone < 0 || zone > 5) return 0;
    const auto word = static_cast<std::uint16_t>(rootAngle[static_cast<std::size_t>(zone / 2)]);
    return zone % 2 == 0 ? word & 0xFF : word >> 8;
}

namespace {

// A chunk's data as its own buffer, cut at the end of the file.
ByteView chunkView(ByteView file, const IFFNode& node) {
    const auto size = static_cast<std::int64_t>(file.size());
    const std::int64_t from = std::clamp<std::int64_t>(node.offset, 0, size);
    const std::int64_t to =
        std::clamp<std::int64_t>(node.offset + std::max<std::int64_t>(node.size, 0), from, size);
    return file.subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}


// pos and rootAngle, the 18 bytes every frame begins with.
MotionFrame frameHeader(std::int64_t at, ByteView b) {
    MotionFrame f;
    for (int k = 0; k < 3; ++k) f.pos[k] = readI32LE(at + 4 * k, b);
    for (int k = 0; k < 3; ++k) f.rootAngle[k] = readI16LE(at + 12 + 2 * k, b);
    return f;
}

// One frame record: the header, then per limb three angles and 2 unused bytes.
MotionFrame plainFrame(ByteView chunk, std::int64_t at, std::int64_t limbCount) {
    MotionFrame frame = frameHeader(at, chunk);
    frame.limbs.resize(static_cast<std::size_t>(limbCount));
    for (std::int64_t k = 0; k < limbCount; ++k)
        for (int c = 0; c < 3; ++c) frame.limbs[k][c] = readI16LE(at + 18 + 8 * k + 2 * c, chunk);
    return frame;
}

std::vector<MotionFrame> plainFrames(ByteView chunk, std::int64_t limbCount, std::int64_t frameCount,
                                     std::int64_t recordSize) {
    if (frameCount == 0) return {};
    const auto size = static_cast<std::int64_t>(chunk.size());
    // Frames are read in order, so the first one that does not fit, read alone, raises the error the
    // reads in order would, before any frame is kept.
    const std::int64_t frameEnd = std::max<std::int64_t>(18, 16 + 8 * limbCount);
    if ((frameCount - 1) * recordSize + frameEnd > size)
        plainFrame(chunk, recordSize == 0 || size < frameEnd ? 0 : ((size - frameEnd) / recordSize + 1) * recordSize,
                   limbCount);
    // Records shorter than their frames let frames reread the same bytes, so a chunk of a few kilobytes
    // could stand for 65535 frames of 255 limbs. Every frame's values need bytes of their own.
    if (frameCount * (18 + 6 * limbCount) > size)
        throw FormatError("POSE chunk of " + std::to_string(size) + " bytes too small for " +
                          std::to_string(frameCount) + " frames of " + std::to_string(limbCount) + " limbs");
    std::vector<MotionFrame> frames;
    frames.reserve(static_cast<std::size_t>(frameCount));
    for (std::int64_t f = 0; f < frameCount; ++f) frames.push_back(plainFrame(chunk, f * recordSize, limbCount));
    return frames;
}

// Run-length stream of signed bytes; only the first `wanted` values are kept, the rest is still walked
// so that a damaged tail is reported the same way.
std::vector<std::int8_t> decodeRuns(ByteView chunk, std::int64_t from, std::int64_t wanted) {
    std::vector<std::int8_t> values;
    const auto end = static_cast<std::int64_t>(chunk.size());
    auto append = [&](std::int8_t v, std::int64_t times) {
        const std::int64_t room = wanted - static_cast<std::int64_t>(values.size());
        values.insert(values.end(), static_cast<std::size_t>(std::clamp<std::int64_t>(times, 0, room)), v);
    };
    std::int64_t pos = from;
    while (pos < end) {
        const int control = chunk[static_cast<std::size_t>(pos)];
        if (control < 128) {
            const std::int64_t stop = std::min(end, pos + 1 + control);
            for (std::int64_t i = pos + 1; i < stop; ++i) append(static_cast<std::int8_t>(chunk[i]), 1);
            pos += 1 + control;
        } else {
            const auto value = static_cast<std::int8_t>(readU8(pos + 1, chunk));
            append(value, control - 128);
            pos += 2;
        }
    }
    return values;
}

std::vector<MotionFrame> packedFrames(ByteView chunk, std::int64_t limbCount, std::int64_t frameCount) {
    std::vector<MotionFrame> frames;
    for (std::int64_t f = 0; f < frameCount; ++f) frames.push_back(frameHeader(18 * f, chunk));
    const std::int64_t wanted = 3 * limbCount * frameCount;
    const std::int64_t streamStart = 18 * frameCount;
    std::vector<std::int8_t> values;
    if (streamStart < static_cast<std::int64_t>(chunk.size()))
        values = decodeRuns(chunk, streamStart, wanted);
    if (static_cast<std::int64_t>(values.size()) < wanted) throw FormatError("PRLE stream too short");
    // Planar: every channel holds one value per frame.
    for (std::int64_t f = 0; f < frameCount; ++f) {
        auto& limbs = frames[static_cast<std::size_t>(f)].limbs;
        limbs.resize(static_cast<std::size_t>(limbCount));
        for (std::int64_t k = 0; k < limbCount; ++k)
            for (std::int64_t c = 0; c < 3; ++c)
                limbs[static_cast<std::size_t>(k)][c] =
                    values[static_cast<std::size_t>((c * limbCount + k) * frameCount + f)];
    }
    return frames;
}

Motion readMotion(ByteView header, const IFFNode& frameNode, ByteView frameChunk) {
    const std::int64_t limbCount = readU8(77, header);
    const std::int64_t recordSize = readU16LE(79, header);
    const std::int64_t frameCount = readU16LE(81, header);
    const std::int64_t followCount = readU8(28, header);
    bool loops = false;
    for (std::int64_t i = 0; i < followCount; ++i) loops = readU8(32 + i, header) == 254 || loops;

    Motion m;
    m.frames = frameNode.id == "POSE" ? plainFrames(frameChunk, limbCount, frameCount, recordSize)
                                      : packedFrames(frameChunk, limbCount, frameCount);
    m.name = cString(0, 16, header);
    m.frameTime = readU8(76, header);
    m.flags = readU8(30, header);
    m.strength = readU8(24, header);
    m.strikeLimb = readU8(25, header);
    m.kind = readU8(31, header);
    if (followCount > 0) m.loops = loops;
    return m;
}

} // namespace

std::vector<Motion> Motion::load(ByteView data) {
    const std::vector<IFFNode> top = IFF::parse(data);
    if (top.empty() || !top[0].isContainer()) throw FormatError("MTN is not an IFF FORM");
    const std::vector<IFFNode>& kids = *top[0].children;
    std::vector<Motion> motions;
    for (std::size_t i = 0; i + 1 < kids.size(); i += 2)
        motions.push_back(readMotion(chunkView(data, kids[i]), kids[i + 1], chunkView(data, kids[i + 1])));
    return motions;
}

} // namespace tarnveil
