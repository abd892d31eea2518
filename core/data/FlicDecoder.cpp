/*
 * Decodes an FLC animation frame by frame into one indexed picture and one palette. The
 * constructor checks the header and records where each frame lies, so later reads can rely on
 * those ranges. Each nextFrame call then applies the frame's sub-chunks to the picture and palette
 * left by the frame before; delta chunks change only parts of them, so frames must be decoded in
 * order. Each decoder reads through a Cursor bounded by its sub-chunk, apart from plain copies,
 * and malformed data ends in a FormatError.
 */
#include "core/data/FlicDecoder.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

namespace tarnveil {

namespace {

constexpr std::int64_t kFlicHeaderSize = 128;
constexpr std::uint16_t kMagic = 0xAF12;
constexpr std::uint16_t kFrameChunk = 0xF1FA;
constexpr std::uint16_t kPrefixChunk = 0xF100;
constexpr std::uint16_t kStampChunk = 0x0012;

enum SubChunk : std::uint16_t {
    kColor256 = 4,
    kDeltaFLC = 7,
    kColor64 = 11,
    kDeltaFLI = 12,
    kBlack = 13,
    kByteRun = 15,
    kCopy = 16,
    kStamp = 18,
};

// A header may declare up to 65535 x 65535 pixels. Up to a megapixel is always allowed; beyond that the file
// must be large enough to describe such a picture at the format's densest coding (a run: 2 bytes for at most
// 127 pixels), so a few bytes cannot make us reserve gigabytes.
constexpr std::int64_t kFreePixels = std::int64_t(1) << 20;
// 127 pixels from 2 bytes make 63.5 per byte, rounded up to 64. A file of 100,000 bytes may thus
// declare up to 6,400,000 pixels.
constexpr std::int64_t kPixelsPerFileByte = 64;

// Formats must take 64-bit arguments, as both values are passed as such; an unused one is ignored.
// Text beyond 127 characters is cut.
[[noreturn]] void fail(const char* format, std::int64_t a = 0, std::int64_t b = 0) {
    char text[128];
    std::snprintf(text, sizeof text, format, a, b);
    throw FormatError(text);
}

// Reads inside one sub-chunk; running past its end names the read and the end.
struct Cursor {
    // Both positions count from the start of the file, not of the sub-chunk, so the error text
    // gives file offsets.
    const std::uint8_t* data;
    std::int64_t at;
    std::int64_t end;

