/*
 * Decodes and encodes masked, optionally run-length coded image frames, and opens the container
 * that holds them with their palette. A frame is a ten-byte header, a table of row offsets and the
 * row data, where each row alternates skips over transparent pixels with spans of opaque ones.
 * Decoding draws on a pixel budget made from the entry's size, which the frames of one image
 * share. The encoder writes the same layout, so a change to the span format has to be made on both
 * sides.
 */
#include "core/data/CAMFile.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "core/data/GameText.hpp"
#include "core/data/PixelBudget.hpp"

namespace tarnveil {

namespace {

// Five 16-bit fields: the run-length flag, width, height and the two hot spot coordinates.
constexpr std::int64_t kFrameHeaderSize = 10;

// Keeps the low 16 bits, so a negative hot spot is written in two's complement: -3 becomes FD FF.
void appendU16LE(Bytes& out, std::int64_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

[[noreturn]] void spanPastEnd() { throw FormatError("span past end of frame"); }

// Spans of one row into the frame's arrays; `p` is the row's first byte.
void decodeRow(ByteView entry, std::int64_t p, bool rle, std::int64_t rowStart, std::int64_t width,
               std::uint8_t* pixels, std::uint8_t* mask, std::int64_t total) {
    const auto size = static_cast<std::int64_t>(entry.size());
    const std::uint8_t* data = entry.data();
    auto next = [&]() -> std::uint8_t {
        if (p >= size) throwRangeError(p, 1, entry.size());
        return data[p++];
    };
    std::int64_t x = 0;
    while (true) {
        // Each round reads a skip byte and then a count byte. A skip that reaches the width ends
        // the row, and no count follows it.
        const std::int64_t skipTo = x + next();
        if (skipTo >= width) return;
        const std::uint8_t count = next();
        const std::int64_t start = rowStart + skipTo;
        std::int64_t n;
        // In run-length mode the low bit of the count marks a run and the upper seven bits give
        // its length: 7 followed by v paints three pixels of v, while 6 copies three literal
        // bytes.
        if (rle && (count & 1)) {
            n = count >> 1;
            const std::uint8_t value = next();
            // The limit is the end of the whole frame, not of the row, because that is what bounds
            // the arrays.
            if (n > total - start) spanPastEnd();
            std::memset(pixels + start, value, static_cast<std::size_t>(n));
        } else {
            n = rle ? count >> 1 : count;
            // Byte by byte, each pixel is read before it is written: whichever limit comes first decides the error.
            const std::int64_t readable = size - p;
            const std::int64_t room = total - start;
            // With n = 10, 4 readable bytes and room for 6, the read fails first; with 6 readable
            // and room for 4, the span does. On a tie the read error wins.
            if (n > readable && readable <= room) throwRangeError(p + readable, 1, entry.size());
            if (n > room) spanPastEnd();
            std::memcpy(pixels + start, data + p, static_cast<std::size_t>(n));
            p += n;
        }
        // Skipped pixels keep the 0 that the mask was filled with, so the mask tells transparent
        // pixels from opaque ones of colour 0.
        std::memset(mask + start, 1, static_cast<std::size_t>(n));
        x = skipTo + n;
        if (x >= width) return;
    }
}

CAMFrame decodeWithin(ByteView entry, std::int64_t at, PixelBudget& budget) {
    CAMFrame frame;
    const bool rle = readU16LE(at, entry) != 0;
    frame.width = readU16LE(at + 2, entry);
    frame.height = readU16LE(at + 4, entry);
    frame.hotX = readI16LE(at + 6, entry);
    frame.hotY = readI16LE(at + 8, entry);
    const std::int64_t width = frame.width;
    // A frame without width counts as having no rows, so it returns before the row table is read
    // or the budget is charged.
    const std::int64_t height = frame.width == 0 ? 0 : frame.height;
    if (height == 0) return frame;

    const std::int64_t tableStart = at + kFrameHeaderSize;
    const std::int64_t total = width * height;
    // Rows may share their bytes, so the entry's size says nothing about how many rows it can describe; the
    // pixel budget alone bounds what a frame may reserve.
    if (!budget.take(total)) throw FormatError("frames need more pixels than the image entry can hold");

    frame.pixels.assign(static_cast<std::size_t>(total), 0);
    frame.mask.assign(static_cast<std::size_t>(total), 0);
    for (std::int64_t y = 0; y < height; ++y) {
        // A row offset counts from its own table field, not from the start of the frame or table.
        const std::int64_t field = tableStart + 2 * y;
        decodeRow(entry, field + readU16LE(field, entry), rle, y * width, width, frame.pixels.data(),
                  frame.mask.data(), total);
    }
    return frame;
}

// One row of the encoder: spans of opaque stretches, ending with a skip that reaches the row's end.
void encodeRow(const std::uint8_t* px, const std::uint8_t* mk, std::int64_t width, bool rle, std::int64_t minRun,
               Bytes& out) {
    // Without a mask the whole row is opaque.
    auto opaque = [&](std::int64_t i) { return mk == nullptr || mk[i] != 0; };
    std::int64_t x = 0;
    while (true) {
        std::int64_t s = x;
        while (s < width && !opaque(s)) ++s;
        // A skip has to fit one byte, so longer gaps are broken up by empty spans: 300 becomes
        // 255, 0, 45.
        while (s - x >= 256) {
            out.push_back(255);
            out.push_back(0);
            x += 255;
        }
        out.push_back(static_cast<std::uint8_t>(s - x));
        if (s == width) return;

        std::int64_t e = s;
        while (e < width && opaque(e)) ++e;
        std::int64_t p = s;
        while (p < e) {
            // Spans that touch still need a skip byte between them, here of length 0.
            if (p != s) out.push_back(0);
            if (!rle) {
                // Plain counts use the whole byte, while run-length counts give up one bit and
                // stop at 127.
                const std::int64_t n = std::min<std::int64_t>(e - p, 255);
                out.push_back(static_cast<std::uint8_t>(n));
                out.insert(out.end(), px + p, px + p + n);
                p += n;
                continue;
            }
            std::int64_t r = 1;
            while (p + r < e && px[p + r] == px[p]) ++r;
            if (r >= minRun) {
                // The largest run is written as 2 * 127 + 1 = 255. What is left of a longer run is
                // judged again on the next pass, and becomes literal if it is now shorter than
                // minRun.
                const std::int64_t n = std::min<std::int64_t>(r, 127);
                out.push_back(static_cast<std::uint8_t>(2 * n + 1));
                out.push_back(px[p]);
                p += n;
                continue;
            }
            auto runStartsAt = [&](std::int64_t q) {
                if (q + minRun > e) return false;
                for (std::int64_t k = 1; k < minRun; ++k)
                    if (px[q + k] != px[q]) return false;
                return true;
            };
            // Literals extend until a worthwhile run begins. With minRun 3, A B C C C is written
            // as 4 A B, a zero skip, then 7 C.
            std::int64_t q = p;
            while (q < e && q - p < 127 && !runStartsAt(q)) ++q;
            // At least one pixel is consumed, so the loop moves forward.
            const std::int64_t n = std::max<std::int64_t>(q - p, 1);
            out.push_back(static_cast<std::uint8_t>(2 * n));
            out.insert(out.end(), px + p, px + p + n);
            p += n;
        }
        x = e;
    }
}

} // namespace

namespace CAMImage {

// Scales 0-63 to 0-255 with integer division: 32 gives 129 and 63 gives 255. Larger input is held
// at 255, and bytes past the first 768 are ignored.
Bytes palette(ByteView sixBit) {
    const std::size_t n = std::min<std::size_t>(sixBit.size(), 768);
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(std::min(255, sixBit[i] * 255 / 63));
    return out;
}

std::vector<std::int64_t> frameOffsets(ByteView entry) {
    const std::uint16_t count = readU16LE(4, entry);
    std::vector<std::int64_t> offsets;
    // Each table slot takes six bytes, so the file bounds how much a lying count can make us reserve.
    offsets.reserve(std::min<std::size_t>(count, entry.size() / 6));
    // Only the first four bytes of each six-byte slot are used. The reads are checked one by one,
    // so a count larger than the table throws.
    for (std::int64_t i = 0; i < count; ++i) offsets.push_back(readU32LE(6 + 6 * i, entry));
    return offsets;
}

CAMFrame decodeFrame(ByteView entry, std::int64_t at) {
    PixelBudget budget(static_cast<std::int64_t>(entry.size()));
    return decodeWithin(entry, at, budget);
}

// One budget serves the whole list, so many frames that are acceptable singly can still exceed it
// together.
std::vector<CAMFrame> frames(ByteView entry) {
    PixelBudget budget(static_cast<std::int64_t>(entry.size()));
    std::vector<CAMFrame> out;
    for (std::int64_t offset : frameOffsets(entry)) out.push_back(decodeWithin(entry, offset, budget));
    return out;
}

Bytes encodeFrame(std::int64_t width, std::int64_t height, ByteView pixels, std::int64_t hotX, std::int64_t hotY,
                  bool rle, std::optional<ByteView> mask, std::int64_t minRun) {
    if (width < 0 || height < 0) throw std::invalid_argument("encodeFrame: negative size");
    const auto total = static_cast<std::size_t>(width * height);
    if (pixels.size() < total || (mask && mask->size() < total))
        throw std::invalid_argument("encodeFrame: fewer pixels or mask bytes than width × height");

    // Rows are encoded before any output because each table offset depends on the sizes of the
    // rows ahead of it. With zero width they stay empty, but the table is still written.
    std::vector<Bytes> rows(static_cast<std::size_t>(height));
    if (width > 0) {
        for (std::int64_t y = 0; y < height; ++y)
            encodeRow(pixels.data() + y * width, mask ? mask->data() + y * width : nullptr, width, rle, minRun,
                      rows[static_cast<std::size_t>(y)]);
    }

    Bytes out;
    for (std::int64_t v : {std::int64_t(rle ? 1 : 0), width, height, hotX, hotY}) appendU16LE(out, v);
    std::int64_t before = 0;
    for (std::int64_t r = 0; r < height; ++r) {
        // The distance from this field to its row: the table bytes still ahead plus the rows
        // already placed. With two rows, the first of 3 bytes, the offsets are 4 and 2 + 3 = 5.
        const std::int64_t offset = 2 * height - 2 * r + before;
        if (offset > 65535) throw FormatError("row offset " + std::to_string(offset) + " does not fit a u16");
        appendU16LE(out, offset);
        before += static_cast<std::int64_t>(rows[static_cast<std::size_t>(r)].size());
    }
    for (const Bytes& row : rows) out.insert(out.end(), row.begin(), row.end());
    return out;
}

} // namespace CAMImage

// The first entry must be the palette. Later entries keep their order, and empty ones are left out
// of images.
CAMFile::CAMFile(Bytes data) : flex(std::move(data)) {
    const auto& entries = flex.entries();
    if (entries.empty()) throw FormatError("CAM without palette entry");
    palette = CAMImage::palette(flex.view(entries[0]));
    for (std::size_t i = 1; i < entries.size(); ++i)
        if (entries[i].size > 0) images.push_back(entries[i]);
}

std::vector<CAMFrame> CAMFile::frames(const FlexEntry& image) const { return CAMImage::frames(flex.view(image)); }

// Tries the name first, ignoring case, then falls back to the largest image. The strict comparison
// keeps the earliest of equally large ones, and nothing is returned only when there are no images.
std::optional<FlexEntry> CAMFile::background(std::string_view name) const {
    if (images.empty()) return std::nullopt;
    for (const FlexEntry& e : images)
        if (GameText::equalsIgnoringCase(e.name, name)) return e;
    if (images.size() == 1) return images[0];
    const FlexEntry* largest = &images[0];
    for (const FlexEntry& e : images)
        if (e.size > largest->size) largest = &e;
    return *largest;
}

} // namespace tarnveil
