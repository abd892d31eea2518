#include <gtest/gtest.h>

#include <random>

#include "core/data/CAMFile.hpp"
#include "demo/ByteWriter.hpp"
#include "demo/CAMWriter.hpp"
#include "tests/support/ErrorText.hpp"
#include "demo/FlexWriter.hpp"

using namespace tarnveil;
using tarnveil::fixtures::ByteWriter;
using tarnveil::fixtures::CAMWriter;
using tarnveil::fixtures::errorOf;
using tarnveil::fixtures::FlexWriter;

namespace {

// A frame laid out by hand: header, row offsets counted from each offset field, then the rows.
Bytes frameBytes(std::uint16_t flags, std::uint16_t w, std::uint16_t h, std::int16_t hotX, std::int16_t hotY,
                 const std::vector<Bytes>& rows) {
    ByteWriter out;
    out.u16le(flags).u16le(w).u16le(h).i16le(hotX).i16le(hotY);
    std::size_t before = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        out.u16le(static_cast<std::uint16_t>(2 * rows.size() - 2 * r + before));
        before += rows[r].size();
    }
    for (const Bytes& row : rows) out.bytes(row);
    return out.take();
}

std::string decodeError(const Bytes& entry, std::int64_t at = 0) {
    return errorOf([&] { CAMImage::decodeFrame(entry, at); });
}