    [[noreturn]] void truncated(std::int64_t r) const {
        fail("truncated FLC chunk at %" PRId64 ", ending at %" PRId64, r, end);
    }
    bool has(std::int64_t n) const { return n <= end - at; }
    std::uint8_t byte() {
        if (at >= end) truncated(at);
        return data[at++];
    }
    std::int8_t signedByte() { return static_cast<std::int8_t>(byte()); }
    std::uint16_t word() {
        if (at + 2 > end) truncated(at);
        const std::uint16_t v = static_cast<std::uint16_t>(data[at] | data[at + 1] << 8);
        at += 2;
        return v;
    }
    // Does not check the end: callers must ask has(n) first.
    const std::uint8_t* take(std::int64_t n) {
        const std::uint8_t* p = data + at;
        at += n;
        return p;
    }
};

} // namespace

FlicDecoder::FlicDecoder(std::shared_ptr<const Bytes> data) : data_(std::move(data)), palette_(768, 0) {
    const ByteView d(*data_);
    const auto size = static_cast<std::int64_t>(d.size());
    if (size < kFlicHeaderSize) throw FormatError("FLC header is truncated");
    if (readU16LE(4, d) != kMagic) throw FormatError("not an FLC file");
    frameCount_ = readU16LE(6, d);
    width_ = readU16LE(8, d);
    height_ = readU16LE(10, d);
    // Both sides are at most 65535, so the product fits easily in 64 bits.
    const std::int64_t area = width_ * height_;
    auto badDimensions = [&] { fail("invalid FLC dimensions %" PRId64 "x%" PRId64, width_, height_); };
    if (area == 0) badDimensions();
    if (readU16LE(12, d) != 8) throw FormatError("FLC is not 8-bit indexed");
    if (area > kFreePixels && area > kPixelsPerFileByte * size) badDimensions();
    speed_ = readU32LE(16, d);

    std::int64_t p = kFlicHeaderSize;
    // The scan stops once the declared number of frames is found, so whatever follows them, such
    // as a ring frame, is neither checked nor played.
    while (p + 6 <= size && std::int64_t(frames_.size()) < frameCount_) {
        const std::int64_t s = readU32LE(p, d);
        const std::uint16_t t = readU16LE(p + 4, d);
        // A chunk must at least hold its own 6-byte header; a size of 0 would keep the scan at the
        // same place for ever.
        if (s <= 5 || s > size - p) fail("invalid FLC chunk at %" PRId64, p);
        if (t == kStampChunk || t == kPrefixChunk) {
            p += s;
            continue;
        }
        if (t != kFrameChunk) fail("unexpected FLC top-level chunk 0x%" PRIx64, t);
        // nextFrame reads the sub-chunk count at byte 6 and starts its walk at byte 16 without a
        // further check.
        if (s < 16) fail("truncated FLC frame at %" PRId64, p);
        frames_.emplace_back(p, s);
        p += s;
    }
    if (std::int64_t(frames_.size()) != frameCount_)
        fail("FLC declares %" PRId64 " frames but contains %" PRId64, frameCount_, std::int64_t(frames_.size()));
    // The picture is allocated only after the whole frame list has proved sound, and starts out as
    // colour 0.
    pixels_.assign(static_cast<std::size_t>(area), 0);
}

std::optional<FlicFrame> FlicDecoder::nextFrame() {
    if (index_ >= std::int64_t(frames_.size())) return std::nullopt;
    const ByteView d(*data_);
    const auto [offset, size] = frames_[static_cast<std::size_t>(index_)];
    // A count of 0 is valid and shows the previous picture again.
    const std::uint16_t count = readU16LE(offset + 6, d);
    std::int64_t q = offset + 16;
    const std::int64_t end = offset + size;
    for (std::uint16_t i = 0; i < count; ++i) {
        if (q + 6 > end) throw FormatError("truncated FLC frame chunk");
        const std::int64_t s = readU32LE(q, d);
        const std::uint16_t t = readU16LE(q + 4, d);
        if (s < 6 || s > end - q) throw FormatError("invalid FLC frame chunk");
        decodeChunk(t, q + 6, q + s);
        q += s;
    }
    // Moves on only after every sub-chunk has decoded. A throw before this leaves the index in
    // place, though the picture may already be partly changed.
    ++index_;
    return FlicFrame{pixels_, palette_};
}

void FlicDecoder::decodeChunk(std::uint16_t type, std::int64_t begin, std::int64_t end) {
    switch (type) {
    case kColor256:
    case kColor64: decodePalette(type, begin, end); break;
    case kDeltaFLC: decodeSS2(begin, end); break;
    case kDeltaFLI: decodeLC(begin, end); break;
    case kBlack: std::fill(pixels_.begin(), pixels_.end(), 0); break;
    case kByteRun: decodeBRUN(begin, end); break;
    case kCopy: {
        // A short copy fills the rest of the picture with 0, and surplus bytes are ignored.
        const std::int64_t m = std::min<std::int64_t>(std::int64_t(pixels_.size()), end - begin);
        std::memcpy(pixels_.data(), data_->data() + begin, static_cast<std::size_t>(m));
        std::fill(pixels_.begin() + m, pixels_.end(), 0);
        break;
    }
    case kStamp:
    case kPrefixChunk: break;
    default: fail("unsupported FLC chunk 0x%" PRIx64, type);
    }
}

void FlicDecoder::decodePalette(std::uint16_t type, std::int64_t begin, std::int64_t end) {
    Cursor in{data_->data(), begin, end};
    const std::uint16_t packets = in.word();
    std::int64_t c = 0;
    for (std::uint16_t i = 0; i < packets; ++i) {
        // The skip counts from the end of the previous packet: skip 10 with count 5 sets colours
        // 10 to 14, and a following skip of 3 starts at 18. Skipped colours keep their values.
        c += in.byte();
        std::int64_t k = in.byte();
        // One byte cannot hold 256, so 0 stands for the full palette.
        if (k == 0) k = 256;
        if (c + k > 256) throw FormatError("FLC palette packet exceeds 256 colours");
        for (std::int64_t j = 0; j < 3 * k; ++j) {
            const int v = in.byte();
            // Six-bit levels widen with their top bits copied down (63 -> 255); anything above 63 is full level.
            palette_[static_cast<std::size_t>(3 * c + j)] =
                static_cast<std::uint8_t>(type == kColor256 ? v : std::min(255, v * 4 + v / 16));
        }
        c += k;
    }
}

void FlicDecoder::decodeSS2(std::int64_t begin, std::int64_t end) {
    Cursor in{data_->data(), begin, end};
    const std::int64_t w = width_, h = height_;
    std::int64_t lines = in.word();
    std::int64_t y = 0;
    // Only lines with packets count here. Skips and last-pixel words leave the count alone, yet
    // each uses up two bytes, so a chunk made of nothing else still ends at the cursor's check.
    while (lines > 0) {
        const std::uint16_t v = in.word();
        if ((v & 0xC000) == 0xC000) {
            // The word is a negative 16-bit number: 0xFFFE skips 65536 - 65534 = 2 lines. Landing
            // just below the last line is allowed, as the line checks further down catch any write
            // there.
            y += 65536 - v;
            if (y > h) throw FormatError("FLC SS2 line skip exceeds frame");
            continue;
        }
        if ((v & 0xC000) == 0x8000) {
            if (y >= h) throw FormatError("FLC SS2 last pixel exceeds frame");
            // Sets the final pixel of the current line, which pairs alone cannot reach at an odd
            // width. The line is not finished by this; its packet count still follows.
            pixels_[static_cast<std::size_t>(y * w + w - 1)] = static_cast<std::uint8_t>(v & 0xFF);
            continue;
        }
        if (y >= h) throw FormatError("FLC SS2 line exceeds frame");
        std::uint8_t* line = pixels_.data() + y * w;
        std::int64_t x = 0;
        for (std::uint16_t packet = 0; packet < v; ++packet) {
            x += in.byte();
            // The count is in pairs of pixels: 3 copies 6 bytes, while -3 repeats the next two
            // bytes three times, also 6 pixels.
            const std::int64_t k = in.signedByte();
            if (k >= 0) {
                const std::int64_t n = 2 * k;
                // Both limits are needed before the copy: the line's width for the target and the
                // chunk's end for the source.
                if (x + n > w || !in.has(n)) throw FormatError("truncated FLC SS2 literal");
                std::memcpy(line + x, in.take(n), static_cast<std::size_t>(n));
                x += n;
            } else {
                const std::uint16_t pair = in.word();
                const std::int64_t n = -2 * k;
                if (x + n > w) throw FormatError("FLC SS2 repeat exceeds line");
                for (std::int64_t i = 0; i < n; i += 2) {
                    line[x + i] = static_cast<std::uint8_t>(pair & 0xFF);
                    line[x + i + 1] = static_cast<std::uint8_t>(pair >> 8);
                }
                x += n;
            }
        }
        ++y;
        --lines;
    }
}

void FlicDecoder::decodeLC(std::int64_t begin, std::int64_t end) {
    Cursor in{data_->data(), begin, end};
    const std::int64_t w = width_;
    const std::int64_t first = in.word();
    const std::int64_t count = in.word();
    // This check covers all the lines at once, so the loop can form line pointers without testing
    // each.
    if (first + count > height_) throw FormatError("FLC LC lines exceed frame");
    for (std::int64_t y = first; y < first + count; ++y) {
        std::uint8_t* line = pixels_.data() + y * w;
        const int packets = in.byte();
        std::int64_t x = 0;
        for (int packet = 0; packet < packets; ++packet) {
            x += in.byte();
            // Unlike in decodeSS2, the count is in single pixels: 3 copies 3 bytes, and -3 repeats
            // one byte 3 times.
            const std::int64_t k = in.signedByte();
            if (k >= 0) {
                if (x + k > w || !in.has(k)) throw FormatError("truncated FLC LC literal");
                std::memcpy(line + x, in.take(k), static_cast<std::size_t>(k));
                x += k;
            } else {
                const std::uint8_t b = in.byte();
                if (x - k > w) throw FormatError("FLC run exceeds line");
                std::memset(line + x, b, static_cast<std::size_t>(-k));
                // Subtracting a negative count moves right: from x = 10, a count of -5 leads to
                // 15.
                x -= k;
            }
        }
    }
}

void FlicDecoder::decodeBRUN(std::int64_t begin, std::int64_t end) {
    Cursor in{data_->data(), begin, end};
    const std::int64_t w = width_;
    for (std::int64_t y = 0; y < height_; ++y) {
        std::uint8_t* line = pixels_.data() + y * w;
        in.byte(); // the packet count; lines end by width
        std::int64_t x = 0;
        while (x < w) {
            // The signs are the reverse of those in decodeLC: positive repeats, negative copies.
            // For width 8, the bytes 5 9 -3 1 2 3 give five pixels of 9 and then 1 2 3. Each line
            // is written in full, so nothing of the previous picture remains.
            const std::int64_t k = in.signedByte();
            if (k > 0) {
                const std::uint8_t b = in.byte();
                if (x + k > w) throw FormatError("FLC run exceeds line");
                std::memset(line + x, b, static_cast<std::size_t>(k));
                x += k;
            } else if (k == 0) {
                throw FormatError("zero-length FLC BRUN run");
            } else {
                if (x - k > w || !in.has(-k)) throw FormatError("truncated FLC BRUN literal");
                std::memcpy(line + x, in.take(-k), static_cast<std::size_t>(-k));
                x -= k;
            }
        }
    }
}

} // namespace tarnveil
