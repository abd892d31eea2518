/*
 * Tests the FLC decoder with files made in memory by FlicWriter and ByteWriter. The helpers build
 * pictures, palettes and a sample clip with the frames it must give, or a file with a single
 * sub-chunk that may be broken on purpose. Faults in the header and the top-level chunks show when
 * a FlicDecoder is constructed, faults inside a frame when nextFrame is called. Where ffmpeg is
 * installed, its output for the same clips is compared as well.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/data/FlicDecoder.hpp"
#include "demo/ByteWriter.hpp"
#include "tests/support/ErrorText.hpp"
#include "demo/FlicWriter.hpp"
#include "demo/TempGameFolder.hpp"

using namespace tarnveil;
using tarnveil::fixtures::ByteWriter;
using tarnveil::fixtures::errorOf;
using tarnveil::fixtures::FlicWriter;
using tarnveil::fixtures::TempGameFolder;
using Chunk = FlicWriter::Chunk;

namespace {

// Flat bands, a gradient and a noisy block: runs, literals and repeats for every coder.
Bytes picture(int w, int h, unsigned seed) {
    Bytes p(static_cast<std::size_t>(w * h));
    // The noise comes from fixed arithmetic on unsigned values, which wraps by definition, so a
    // seed gives the same picture in every run.
    unsigned state = seed * 2654435761u + 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Steps for every pixel, used or not, so the noise does not depend on which of the
            // areas below a pixel falls in.
            state = state * 1103515245u + 12345u;
            // Later rules win over earlier ones: bands of seven lines first, then the gradient
            // column, then the noise at the lower right.
            std::uint8_t v = static_cast<std::uint8_t>((y / 7 + seed) * 16);
            if (x > w / 3 && x < w / 2) v = static_cast<std::uint8_t>(x + y + seed);
            if (y > h / 2 && x > (w * 2) / 3) v = static_cast<std::uint8_t>(state >> 24);
            p[static_cast<std::size_t>(y * w + x)] = v;
        }
    return p;
}

// A copy of `base` with a rectangle changed, so deltas have untouched lines and columns on every side.
Bytes moved(const Bytes& base, int w, int h, int x0, int y0, int rw, int rh, unsigned seed) {
    Bytes p = base;
    const Bytes patch = picture(rw, rh, seed);
    // The rectangle is clipped at the right and bottom edges. x0 and y0 must not be negative.
    for (int y = 0; y < rh && y0 + y < h; ++y)
        for (int x = 0; x < rw && x0 + x < w; ++x)
            p[static_cast<std::size_t>((y0 + y) * w + x0 + x)] = patch[static_cast<std::size_t>(y * rw + x)];
    return p;
}

Bytes palette(unsigned seed) {
    Bytes p(768);
    for (int i = 0; i < 768; ++i) p[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7 + seed * 13);
    return p;
}

// A color64 chunk carries six-bit levels, so the palette expected back has to be made of values
// such levels can widen to.
Bytes widened(Bytes p) {
    for (auto& v : p) v = fixtures::flicWidened(v);
    return p;
}

// A file together with the full picture and palette due after each of its frames, not just the
// changes.
struct Clip {
    Bytes file;
    std::vector<FlicFrame> expected;
};

// Every sub-chunk kind the decoder takes, frame after frame, with the pictures they must give.
Clip sampleClip(int w, int h, bool copyAndLastColumn = true) {
    // Each delta is written as the change from the picture before it, so the frames depend on
    // their order, and so do the palettes, which are patched step by step. With copyAndLastColumn
    // off, the copy frame is left out and the last delta stays clear of the last column.
    Clip clip;
    FlicWriter writer;
    writer.width = static_cast<std::uint16_t>(w);
    writer.height = static_cast<std::uint16_t>(h);
    const Bytes p1 = picture(w, h, 1);
    const Bytes p2 = moved(p1, w, h, w / 4, h / 5, w / 3, h / 4, 2);
    const Bytes p3 = moved(p2, w, h, w / 2 + 1, h / 3, w / 3, h / 2, 3);
    const Bytes p4 = moved(p3, w, h, 0, 0, copyAndLastColumn ? w : w - 1, 1, 4);
    const Bytes pal1 = palette(1);
    Bytes pal2 = pal1;
    const Bytes other = palette(5);
    // Entries 16 to 47, three bytes each, matching the packet {16, 32} of first entry and count
    // used below.
    for (int i = 3 * 16; i < 3 * 48; ++i) pal2[static_cast<std::size_t>(i)] = other[static_cast<std::size_t>(i)];
    const Bytes wide = widened(palette(9));
    Bytes pal3 = pal2;
    // Entries 0 to 9 and 200 to 255, the same two ranges as the color64 packets: byte 30 is 10 * 3
    // and byte 600 is 200 * 3.
    std::copy(wide.begin(), wide.begin() + 30, pal3.begin());
    std::copy(wide.begin() + 600, wide.end(), pal3.begin() + 600);
    const Bytes zero(static_cast<std::size_t>(w * h), 0);

    writer.frame({FlicWriter::color256(pal1), FlicWriter::byteRun(p1, w, h)});
    clip.expected.push_back({p1, pal1});
    writer.frame({FlicWriter::deltaSS2(p1, p2, w, h), FlicWriter::color256(pal2, {{16, 32}})});
    clip.expected.push_back({p2, pal2});
    writer.frame({FlicWriter::color64(wide, {{0, 10}, {200, 56}}), FlicWriter::deltaLC(p2, p3, w, h)});
    clip.expected.push_back({p3, pal3});
    // A frame without sub-chunks repeats the picture and palette before it.
    writer.frame({});
    clip.expected.push_back({p3, pal3});
    // Clears the pixels and leaves the palette as it is.
    writer.frame({FlicWriter::black()});
    clip.expected.push_back({zero, pal3});
    if (copyAndLastColumn) {
        // Brings p3 back after the black frame, so the delta from p3 to p4 has the right picture
        // under it.
        writer.frame({FlicWriter::copy(p3)});
        clip.expected.push_back({p3, pal3});
    }
    writer.frame({FlicWriter::deltaSS2(p3, p4, w, h)});
    clip.expected.push_back({p4, pal3});
    clip.file = writer.build();
    return clip;
}

// A 4x2 file with one frame holding one sub-chunk; its data begin at file offset 150.
Bytes oneChunk(std::uint16_t type, Bytes data, std::uint16_t w = 4, std::uint16_t h = 2) {
    FlicWriter writer;
    writer.width = w;
    writer.height = h;
    // The offset 150 is the file header of 128 bytes, the frame header of 16 and the sub-chunk
    // header of 6. Error texts below quote positions counted from there.
    writer.frame({Chunk{type, std::move(data)}});
    return writer.build();
}

std::string frameError(Bytes file) {
    // Constructed outside errorOf, so a file that already fails to open is not mistaken for one
    // with a bad frame.
    FlicDecoder decoder(std::move(file));
    const std::string error = errorOf([&] { decoder.nextFrame(); });
    // A frame that fails must not count as shown.
    EXPECT_EQ(decoder.index(), 0);
    return error;
}

// Gives a bare 128-byte header. The frame count is only declared, as no frame follows.
Bytes header(std::uint16_t magic, std::uint16_t frames, std::uint16_t w, std::uint16_t h, std::uint16_t depth) {
    FlicWriter writer;
    writer.magic = magic;
    writer.frameCount = frames;
    writer.width = w;
    writer.height = h;
    writer.depth = depth;
    return writer.build();
}

} // namespace

TEST(FlicDecoderTest, DecodesEveryChunkKindInOrder) {
    // The second size has an odd width and height, so codings that work on pixel pairs have one
    // column left over.
    for (auto [w, h] : {std::pair{320, 200}, std::pair{37, 23}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const Clip clip = sampleClip(w, h);
        FlicDecoder decoder(clip.file);
        EXPECT_EQ(decoder.width(), w);
        EXPECT_EQ(decoder.height(), h);
        EXPECT_EQ(decoder.speed(), 70);
        EXPECT_EQ(decoder.frameCount(), std::int64_t(clip.expected.size()));
        std::vector<FlicFrame> got;
        while (auto frame = decoder.nextFrame()) got.push_back(std::move(*frame));
        ASSERT_EQ(got.size(), clip.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].pixels, clip.expected[i].pixels) << "frame " << i;
            EXPECT_EQ(got[i].palette, clip.expected[i].palette) << "frame " << i;
        }
        // Asking again after the end keeps giving nothing and does not move the index.
        EXPECT_FALSE(decoder.nextFrame());
        EXPECT_FALSE(decoder.nextFrame());
        EXPECT_EQ(decoder.index(), std::int64_t(got.size()));
    }
}

TEST(FlicDecoderTest, OpeningErrors) {
    Bytes short127 = header(0xAF12, 0, 320, 200, 8);
    short127.pop_back();
    FlicWriter tinyChunk;
    tinyChunk.chunk(0xF1FA, {}); // a chunk of 6 bytes is fine for the walk, too small for a frame
    tinyChunk.frameCount = 1;
    ByteWriter five;
    // A length of 5 is less than the 6 bytes a chunk header takes. A walk that accepted it would
    // continue inside the header.
    five.bytes(header(0xAF12, 1, 4, 2, 8)).u32le(5).u16le(0xF1FA).zeros(10);
    // Drops the last byte, so the frame's declared length runs one byte past the end of the file.
    Bytes pastEnd = FlicWriter().frame({}).build();
    pastEnd.pop_back();
    FlicWriter unknown;
    unknown.frame({}).chunk(0xF1FB, {1, 2});
    // Two frames are declared so that the walk goes on past the first and meets the unknown chunk.
    // With one declared it would stop before it.
    unknown.frameCount = 2;
    FlicWriter missing;
    missing.frame({}).frameCount = 2;

    const struct {
        const char* what;
        Bytes file;
        const char* error;
    } cases[] = {
        {"127 bytes", short127, "FLC header is truncated"},
        {"FLI magic", header(0xAF11, 0, 320, 200, 8), "not an FLC file"},
        {"no height", header(0xAF12, 0, 320, 0, 8), "invalid FLC dimensions 320x0"},
        {"no width", header(0xAF12, 0, 0, 200, 8), "invalid FLC dimensions 0x200"},
        {"16-bit", header(0xAF12, 0, 320, 200, 16), "FLC is not 8-bit indexed"},
        {"huge picture in a small file", header(0xAF12, 0, 65535, 65535, 8), "invalid FLC dimensions 65535x65535"},
        {"chunk of 5 bytes", five.take(), "invalid FLC chunk at 128"},
        {"chunk past the end", pastEnd, "invalid FLC chunk at 128"},
        {"unknown top-level chunk", unknown.build(), "unexpected FLC top-level chunk 0xf1fb"},
        {"frame under 16 bytes", tinyChunk.build(), "truncated FLC frame at 128"},
        {"fewer frames than declared", missing.build(), "FLC declares 2 frames but contains 1"},
    };
    // Nothing but the constructor runs here, so each of these faults is found before a frame is
    // asked for.
    for (const auto& c : cases) EXPECT_EQ(errorOf([&] { FlicDecoder d(c.file); }), c.error) << c.what;
}

TEST(FlicDecoderTest, TopLevelWalk) {
    FlicWriter writer;
    writer.width = 4;
    writer.height = 2;
    // Chunks of these two types before the first frame are skipped. They take 6 + 3 and 6 bytes,
    // so the frame starts at 128 + 15 = 143.
    writer.chunk(0xF100, {9, 9, 9}).chunk(0x0012, {}).frame({FlicWriter::copy(Bytes{1, 2, 3, 4, 5, 6, 7, 8})});
    writer.frame({FlicWriter::black()}).chunk(0x4242, {}); // never looked at: one frame is declared
    writer.frameCount = 1;
    FlicDecoder decoder(writer.build());
    ASSERT_EQ(decoder.frames().size(), 1u);
    EXPECT_EQ(decoder.frames()[0].first, 128 + 9 + 6);
    EXPECT_EQ(decoder.nextFrame()->pixels, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_FALSE(decoder.nextFrame());

    // A file that declares no frames still opens and has a blank picture of 320 * 200 = 64000
    // pixels.
    FlicDecoder empty(header(0xAF12, 0, 320, 200, 8));
    EXPECT_TRUE(empty.frames().empty());
    EXPECT_FALSE(empty.nextFrame());
    EXPECT_EQ(empty.pixels().size(), 64000u);

    // A big picture is fine when the file can describe it.
    FlicWriter big;
    big.width = 2048;
    big.height = 1024;
    // A flat picture packs into short runs, so the file is much smaller than the two million
    // pixels it describes and must still be accepted.
    big.frame({FlicWriter::byteRun(Bytes(2048 * 1024, 5), 2048, 1024)});
    FlicDecoder large(big.build());
    EXPECT_EQ(large.nextFrame()->pixels, Bytes(2048 * 1024, 5));
}

TEST(FlicDecoderTest, FrameErrors) {
    ByteWriter frame16;
    // The frame ends right after its 16-byte header, yet announces one sub-chunk.
    frame16.bytes(header(0xAF12, 1, 4, 2, 8)).u32le(16).u16le(0xF1FA).u16le(1).zeros(8);
    FlicWriter tooSmall;
    tooSmall.width = 4;
    tooSmall.height = 2;
    // The sub-chunk claims 5 bytes, less than its own header.
    tooSmall.chunk(0xF1FA, ByteWriter().u16le(1).zeros(8).u32le(5).u16le(4).zeros(4).take());
    FlicWriter tooBig;
    tooBig.width = 4;
    tooBig.height = 2;
    // The sub-chunk claims 40 bytes where the frame has 10 left.
    tooBig.chunk(0xF1FA, ByteWriter().u16le(1).zeros(8).u32le(40).u16le(4).zeros(4).take());

    // Pictures are 4x2 and data start at 150. The palette packet reaching too far is skip 200 plus
    // 100 colours, 300 in all. The one cut short has 4 bytes of counts and 5 of levels, so it ends
    // at 159 inside its second colour. In SS2, 0xFFFD is -3, a skip of three lines where there are
    // two, and 0xFFFE skips both, which puts whatever follows below the picture.
    const struct {
        const char* what;
        Bytes file;
        const char* error;
    } cases[] = {
        {"no room for the sub-chunk header", frame16.take(), "truncated FLC frame chunk"},
        {"sub-chunk under 6 bytes", tooSmall.build(), "invalid FLC frame chunk"},
        {"sub-chunk past the frame", tooBig.build(), "invalid FLC frame chunk"},
        {"unknown sub-chunk", oneChunk(5, {}), "unsupported FLC chunk 0x5"},
        {"palette over 256", oneChunk(4, ByteWriter().u16le(1).u8(200).u8(100).take()),
         "FLC palette packet exceeds 256 colours"},
        {"palette cut short", oneChunk(4, ByteWriter().u16le(1).u8(0).u8(2).zeros(5).take()),
         "truncated FLC chunk at 159, ending at 159"},
        {"no word", oneChunk(7, {1}), "truncated FLC chunk at 150, ending at 151"},
        {"SS2 skip past the end", oneChunk(7, ByteWriter().u16le(1).u16le(0xFFFD).take()),
         "FLC SS2 line skip exceeds frame"},
        {"SS2 last pixel below the picture",
         oneChunk(7, ByteWriter().u16le(1).u16le(0xFFFE).u16le(0x8041).take()), "FLC SS2 last pixel exceeds frame"},
        {"SS2 line below the picture", oneChunk(7, ByteWriter().u16le(1).u16le(0xFFFE).u16le(0).take()),
         "FLC SS2 line exceeds frame"},
        {"SS2 literal past the edge", oneChunk(7, ByteWriter().u16le(1).u16le(1).u8(2).u8(2).zeros(4).take()),
         "truncated FLC SS2 literal"},
        {"SS2 literal past the chunk", oneChunk(7, ByteWriter().u16le(1).u16le(1).u8(0).u8(2).zeros(3).take()),
         "truncated FLC SS2 literal"},
        {"SS2 repeat past the edge", oneChunk(7, ByteWriter().u16le(1).u16le(1).u8(2).u8(0xFE).u16le(7).take()),
         "FLC SS2 repeat exceeds line"},
        {"LC lines past the end", oneChunk(12, ByteWriter().u16le(1).u16le(2).take()), "FLC LC lines exceed frame"},
        {"LC literal past the edge", oneChunk(12, ByteWriter().u16le(0).u16le(1).u8(1).u8(1).u8(4).zeros(4).take()),
         "truncated FLC LC literal"},
        {"LC literal past the chunk", oneChunk(12, ByteWriter().u16le(0).u16le(1).u8(1).u8(0).u8(3).zeros(2).take()),
         "truncated FLC LC literal"},
        {"LC run past the edge", oneChunk(12, ByteWriter().u16le(0).u16le(1).u8(1).u8(3).u8(0xFE).u8(9).take()),
         "FLC run exceeds line"},
        {"BRUN zero count", oneChunk(15, ByteWriter().u8(1).u8(0).take()), "zero-length FLC BRUN run"},
        {"BRUN run past the edge", oneChunk(15, ByteWriter().u8(1).u8(5).u8(1).take()), "FLC run exceeds line"},
        {"BRUN literal past the edge", oneChunk(15, ByteWriter().u8(1).u8(0xFB).zeros(5).take()),
         "truncated FLC BRUN literal"},
        {"BRUN literal past the chunk", oneChunk(15, ByteWriter().u8(1).u8(0xFC).zeros(3).take()),
         "truncated FLC BRUN literal"},
        {"BRUN one line of two", oneChunk(15, ByteWriter().u8(1).u8(4).u8(1).take()),
         "truncated FLC chunk at 153, ending at 153"},
    };
    // Counts with the high bit set are negative. In SS2 0xFE repeats a pair twice, four pixels
    // from column 2 of a line of 4. In LC it is a run of two from column 3. In BRUN the sign means
    // a literal instead, so 0xFB is five pixels on a line of 4, and 0xFC is four with three bytes
    // left to read.
    for (const auto& c : cases) EXPECT_EQ(frameError(c.file), c.error) << c.what;
}

TEST(FlicDecoderTest, PaletteChunks) {
    // Type 11 holds six-bit levels that are widened to eight: 63 gives 255 and 32 gives 130, which
    // is 32 * 4 + 32 / 16. The framebuffer rounds the same level down to 129, so the two are not
    // interchangeable.
    FlicDecoder six(oneChunk(11, ByteWriter().u16le(1).u8(0).u8(1).u8(63).u8(32).u8(0).take()));
    const Bytes pal = six.nextFrame()->palette;
    EXPECT_EQ((Bytes{pal[0], pal[1], pal[2]}), (Bytes{255, 130, 0}));
    EXPECT_EQ(std::count(pal.begin() + 3, pal.end(), 0), 765);

    ByteWriter all;
    // A colour count of 0 stands for all 256, as the count is a single byte.
    all.u16le(1).u8(0).u8(0);
    for (int i = 0; i < 768; ++i) all.u8(static_cast<std::uint8_t>(i));
    FlicDecoder full(oneChunk(4, all.take()));
    const Bytes got = full.nextFrame()->palette;
    for (int i = 0; i < 768; ++i) ASSERT_EQ(got[static_cast<std::size_t>(i)], i & 0xFF);

    // Two packets: skips add up from where the last packet ended. Levels above 63 give full level.
    FlicDecoder skips(oneChunk(11, ByteWriter().u16le(2).u8(2).u8(1).u8(1).u8(64).u8(255).u8(3).u8(1).u8(16).u8(16).u8(16).take()));
    // The first packet skips 2 and sets colour 2, at bytes 6 to 8. The next skips 3 from colour 3
    // and so sets colour 6, at bytes 18 to 20. Adding the skips alone would give 5.
    const Bytes p = skips.nextFrame()->palette;
    EXPECT_EQ((Bytes(p.begin() + 6, p.begin() + 9)), (Bytes{4, 255, 255}));
    EXPECT_EQ((Bytes(p.begin() + 18, p.begin() + 21)), (Bytes{65, 65, 65}));
}

TEST(FlicDecoderTest, DeltaOpcodesAndPartialCopies) {
    // 4x4: skip two lines (not counted), set the last pixel of line 2, then one literal pair on it.
    ByteWriter ss2;
    ss2.u16le(1).u16le(0xFFFE).u16le(0x8041).u16le(1).u8(0).u8(1).u8(7).u8(8);
    FlicDecoder d(oneChunk(7, ss2.take(), 4, 4));
    EXPECT_EQ(d.nextFrame()->pixels, (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 7, 8, 0, 0x41, 0, 0, 0, 0}));

    FlicWriter w;
    w.width = 4;
    w.height = 2;
    w.frame({FlicWriter::copy(Bytes(8, 9))}).frame({FlicWriter::copy(Bytes{1, 2, 3})});
    FlicDecoder c(w.build());
    const FlicFrame first = *c.nextFrame();
    // The second copy has 3 bytes for 8 pixels. The rest becomes 0 and does not keep the 9 of the
    // frame before.
    EXPECT_EQ(c.nextFrame()->pixels, (Bytes{1, 2, 3, 0, 0, 0, 0, 0}));
    EXPECT_EQ(first.pixels, Bytes(8, 9)); // frames handed out are copies
}

TEST(FlicDecoderTest, FailedFrameKeepsWhatItWrote) {
    // Line 0 decodes, line 1 runs past the edge.
    FlicDecoder d(oneChunk(15, ByteWriter().u8(1).u8(4).u8(6).u8(1).u8(5).u8(1).take()));
    EXPECT_EQ(errorOf([&] { d.nextFrame(); }), "FLC run exceeds line");
    EXPECT_EQ(d.index(), 0);
    EXPECT_EQ(d.pixels(), (Bytes{6, 6, 6, 6, 0, 0, 0, 0}));
    // The index did not move, so the next call tries the same frame again and fails in the same
    // way.
    EXPECT_EQ(errorOf([&] { d.nextFrame(); }), "FLC run exceeds line");
}

namespace {

// Asks the shell whether the program can be found and discards the output. An exit status of 0
// means yes.
bool haveFfmpeg() { return std::system("command -v ffmpeg >/dev/null 2>&1") == 0; }

// ffmpeg's frames as (pixels, RGB palette): rawvideo pal8 is each picture followed by 256 BGRA entries.
std::vector<FlicFrame> ffmpegFrames(const std::filesystem::path& file, int w, int h) {
    const std::filesystem::path out = file.string() + ".raw";
    // Passthrough keeps one output picture per frame, where ffmpeg might otherwise drop or double
    // some by their timing. -nostdin keeps it from reading the test's input, and -y replaces a
    // file left at that path.
    const std::string cmd = "ffmpeg -v error -nostdin -y -i '" + file.string() +
                            "' -f rawvideo -pix_fmt pal8 -fps_mode passthrough '" + out.string() + "'";
    // A failed run gives an empty list, which the caller's check on the number of frames turns
    // into a test failure.
    if (std::system(cmd.c_str()) != 0) return {};
    std::ifstream in(out, std::ios::binary);
    const Bytes raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each step is the picture plus 256 * 4 = 1024 bytes of palette.
    const std::size_t area = static_cast<std::size_t>(w * h), step = area + 1024;
    std::vector<FlicFrame> frames;
    // An incomplete piece at the end is ignored.
    for (std::size_t at = 0; at + step <= raw.size(); at += step) {
        FlicFrame f{Bytes(raw.begin() + at, raw.begin() + at + area), Bytes(768)};
        // 2 - c turns the stored order blue, green, red into red, green, blue. The fourth byte is
        // skipped.
        for (std::size_t i = 0; i < 256; ++i)
            for (std::size_t c = 0; c < 3; ++c) f.palette[3 * i + c] = raw[at + area + 4 * i + 2 - c];
        frames.push_back(std::move(f));
    }
    return frames;
}

} // namespace

TEST(FlicDecoderTest, AgreesWithFfmpeg) {
    if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed: FLIC cross-check skipped";
    TempGameFolder tmp(false);
    // ffmpeg takes rows of uncompressed frames as padded to 4 bytes and puts the SS2 last-pixel opcode at the end
    // of its padded row, so the odd-sized clip leaves both out.
    for (auto [w, h] : {std::pair{320, 200}, std::pair{64, 48}, std::pair{37, 23}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        // True for width 37 alone among the three, since 320 and 64 divide by 4.
        const bool padded = w % 4 != 0;
        const Clip clip = sampleClip(w, h, !padded);
        // The width in the name keeps the clips apart in the shared folder.
        const auto path = tmp.write("clip" + std::to_string(w) + ".flc", clip.file);
        FlicDecoder decoder(clip.file);
        std::vector<FlicFrame> ours;
        while (auto f = decoder.nextFrame()) ours.push_back(std::move(*f));
        const std::vector<FlicFrame> theirs = ffmpegFrames(path, w, h);
        // Has to stop the test on a mismatch, because the loop indexes both lists by the length of
        // one.
        ASSERT_EQ(theirs.size(), ours.size());
        for (std::size_t i = 0; i < ours.size(); ++i) {
            // The two decoders are compared with each other here, and clip.expected is not
            // consulted.
            EXPECT_EQ(ours[i].pixels, theirs[i].pixels) << "frame " << i;
            EXPECT_EQ(ours[i].palette, theirs[i].palette) << "frame " << i;
        }
    }
}