// The row part of an encoded one-row frame: everything after the header and the single row offset.
Bytes encodedRow(const Bytes& pixels, bool rle, std::int64_t minRun, const Bytes* mask = nullptr) {
    const Bytes all = CAMImage::encodeFrame(static_cast<std::int64_t>(pixels.size()), 1, pixels, 0, 0, rle,
                                            mask ? std::optional<ByteView>(*mask) : std::nullopt, minRun);
    return Bytes(all.begin() + 12, all.end());
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace

TEST(CAMImageTest, PaletteWidensSixBitLevels) {
    const Bytes levels = {0, 1, 31, 32, 62, 63, 64, 200, 255};
    EXPECT_EQ(CAMImage::palette(levels), (Bytes{0, 4, 125, 129, 250, 255, 255, 255, 255}));
    EXPECT_EQ(CAMImage::palette(Bytes(800, 63)), Bytes(768, 255)); // at most 256 colours
    EXPECT_TRUE(CAMImage::palette({}).empty());
}

TEST(CAMImageTest, DecodesRunLengthSpans) {
    const Bytes entry = frameBytes(1, 4, 3, -2, 3,
                                   {{0, 7, 9, 0, 2, 5},  // run of three 9s, then a literal of one
                                    {1, 6, 1, 2, 3},     // skip one, literal of three
                                    {4}});               // skip reaching the width: transparent row
    const CAMFrame f = CAMImage::decodeFrame(entry, 0);
    EXPECT_EQ(f.width, 4);
    EXPECT_EQ(f.height, 3);
    EXPECT_EQ(f.hotX, -2);
    EXPECT_EQ(f.hotY, 3);
    EXPECT_EQ(f.pixels, (Bytes{9, 9, 9, 5, 0, 1, 2, 3, 0, 0, 0, 0}));
    EXPECT_EQ(f.mask, (Bytes{1, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 0}));

    // Any non-zero flag byte means run-length; a zero-length run still consumes its value byte.
    const CAMFrame g = CAMImage::decodeFrame(frameBytes(0x0100, 2, 1, 0, 0, {{0, 1, 99, 0, 5, 7}}), 0);
    EXPECT_EQ(g.pixels, (Bytes{7, 7}));
    EXPECT_EQ(g.mask, (Bytes{1, 1}));
}

TEST(CAMImageTest, DecodesPlainSpans) {
    // Count bytes are literal lengths; an empty span (skip 0, count 0) only moves the read position.
    const Bytes entry = frameBytes(0, 3, 2, 0, 0, {{1, 2, 7, 8}, {0, 0, 2, 1, 7}});
    const CAMFrame f = CAMImage::decodeFrame(entry, 0);
    EXPECT_EQ(f.pixels, (Bytes{0, 7, 8, 0, 0, 7}));
    EXPECT_EQ(f.mask, (Bytes{0, 1, 1, 0, 0, 1}));

    // The same bytes read as a run-length frame: count 7 is a run of three.
    const Bytes asRuns = frameBytes(1, 3, 1, 0, 0, {{0, 7, 4}});
    EXPECT_EQ(CAMImage::decodeFrame(asRuns, 0).pixels, (Bytes{4, 4, 4}));
}

TEST(CAMImageTest, SpansRunIntoTheNextRowButNotPastTheFrame) {
    // Row 0's literal of four fills row 1 as well; row 1 itself ends at once.
    const CAMFrame f = CAMImage::decodeFrame(frameBytes(0, 2, 2, 0, 0, {{0, 4, 1, 2, 3, 4}, {2}}), 0);
    EXPECT_EQ(f.pixels, (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(f.mask, (Bytes{1, 1, 1, 1}));

    EXPECT_EQ(decodeError(frameBytes(0, 2, 2, 0, 0, {{2}, {1, 2, 5, 6}})), "span past end of frame");
    EXPECT_EQ(decodeError(frameBytes(1, 2, 2, 0, 0, {{2}, {1, 5, 8}})), "span past end of frame");
    EXPECT_EQ(decodeError(frameBytes(1, 2, 2, 0, 0, {{2}, {1, 3, 8}})), "no error"); // a run of exactly one
}

TEST(CAMImageTest, EmptyFramesReadNoRows) {
    for (auto [w, h] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{0, 0}}) {
        ByteWriter header;
        header.u16le(1).u16le(static_cast<std::uint16_t>(w)).u16le(static_cast<std::uint16_t>(h)).u16le(0).u16le(0);
        const CAMFrame f = CAMImage::decodeFrame(header.data(), 0);
        EXPECT_EQ(f.width, w);
        EXPECT_EQ(f.height, h);
        EXPECT_TRUE(f.pixels.empty());
        EXPECT_TRUE(f.mask.empty());
    }
    const Bytes noFrames = {0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(CAMImage::frameOffsets(noFrames).empty());
    EXPECT_TRUE(CAMImage::frames(noFrames).empty());
}

TEST(CAMImageTest, ReadsOutsideTheEntryFailWithTheirPosition) {
    const Bytes oneRow = frameBytes(0, 8, 1, 0, 0, {{0, 5, 1, 2}});
    struct Case {
        const char* what;
        Bytes entry;
        std::int64_t at;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"header", Bytes(9, 0), 0, "read of 2 bytes at 8 outside 9-byte buffer"},
        {"frame offset past the entry", Bytes(12, 0), 4, "read of 2 bytes at 12 outside 12-byte buffer"},
        {"run value", frameBytes(1, 3, 1, 0, 0, {{0, 7}}), 0, "read of 1 bytes at 14 outside 14-byte buffer"},
        {"literal", oneRow, 0, "read of 1 bytes at 16 outside 16-byte buffer"},
        {"count", frameBytes(0, 8, 1, 0, 0, {{0, 1, 1, 0}}), 0, "read of 1 bytes at 16 outside 16-byte buffer"},
        // Both limits in one literal: the pixel byte that is missing is met before the frame's end.
        {"literal at both ends", frameBytes(0, 2, 1, 0, 0, {{0, 3, 1}}), 0,
         "read of 1 bytes at 15 outside 15-byte buffer"},
        {"frame beyond its end", frameBytes(0, 1, 1, 0, 0, {{0, 3, 1, 2, 3}}), 0, "span past end of frame"},
        // Far more rows than the entry holds: the first row that reads past it names the byte.
        {"lying size", Bytes{0, 0, 64, 1, 200, 0, 0, 0, 0, 0, 2, 0, 64, 0}, 0,
         "read of 1 bytes at 14 outside 14-byte buffer"},
        {"no row offsets", Bytes{1, 0, 4, 0, 3, 0, 0, 0, 0, 0}, 0, "read of 2 bytes at 10 outside 10-byte buffer"},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeError(c.entry, c.at), c.error) << c.what;

    Bytes farRow = frameBytes(0, 3, 1, 0, 0, {{3}});
    farRow[10] = 100; // the row offset now points past the entry
    EXPECT_EQ(decodeError(farRow), "read of 1 bytes at 110 outside 13-byte buffer");
}

// A frame whose row offsets all point at one run of bytes.
Bytes sharedRowsFrame(std::uint16_t flags, std::uint16_t w, std::uint16_t h, const Bytes& row) {
    ByteWriter out;
    out.u16le(flags).u16le(w).u16le(h).u16le(0).u16le(0);
    for (std::uint16_t r = 0; r < h; ++r) out.u16le(static_cast<std::uint16_t>(2 * h - 2 * r));
    out.bytes(row);
    return out.take();
}

TEST(CAMImageTest, RowsMayShareTheirBytes) {
    // Ten rows of four pixels from one run-length span: skip 1, a run of two 7s, then a skip to the row's end.
    const CAMFrame f = CAMImage::decodeFrame(sharedRowsFrame(1, 4, 10, {1, 5, 7, 9}), 0);
    ASSERT_EQ(f.pixels.size(), 40u);
    for (std::size_t y = 0; y < 10; ++y) {
        EXPECT_EQ(Bytes(f.pixels.begin() + 4 * y, f.pixels.begin() + 4 * y + 4), (Bytes{0, 7, 7, 0})) << y;
        EXPECT_EQ(Bytes(f.mask.begin() + 4 * y, f.mask.begin() + 4 * y + 4), (Bytes{0, 1, 1, 0})) << y;
    }

    // 1000 x 100 transparent pixels from seven shared bytes: more rows than the entry could give bytes of their own.
    const CAMFrame wide = CAMImage::decodeFrame(sharedRowsFrame(0, 1000, 100, {255, 0, 255, 0, 255, 0, 235}), 0);
    EXPECT_EQ(wide.mask, Bytes(100000, 0));

    // What shared rows may claim is bounded by the pixels the entry may decode to, not by its bytes.
    EXPECT_EQ(decodeError(sharedRowsFrame(0, 65535, 600, {255, 0, 255, 0})),
              "frames need more pixels than the image entry can hold");
}

TEST(CAMImageTest, FrameTableIsReadSlotBySlot) {
    ByteWriter w;
    w.zeros(4).u16le(3).u32le(20).u16le(0).u32le(40);
    EXPECT_EQ(errorOf([&] { CAMImage::frameOffsets(w.data()); }), "read of 4 bytes at 18 outside 16-byte buffer");
    EXPECT_THROW(CAMImage::frameOffsets(Bytes(5, 0)), FormatError);

    const Bytes image = CAMWriter::imageEntry({CAMWriter::encode(CAMWriter::solid(2, 2, 7, 1, 1)),
                                               CAMWriter::encode(CAMWriter::solid(3, 1, 9))});
    EXPECT_EQ(CAMImage::frameOffsets(image), (std::vector<std::int64_t>{18, 18 + 24}));
    const auto frames = CAMImage::frames(image);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], CAMWriter::solid(2, 2, 7, 1, 1));
    EXPECT_EQ(frames[1], CAMWriter::solid(3, 1, 9));
}

