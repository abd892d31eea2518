/*
 * Encodes 8-bit pictures and palettes as FLC sub-chunks and wraps them into a whole animation. The
 * static encoders return a type with bare data; frame() gives each its header and queues them as
 * one chunk, and build() adds the headers of the queued chunks and of the file. The encoders keep
 * no state between calls, so a delta takes both pictures. Packets of a line collect in a side
 * buffer, because their count is written ahead of them.
 */
#include "demo/FlicWriter.hpp"

#include <algorithm>
#include <stdexcept>

#include "demo/ByteWriter.hpp"

namespace tarnveil::fixtures {

namespace {

constexpr std::uint16_t kFrameChunk = 0xF1FA;

Bytes withHeader(std::uint16_t type, const Bytes& data) {
    ByteWriter w;
    w.u32le(static_cast<std::uint32_t>(data.size() + 6)).u16le(type).bytes(data);
    return w.take();
}

// Each packet stores how many colours to skip since the end of the last one, so ranges must ascend
// without overlap: {10, 2} then {20, 1} gives skips 10 and 20 - 12 = 8. A count of 256 wraps to 0,
// which FLC reads as 256.
FlicWriter::Chunk palettePackets(std::uint16_t type, ByteView palette, const std::vector<std::pair<int, int>>& ranges,
                                 int shift) {
    if (palette.size() != 768) throw std::invalid_argument("a palette has 768 bytes");
    ByteWriter w;
    w.u16le(static_cast<std::uint16_t>(ranges.size()));
    int c = 0;
    for (auto [first, count] : ranges) {
        w.u8(static_cast<std::uint8_t>(first - c)).u8(static_cast<std::uint8_t>(count & 0xFF));
        for (int i = 3 * first; i < 3 * (first + count); ++i) w.u8(static_cast<std::uint8_t>(palette[i] >> shift));
        c = first + count;
    }
    return {type, w.take()};
}

// Length of the run of equal bytes starting at i, at most `limit`.
int runAt(const std::uint8_t* line, int i, int end, int limit) {
    int n = 1;
    while (i + n < end && n < limit && line[i + n] == line[i]) ++n;
    return n;
}

// Codes line[from, to) as packets of (signed count, data): runs of 3 or more as `run(n, byte)`, the rest as
// literals. Literal counts are positive in LC and negative in BRUN, hence the callbacks.
template <typename Run, typename Literal>
void codeSpan(const std::uint8_t* line, int from, int to, int maxCount, Run run, Literal literal) {
    int i = from;
    while (i < to) {
        const int r = runAt(line, i, to, maxCount);
        if (r >= 3) {
            run(r, line[i]);
            i += r;
            continue;
        }
        // The literal grows until a run of 3 starts or maxCount is reached: 1 2 5 5 5 5 becomes a
        // literal of two and a run of four.
        int j = i;
        while (j < to && j - i < maxCount && runAt(line, j, to, 3) < 3) ++j;
        // With a maxCount below 3 the scan can stop at once on a longer run; taking one byte keeps
        // the loop moving.
        if (j == i) j = i + 1;
        literal(line + i, j - i);
        i = j;
    }
}

} // namespace

// Copying the top two of the six bits into the low end makes full white reach 255: 63 * 4 + 3,
// while 128 gives 128 + 2.
std::uint8_t flicWidened(std::uint8_t level) { return static_cast<std::uint8_t>((level >> 2) * 4 + (level >> 2) / 16); }

FlicWriter& FlicWriter::frame(const std::vector<Chunk>& subChunks) {
    ByteWriter w;
    w.u16le(static_cast<std::uint16_t>(subChunks.size())).zeros(8);
    for (const Chunk& c : subChunks) w.bytes(withHeader(c.type, c.data));
    return chunk(kFrameChunk, w.take());
}

FlicWriter& FlicWriter::chunk(std::uint16_t type, Bytes data) {
    chunks.push_back({type, std::move(data)});
    return *this;
}

Bytes FlicWriter::build() const {
    const auto frames = std::count_if(chunks.begin(), chunks.end(), [](const Chunk& c) { return c.type == kFrameChunk; });
    ByteWriter w;
    // The size is known only at the end, so zero holds its place until putU32le() fills it in. A
    // set frameCount wins over the counted frames, which lets the header differ from the content.
    w.u32le(0).u16le(magic).u16le(frameCount.value_or(static_cast<std::uint16_t>(frames)));
    w.u16le(width).u16le(height).u16le(depth).u16le(0).u32le(speed).zeros(108);
    for (const Chunk& c : chunks) w.bytes(withHeader(c.type, c.data));
    w.putU32le(0, static_cast<std::uint32_t>(w.size()));
    return w.take();
}

FlicWriter::Chunk FlicWriter::color256(ByteView palette, const std::vector<std::pair<int, int>>& ranges) {
    return palettePackets(4, palette, ranges, 0);
}

FlicWriter::Chunk FlicWriter::color64(ByteView palette, const std::vector<std::pair<int, int>>& ranges) {
    return palettePackets(11, palette, ranges, 2);
}

FlicWriter::Chunk FlicWriter::byteRun(ByteView pixels, int width, int height) {
    ByteWriter w;
    for (int y = 0; y < height; ++y) {
        ByteWriter line;
        int packets = 0;
        codeSpan(
            pixels.data() + y * width, 0, width, 127,
            [&](int n, std::uint8_t b) { line.u8(static_cast<std::uint8_t>(n)).u8(b), ++packets; },
            [&](const std::uint8_t* p, int n) {
                line.u8(static_cast<std::uint8_t>(-n)).bytes(ByteView(p, static_cast<std::size_t>(n))), ++packets;
            });
        // The count byte stops at 255 even if a wide line has more packets; FLC readers go by the
        // line width instead.
        w.u8(static_cast<std::uint8_t>(std::min(packets, 255))).bytes(line.data());
    }
    return {15, w.take()};
}

FlicWriter::Chunk FlicWriter::deltaLC(ByteView before, ByteView after, int width, int height) {
    auto changed = [&](int y) {
        return !std::equal(before.begin() + y * width, before.begin() + (y + 1) * width, after.begin() + y * width);
    };
    int first = 0, last = height - 1;
    while (first < height && !changed(first)) ++first;
    while (last >= first && !changed(last)) --last;
    ByteWriter w;
    w.u16le(static_cast<std::uint16_t>(first < height ? first : 0)).u16le(static_cast<std::uint16_t>(last - first + 1));
    for (int y = first; y <= last; ++y) {
        const std::uint8_t* was = before.data() + y * width;
        const std::uint8_t* now = after.data() + y * width;
        ByteWriter line;
        int packets = 0, x = 0;
        while (x < width) {
            int start = x;
            while (start < width && was[start] == now[start]) ++start;
            if (start == width) break;
            // A gap of 600 pixels goes out as two skips of 255, and the remaining 90 belong to the
            // first real packet.
            while (start - x > 255) { // a skip longer than a byte: an empty literal carries it
                line.u8(255).u8(0), ++packets;
                x += 255;
            }
            // The changed span ends where four unchanged pixels in a row begin.
            int stop = start;
            // Gaps of one to three unchanged pixels are sent along, as a new packet would itself
            // cost two bytes; same + 1 steps over the gap and the changed pixel after it.
            while (stop < width) {
                int same = 0;
                while (stop + same < width && same < 4 && was[stop + same] == now[stop + same]) ++same;
                if (same == 4 || stop + same == width) break;
                stop += same + 1;
            }
            // Only the first packet of the span carries the skip; the callbacks clear it because
            // the next packets follow on directly.
            int skip = start - x;
            codeSpan(
                now, start, stop, 127,
                [&](int n, std::uint8_t b) {
                    line.u8(static_cast<std::uint8_t>(skip)).u8(static_cast<std::uint8_t>(-n)).u8(b), ++packets, skip = 0;
                },
                [&](const std::uint8_t* p, int n) {
                    line.u8(static_cast<std::uint8_t>(skip)).u8(static_cast<std::uint8_t>(n)).bytes(
                        ByteView(p, static_cast<std::size_t>(n)));
                    ++packets, skip = 0;
                });
            x = stop;
        }
        if (packets > 255) throw std::invalid_argument("line too busy for one LC packet count");
        w.u8(static_cast<std::uint8_t>(packets)).bytes(line.data());
    }
    return {12, w.take()};
}

FlicWriter::Chunk FlicWriter::deltaSS2(ByteView before, ByteView after, int width, int height) {
    const int pairs = width / 2;
    ByteWriter body;
    // Unchanged lines are only counted until a changed one follows, so those at the bottom write
    // nothing.
    int lines = 0, skipped = 0;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* was = before.data() + y * width;
        const std::uint8_t* now = after.data() + y * width;
        const bool lastChanged = width % 2 == 1 && was[width - 1] != now[width - 1];
        auto pairChanged = [&](int i) { return was[2 * i] != now[2 * i] || was[2 * i + 1] != now[2 * i + 1]; };
        ByteWriter line;
        int packets = 0, i = 0;
        while (i < pairs) {
            int start = i;
            while (start < pairs && !pairChanged(start)) ++start;
            if (start == pairs) break;
            while (start - i > 127) { // skips count bytes: 254 at most with an empty literal
                line.u8(254).u8(0), ++packets;
                i += 127;
            }
            int stop = start;
            // One unchanged pair is kept inside the span if the pair after it changed. The cap of
            // 127 pairs keeps counts within a signed byte.
            while (stop < pairs && stop - start < 127 && (pairChanged(stop) || (stop + 1 < pairs && pairChanged(stop + 1))))
                ++stop;
            // Repeated pairs become one word; the rest go literally.
            int skip = 2 * (start - i);
            int k = start;
            while (k < stop) {
                int r = 1;
                while (k + r < stop && r < 127 && now[2 * (k + r)] == now[2 * k] && now[2 * (k + r) + 1] == now[2 * k + 1])
                    ++r;
                if (r >= 2) {
                    line.u8(static_cast<std::uint8_t>(skip)).u8(static_cast<std::uint8_t>(-r)).u8(now[2 * k]).u8(now[2 * k + 1]);
                    k += r;
                } else {
                    int j = k + 1;
                    while (j < stop && j - k < 127 &&
                           !(j + 1 < stop && now[2 * j] == now[2 * (j + 1)] && now[2 * j + 1] == now[2 * (j + 1) + 1]))
                        ++j;
                    line.u8(static_cast<std::uint8_t>(skip)).u8(static_cast<std::uint8_t>(j - k));
                    line.bytes(ByteView(now + 2 * k, static_cast<std::size_t>(2 * (j - k))));
                    k = j;
                }
                ++packets, skip = 0;
            }
            i = stop;
        }
        if (packets == 0 && !lastChanged) {
            ++skipped;
            continue;
        }
        // The skip goes out as a negative word: three lines give 65533, or 0xFFFD, whose two top
        // bits mark it.
        if (skipped > 0) body.u16le(static_cast<std::uint16_t>(65536 - skipped)), skipped = 0;
        // This word sets the last pixel of an odd line. It must come before the packet count,
        // which ends the line's opcodes and is written even when it is 0.
        if (lastChanged) body.u16le(static_cast<std::uint16_t>(0x8000 | now[width - 1]));
        body.u16le(static_cast<std::uint16_t>(packets)).bytes(line.data());
        ++lines;
    }
    ByteWriter w;
    w.u16le(static_cast<std::uint16_t>(lines)).bytes(body.data());
    return {7, w.take()};
}

FlicWriter::Chunk FlicWriter::copy(ByteView pixels) { return {16, Bytes(pixels.begin(), pixels.end())}; }

FlicWriter::Chunk FlicWriter::black() { return {13, {}}; }

} // namespace tarnveil::fixtures
