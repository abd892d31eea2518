#include "core/render/Motion.hpp"

#include <algorithm>

#include "core/data/IFF.hpp"
#include "core/render/FigureBytes.hpp"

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

using FigureBytes::s16;
using FigureBytes::s32;

// pos and rootAngle, the 18 bytes every frame begins with.
MotionFrame frameHeader(std::int64_t at, ByteView b) {
    MotionFrame f;
    for (int k = 0; k < 3; ++k) f.pos[k] = s32(at + 4 * k, b);
    for (int k = 0; k < 3; ++k) f.rootAngle[k] = s16(at + 12 + 2 * k, b);
    return f;
}

std::vector<MotionFrame> plainFrames(ByteView chunk, std::int64_t limbCount, std::int64_t frameCount,
                                     std::int64_t recordSize) {
    std::vector<MotionFrame> frames;
    for (std::int64_t f = 0; f < frameCount; ++f) {
        const std::int64_t at = f * recordSize;
        MotionFrame frame = frameHeader(at, chunk);
        frame.limbs.resize(static_cast<std::size_t>(limbCount));
        for (std::int64_t k = 0; k < limbCount; ++k)
            for (int c = 0; c < 3; ++c) frame.limbs[k][c] = s16(at + 18 + 8 * k + 2 * c, chunk);
        frames.push_back(std::move(frame));
    }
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