TEST(CAMImageTest, SharedFramesCannotClaimMoreThanTheEntryFills) {
    // One 255 × 100 frame of transparent rows (one byte each), listed in many table slots.
    std::vector<Bytes> rows(100, Bytes{255});
    const Bytes frame = frameBytes(0, 255, 100, 0, 0, rows);
    auto shared = [&](std::uint16_t slots) {
        ByteWriter w;
        w.zeros(4).u16le(slots);
        for (std::uint16_t i = 0; i < slots; ++i) w.u32le(6u + 6u * slots).u16le(0);
        w.bytes(frame);
        return w.take();
    };
    EXPECT_EQ(CAMImage::frames(shared(5)).size(), 5u);
    EXPECT_EQ(errorOf([&] { CAMImage::frames(shared(1400)); }),
              "frames need more pixels than the image entry can hold");
}

TEST(CAMImageTest, EncoderByteExamples) {
    const Bytes transparent(300, 0);
    for (bool rle : {false, true}) EXPECT_EQ(encodedRow(Bytes(300, 5), rle, 4, &transparent), (Bytes{255, 0, 45}));

    EXPECT_EQ(encodedRow({1, 2, 3, 3, 3, 3}, true, 4), (Bytes{0, 4, 1, 2, 0, 9, 3, 0}));
    EXPECT_EQ(encodedRow({1, 2, 2}, true, 1), (Bytes{0, 3, 1, 0, 5, 2, 0})); // minRun 1: only runs
    EXPECT_EQ(encodedRow(Bytes(300, 6), true, 4), (Bytes{0, 255, 6, 0, 255, 6, 0, 93, 6, 0}));

    Bytes varied(300);
    for (std::size_t i = 0; i < varied.size(); ++i) varied[i] = static_cast<std::uint8_t>(i % 2 + 1);
    EXPECT_EQ(encodedRow(varied, false, 4),
              concat({{0, 255}, Bytes(varied.begin(), varied.begin() + 255), {0, 45},
                      Bytes(varied.begin() + 255, varied.end()), {0}}));
    // Literals stop at 127 pixels and just before a run long enough to be worth one.
    EXPECT_EQ(encodedRow(Bytes(varied.begin(), varied.begin() + 130), true, 4),
              concat({{0, 254}, Bytes(varied.begin(), varied.begin() + 127), {0, 6},
                      Bytes(varied.begin() + 127, varied.begin() + 130), {0}}));

    // A gap of 256 columns and a pixel in the last column: the final skip is 0.
    Bytes mask(257, 0);
    mask[256] = 1;
    EXPECT_EQ(encodedRow(Bytes(257, 4), true, 4, &mask), (Bytes{255, 0, 1, 2, 4, 0}));

    const Bytes header = CAMImage::encodeFrame(2, 3, Bytes(6, 1), -1, -300, true, std::nullopt, 4);
    EXPECT_EQ(Bytes(header.begin(), header.begin() + 16),
              (Bytes{1, 0, 2, 0, 3, 0, 0xFF, 0xFF, 0xD4, 0xFE, 6, 0, 9, 0, 12, 0}));
    EXPECT_EQ(CAMImage::encodeFrame(0, 2, {}, 0, 0, false, std::nullopt, 4),
              (Bytes{0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 4, 0, 2, 0})); // width 0: offsets, no row bytes
}

TEST(CAMImageTest, EncoderRefusesRowsBeyondSixteenBitOffsets) {
    Bytes pixels(65535 * 2);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i);
    // Row 0: skip 0, 257 literals of 255 with a skip 0 between them, final skip 0: 66050 bytes.
    EXPECT_EQ(errorOf([&] { CAMImage::encodeFrame(65535, 2, pixels, 0, 0, false, std::nullopt, 4); }),
              "row offset 66052 does not fit a u16");
}

TEST(CAMImageTest, DecodeOfEncodeGivesTheFrameBack) {
    std::mt19937 rng(20240613);
    auto below = [&](std::uint32_t n) { return static_cast<std::int64_t>(rng() % n); };
    for (int round = 0; round < 400; ++round) {
        const std::int64_t w = round % 25 == 0 ? 250 + below(400) : below(40);
        const std::int64_t h = below(6);
        Bytes pixels(static_cast<std::size_t>(w * h)), mask(pixels.size());
        // Stretches of repeated and varied pixels, with opaque and transparent stretches laid over them.
        for (std::size_t i = 0; i < pixels.size();) {
            const std::size_t len = 1 + below(round % 3 == 0 ? 300 : 12);
            const bool repeat = below(2) == 0;
            const auto v = static_cast<std::uint8_t>(below(256));
            for (std::size_t k = 0; k < len && i + k < pixels.size(); ++k)
                pixels[i + k] = repeat ? v : static_cast<std::uint8_t>(below(256));
            i += len;
        }
        for (std::size_t i = 0; i < mask.size();) {
            const std::size_t len = 1 + below(round % 2 ? 300 : 10);
            const auto v = static_cast<std::uint8_t>(below(3)); // 0 transparent, else opaque (any non-zero)
            for (std::size_t k = 0; k < len && i + k < mask.size(); ++k) mask[i + k] = v ? v + 1 : 0;
            i += len;
        }
        const bool rle = below(4) != 0, masked = below(5) != 0;
        const std::int64_t minRun = below(7), hotX = below(600) - 300, hotY = below(600) - 300;
        const Bytes encoded = CAMImage::encodeFrame(w, h, pixels, hotX, hotY, rle,
                                                    masked ? std::optional<ByteView>(mask) : std::nullopt, minRun);
        const CAMFrame f = CAMImage::decodeFrame(encoded, 0);
        SCOPED_TRACE(testing::Message() << "round " << round << " " << w << "x" << h << " rle " << rle
                                        << " minRun " << minRun);
        ASSERT_EQ(f.width, w);
        ASSERT_EQ(f.height, h);
        EXPECT_EQ(f.hotX, hotX);
        EXPECT_EQ(f.hotY, hotY);
        Bytes wantPixels(pixels.size()), wantMask(pixels.size());
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const bool opaque = !masked || mask[i] != 0;
            wantMask[i] = opaque;
            wantPixels[i] = opaque ? pixels[i] : 0;
        }
        ASSERT_EQ(f.mask, wantMask);
        ASSERT_EQ(f.pixels, wantPixels);
    }
}

TEST(CAMFileTest, ReadsPaletteAndImages) {
    CAMWriter w;
    w.entrySize = 21;
    w.palette = {63, 0, 32};
    w.add({CAMWriter::solid(2, 1, 5)}, "ROOM").addEmpty().add({CAMWriter::solid(1, 1, 3), CAMWriter::solid(1, 2, 4)},
                                                                "DOOR");
    const CAMFile cam(w.build());
    EXPECT_EQ(cam.palette, (Bytes{255, 0, 129}));
    ASSERT_EQ(cam.images.size(), 2u); // the empty slot is not an image
    EXPECT_EQ(cam.images[0].name, "ROOM");
    EXPECT_EQ(cam.images[1].index, 3);
    const auto frames = cam.frames(cam.images[1]);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1], CAMWriter::solid(1, 2, 4));
}

TEST(CAMFileTest, RefusesArchivesWithoutAPalette) {
    auto error = [](Bytes data) { return errorOf([&] { CAMFile cam(std::move(data)); }); };
    EXPECT_EQ(error(FlexWriter().build()), "CAM without palette entry");
    EXPECT_EQ(error(Bytes(50, 0)), "read of 4 bytes at 84 outside 50-byte buffer");

    FlexWriter emptyPalette;
    emptyPalette.add({});
    const CAMFile cam(emptyPalette.build());
    EXPECT_TRUE(cam.palette.empty());
    EXPECT_TRUE(cam.images.empty());
    EXPECT_FALSE(cam.background("ANY"));
}

TEST(CAMFileTest, ChoosesTheBackground) {
    auto image = [](std::size_t size) { return Bytes(size, 0); };
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::size_t>> images;
        std::string name;
        std::int64_t want; // directory index
    };
    const std::vector<Case> cases = {
        {"named, any case", {{"big", 90}, {"Hall", 10}}, "HALL", 2},
        {"named, Latin-1 letters fold", {{"big", 90}, {"\xe9t\xe9", 10}}, "\xc9T\xc9", 2},
        {"only image", {{"x", 5}}, "HALL", 1},
        {"largest", {{"a", 5}, {"b", 9}, {"c", 7}}, "HALL", 2},
        {"first of equal size", {{"a", 9}, {"b", 9}}, "HALL", 1},
    };
    for (const Case& c : cases) {
        CAMWriter w;
        w.entrySize = 21;
        for (const auto& [name, size] : c.images) w.addRaw(image(size), name);
        const auto bg = CAMFile(w.build()).background(c.name);
        ASSERT_TRUE(bg) << c.what;
        EXPECT_EQ(bg->index, c.want) << c.what;
    }
}
