/*
 * Encodes glyph bitmaps into run-length rows and packs them behind a table of offsets and sizes.
 * It also draws two complete typefaces from letter art held as text. typeface() parses the art,
 * builds accented letters from plain ones, measures the whole set for the header, and passes 256
 * bitmaps in code order to add(). That encodes each with glyph() and appends it to `glyphs`, so a
 * glyph's number is simply its place in that list. Nothing is laid out as a file until build() is
 * called.
 */
#include "demo/FNTWriter.hpp"

#include <algorithm>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

#include "demo/ByteWriter.hpp"

namespace tarnveil::fixtures {

// The pixels are encoded at once, so a later change to the caller's buffer has no effect. `pixels`
// must hold at least width × height bytes, since glyph() reads that many without checking.
FNTWriter& FNTWriter::add(std::uint16_t width, std::uint16_t height, std::int16_t xOrigin, std::uint16_t baseline,
                          const Bytes& pixels) {
    glyphs.push_back(glyph(width, height, xOrigin, baseline, pixels));
    return *this;
}

// These bytes skip the encoder, but build() still counts them and gives them a table entry like
// any other glyph.
FNTWriter& FNTWriter::addRaw(Bytes bytes) {
    glyphs.push_back(std::move(bytes));
    return *this;
}

// The baseline is set to the height, which puts it at the bottom edge of the block.
FNTWriter& FNTWriter::addSolid(std::size_t count, std::uint16_t width, std::uint16_t height, std::uint8_t colour) {
    const Bytes pixels(std::size_t(width) * height, colour);
    for (std::size_t i = 0; i < count; ++i) add(width, height, 0, height, pixels);
    return *this;
}

// The result is a 10-byte header, two zero bytes per row where row offsets would stand, then the
// rows from top to bottom. A row is a series of runs, each a skip count, a pixel count and that
// many pixels; a transparent tail is a lone skip byte. For example, the row 0 0 5 5 0 0 becomes 2,
// 2, 5, 5, 2. Rows have no end mark, so a reader has to add up columns until it reaches the width.
Bytes FNTWriter::glyph(std::uint16_t width, std::uint16_t height, std::int16_t xOrigin, std::uint16_t baseline,
                       const Bytes& pixels) {
    ByteWriter w;
    w.u16le(0).u16le(width).u16le(height).i16le(xOrigin).u16le(baseline).zeros(2 * std::size_t(height));
    for (std::size_t y = 0; y < height && width > 0; ++y) {
        const std::uint8_t* row = pixels.data() + y * width;
        std::size_t x = 0;
        while (x < width) {
            // `x` is the first column not yet written and `s` runs ahead to the next opaque pixel,
            // or to the row's end if there is none.
            std::size_t s = x;
            while (s < width && row[s] == 0) ++s;
            // A skip moves at most 255 columns and every run holds a pixel: long gaps get an explicit 0 pixel.
            while (s - x > 255) {
                // This run covers 256 columns: 255 skipped and one written as 0. An empty row 300
                // wide becomes 255, 1, 0 and then a final skip of 44.
                w.u8(255).u8(1).u8(0);
                x += 256;
            }
            // A gap of exactly 256 columns up to the edge is already complete here. Going on would
            // add a skip byte of 0 after the row's last column, and a reader would take it for the
            // start of the next row.
            if (x == width) break;
            if (s == width) {
                w.u8(static_cast<std::uint8_t>(s - x));
                break;
            }
            // The pixel count is one byte too, so a longer stretch of ink is split. 300 opaque
            // pixels become a run of 255 and then a run of 45 with a skip of 0.
            std::size_t e = s;
            while (e < width && row[e] != 0 && e - s < 255) ++e;
            w.u8(static_cast<std::uint8_t>(s - x)).u8(static_cast<std::uint8_t>(e - s));
            w.bytes(ByteView(row + s, e - s));
            x = e;
        }
    }
    return w.take();
}

// Table entries and glyph bytes are written in the same order, because the offsets are running
// sums of the sizes before them. Sizes are stored in 16 bits, so a glyph must stay below 65536
// bytes, and the glyph count has the same limit.
Bytes FNTWriter::build() const {
    ByteWriter w;
    w.u16le(headerA).u16le(headerB).u16le(static_cast<std::uint16_t>(glyphs.size()));
    // Offsets count from the start of the file, past the 6-byte header and 6 bytes per table
    // entry. With two glyphs the first starts at 18, and if it is 10 bytes long the second starts
    // at 28.
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 6 * glyphs.size());
    for (const Bytes& g : glyphs) {
        w.u32le(offset).u16le(static_cast<std::uint16_t>(g.size()));
        offset += static_cast<std::uint32_t>(g.size());
    }
    for (const Bytes& g : glyphs) w.bytes(g);
    return w.take();
}

namespace {

// One letter as drawn: `rows` are '#' for ink and '.' for none, '|' between rows; `top` is the first row's
// place counted down from the capitals' top row.
struct LetterArt {
    // Codes below 256 are also the letter's place in the font; a higher one can serve only as a
    // base for accented letters.
    char32_t code;
    // A full stop in the large face has top 6 and one row, so it ends at row 7, right on the
    // baseline.
    int top;
    // Blank columns count towards the width, which is how the space gets its size from dots alone.
    // Every row of a letter must be equally long, or splitRows() throws.
    const char* rows;
};

// Capitals 7 rows, small letters 5 (from row 2), descenders 2 rows below the baseline.
constexpr LetterArt kLarge[] = {
    {U' ', 6, "..."},
    {U'!', 0, "#|#|#|#|#|.|#"},
    {U'"', 0, "#.#|#.#"},
    {U'#', 0, ".#.#.|.#.#.|#####|.#.#.|#####|.#.#.|.#.#."},
    {U'$', 0, "..#..|.####|#.#..|.###.|..#.#|####.|..#.."},
    {U'%', 0, "##...|##..#|...#.|..#..|.#...|#..##|...##"},
    {U'&', 0, ".##..|#..#.|#.#..|.#...|#.#.#|#..#.|.##.#"},
    {U'\'', 0, "#|#"},
    {U'(', 0, ".#|#.|#.|#.|#.|#.|.#"},
    {U')', 0, "#.|.#|.#|.#|.#|.#|#."},
    {U'*', 1, "..#..|#.#.#|.###.|#.#.#|..#.."},
    {U'+', 1, "..#..|..#..|#####|..#..|..#.."},
    {U',', 5, ".#|.#|#."},
    {U'-', 3, "####"},
    {U'.', 6, "#"},
    {U'/', 0, "....#|...#.|...#.|..#..|.#...|.#...|#...."},
    {U'0', 0, ".###.|#...#|#..##|#.#.#|##..#|#...#|.###."},
    {U'1', 0, ".#.|##.|.#.|.#.|.#.|.#.|###"},
    {U'2', 0, ".###.|#...#|....#|...#.|..#..|.#...|#####"},
    {U'3', 0, ".###.|#...#|....#|..##.|....#|#...#|.###."},
    {U'4', 0, "...#.|..##.|.#.#.|#..#.|#####|...#.|...#."},
    {U'5', 0, "#####|#....|####.|....#|....#|#...#|.###."},
    {U'6', 0, "..##.|.#...|#....|####.|#...#|#...#|.###."},
    {U'7', 0, "#####|....#|...#.|..#..|.#...|.#...|.#..."},
    {U'8', 0, ".###.|#...#|#...#|.###.|#...#|#...#|.###."},
    {U'9', 0, ".###.|#...#|#...#|.####|....#|...#.|.##.."},
    {U':', 3, "#|.|.|#"},
    {U';', 3, ".#|..|..|.#|#."},
    {U'<', 0, "...#|..#.|.#..|#...|.#..|..#.|...#"},
    {U'=', 2, "####|....|####"},
    {U'>', 0, "#...|.#..|..#.|...#|..#.|.#..|#..."},
    {U'?', 0, ".###.|#...#|....#|...#.|..#..|.....|..#.."},
    {U'@', 0, ".###.|#...#|#.###|#.#.#|#.###|#....|.###."},
    {U'A', 0, ".###.|#...#|#...#|#####|#...#|#...#|#...#"},
    {U'B', 0, "####.|#...#|#...#|####.|#...#|#...#|####."},
    {U'C', 0, ".###.|#...#|#....|#....|#....|#...#|.###."},
    {U'D', 0, "###..|#..#.|#...#|#...#|#...#|#..#.|###.."},
    {U'E', 0, "#####|#....|#....|####.|#....|#....|#####"},
    {U'F', 0, "#####|#....|#....|####.|#....|#....|#...."},
    {U'G', 0, ".###.|#...#|#....|#.###|#...#|#...#|.####"},
    {U'H', 0, "#...#|#...#|#...#|#####|#...#|#...#|#...#"},
    {U'I', 0, "###|.#.|.#.|.#.|.#.|.#.|###"},
    {U'J', 0, "..###|...#.|...#.|...#.|...#.|#..#.|.##.."},
    {U'K', 0, "#...#|#..#.|#.#..|##...|#.#..|#..#.|#...#"},
    {U'L', 0, "#....|#....|#....|#....|#....|#....|#####"},
    {U'M', 0, "#...#|##.##|#.#.#|#.#.#|#...#|#...#|#...#"},
    {U'N', 0, "#...#|#...#|##..#|#.#.#|#..##|#...#|#...#"},
    {U'O', 0, ".###.|#...#|#...#|#...#|#...#|#...#|.###."},
    {U'P', 0, "####.|#...#|#...#|####.|#....|#....|#...."},
    {U'Q', 0, ".###.|#...#|#...#|#...#|#.#.#|#..#.|.##.#"},
    {U'R', 0, "####.|#...#|#...#|####.|#.#..|#..#.|#...#"},
    {U'S', 0, ".####|#....|#....|.###.|....#|....#|####."},
    {U'T', 0, "#####|..#..|..#..|..#..|..#..|..#..|..#.."},
    {U'U', 0, "#...#|#...#|#...#|#...#|#...#|#...#|.###."},
    {U'V', 0, "#...#|#...#|#...#|#...#|#...#|.#.#.|..#.."},
    {U'W', 0, "#...#|#...#|#...#|#.#.#|#.#.#|#.#.#|.#.#."},
    {U'X', 0, "#...#|#...#|.#.#.|..#..|.#.#.|#...#|#...#"},
    {U'Y', 0, "#...#|#...#|.#.#.|..#..|..#..|..#..|..#.."},
    {U'Z', 0, "#####|....#|...#.|..#..|.#...|#....|#####"},
    {U'[', 0, "##|#.|#.|#.|#.|#.|##"},
    {U'\\', 0, "#....|.#...|.#...|..#..|...#.|...#.|....#"},
    {U']', 0, "##|.#|.#|.#|.#|.#|##"},
    {U'^', 0, "..#..|.#.#.|#...#"},
    {U'_', 7, "#####"},
    {U'`', 0, "#.|.#"},
    {U'a', 2, ".###.|....#|.####|#...#|.####"},
    {U'b', 0, "#....|#....|####.|#...#|#...#|#...#|####."},
    {U'c', 2, ".###|#...|#...|#...|.###"},
    {U'd', 0, "....#|....#|.####|#...#|#...#|#...#|.####"},
    {U'e', 2, ".###.|#...#|#####|#....|.###."},
    {U'f', 0, "..##|.#..|.#..|####|.#..|.#..|.#.."},
    {U'g', 2, ".####|#...#|#...#|#...#|.####|....#|.###."},
    {U'h', 0, "#....|#....|#.##.|##..#|#...#|#...#|#...#"},
    {U'i', 0, "#|.|#|#|#|#|#"},
    {U'j', 0, "..#|...|..#|..#|..#|..#|..#|#.#|.#."},
    {U'k', 0, "#...|#...|#..#|#.#.|##..|#.#.|#..#"},
    {U'l', 0, "#.|#.|#.|#.|#.|#.|.#"},
    {U'm', 2, "##.#.|#.#.#|#.#.#|#.#.#|#.#.#"},
    {U'n', 2, "#.##.|##..#|#...#|#...#|#...#"},
    {U'o', 2, ".###.|#...#|#...#|#...#|.###."},
    {U'p', 2, "####.|#...#|#...#|#...#|####.|#....|#...."},
    {U'q', 2, ".####|#...#|#...#|#...#|.####|....#|....#"},
    {U'r', 2, "#.##|##..|#...|#...|#..."},
    {U's', 2, ".###|#...|.##.|...#|###."},
    {U't', 1, ".#.|###|.#.|.#.|.#.|..#"},
    {U'u', 2, "#...#|#...#|#...#|#..##|.##.#"},
    {U'v', 2, "#...#|#...#|#...#|.#.#.|..#.."},
    {U'w', 2, "#...#|#...#|#.#.#|#.#.#|.#.#."},
    {U'x', 2, "#...#|.#.#.|..#..|.#.#.|#...#"},
    {U'y', 2, "#...#|#...#|#...#|#...#|.####|....#|.###."},
    {U'z', 2, "#####|...#.|..#..|.#...|#####"},
    {U'{', 0, "..#|.#.|.#.|#..|.#.|.#.|..#"},
    {U'|', 0, "#|#|#|#|#|#|#|#|#"},
    {U'}', 0, "#..|.#.|.#.|..#|.#.|.#.|#.."},
    {U'~', 2, ".#...|#.#.#|...#."},
    {U'\u00a0', 6, "..."},
    {U'\u00a1', 2, "#|.|#|#|#|#|#"},
    {U'\u00ab', 2, "..#.#|.#.#.|#.#..|.#.#.|..#.#"},
    {U'\u00b0', 0, ".#.|#.#|.#."},
    {U'\u00b7', 3, "#"},
    {U'\u00bb', 2, "#.#..|.#.#.|..#.#|.#.#.|#.#.."},
    {U'\u00bf', 0, "..#..|.....|..#..|.#...|#....|#...#|.###."},
    {U'\u00c6', 0, ".####|#.#..|#.#..|#####|#.#..|#.#..|#.###"},
    {U'\u00d0', 0, ".###..|.#..#.|.#...#|####.#|.#...#|.#..#.|.###.."},
    {U'\u00d7', 1, "#...#|.#.#.|..#..|.#.#.|#...#"},
    {U'\u00d8', 0, ".###.|#..##|#.#.#|#.#.#|#.#.#|##..#|.###."},
    {U'\u00de', 0, "#....|####.|#...#|#...#|####.|#....|#...."},
    {U'\u00df', 0, ".##..|#..#.|#..#.|#.##.|#...#|#...#|#.##."},
    {U'\u00e6', 2, ".##.##.|...#..#|.######|#..#...|.##.###"},
    {U'\u00f0', 0, ".##..|...#.|.####|#...#|#...#|#...#|.###."},
    {U'\u00f7', 1, "..#..|.....|#####|.....|..#.."},
    {U'\u00f8', 2, ".###.|#..##|#.#.#|##..#|.###."},
    {U'\u00fe', 0, "#....|#....|####.|#...#|#...#|#...#|####.|#....|#...."},
    {U'\u0131', 2, "#|#|#|#|#"}, // the dotless i the accented i's are built on
};

// Capitals 5 rows, small letters 4 (from row 1), descenders 2 rows below the baseline.
constexpr LetterArt kSmall[] = {
    {U' ', 4, ".."},
    {U'!', 0, "#|#|#|.|#"},
    {U'"', 0, "#.#|#.#"},
    {U'#', 0, ".#.#.|#####|.#.#.|#####|.#.#."},
    {U'$', 0, ".###|#.#.|.###|..##|###."},
    {U'%', 0, "#.#|..#|.#.|#..|#.#"},
    {U'&', 0, ".#..|#.#.|.#..|#.#.|.#.#"},
    {U'\'', 0, "#|#"},
    {U'(', 0, ".#|#.|#.|#.|.#"},
    {U')', 0, "#.|.#|.#|.#|#."},
    {U'*', 1, "#.#|.#.|#.#"},
    {U'+', 1, ".#.|###|.#."},
    {U',', 4, ".#|#."},
    {U'-', 2, "###"},
    {U'.', 4, "#"},
    {U'/', 0, "..#|..#|.#.|#..|#.."},
    {U'0', 0, ".#.|#.#|#.#|#.#|.#."},
    {U'1', 0, ".#|##|.#|.#|.#"},
    {U'2', 0, "##.|..#|.#.|#..|###"},
    {U'3', 0, "##.|..#|.#.|..#|##."},
    {U'4', 0, "#.#|#.#|###|..#|..#"},
    {U'5', 0, "###|#..|##.|..#|##."},
    {U'6', 0, ".##|#..|##.|#.#|.#."},
    {U'7', 0, "###|..#|.#.|.#.|.#."},
    {U'8', 0, ".#.|#.#|.#.|#.#|.#."},
    {U'9', 0, ".#.|#.#|.##|..#|##."},
    {U':', 1, "#|.|.|#"},
    {U';', 1, ".#|..|..|.#|#."},
    {U'<', 0, "..#|.#.|#..|.#.|..#"},
    {U'=', 1, "###|...|###"},
    {U'>', 0, "#..|.#.|..#|.#.|#.."},
    {U'?', 0, "##.|..#|.#.|...|.#."},
    {U'@', 0, ".##.|#..#|#.##|#...|.###"},
    {U'A', 0, ".##.|#..#|####|#..#|#..#"},
    {U'B', 0, "###.|#..#|###.|#..#|###."},
    {U'C', 0, ".###|#...|#...|#...|.###"},
    {U'D', 0, "###.|#..#|#..#|#..#|###."},
    {U'E', 0, "####|#...|###.|#...|####"},
    {U'F', 0, "####|#...|###.|#...|#..."},
    {U'G', 0, ".###|#...|#.##|#..#|.###"},
    {U'H', 0, "#..#|#..#|####|#..#|#..#"},
    {U'I', 0, "###|.#.|.#.|.#.|###"},
    {U'J', 0, "..##|...#|...#|#..#|.##."},
    {U'K', 0, "#..#|#.#.|##..|#.#.|#..#"},
    {U'L', 0, "#...|#...|#...|#...|####"},
    {U'M', 0, "#...#|##.##|#.#.#|#...#|#...#"},
    {U'N', 0, "#..#|##.#|#.##|#..#|#..#"},
    {U'O', 0, ".##.|#..#|#..#|#..#|.##."},
    {U'P', 0, "###.|#..#|###.|#...|#..."},
    {U'Q', 0, ".##.|#..#|#..#|#.#.|.#.#"},
    {U'R', 0, "###.|#..#|###.|#.#.|#..#"},
    {U'S', 0, ".###|#...|.##.|...#|###."},
    {U'T', 0, "###|.#.|.#.|.#.|.#."},
    {U'U', 0, "#..#|#..#|#..#|#..#|.##."},
    {U'V', 0, "#...#|#...#|.#.#.|.#.#.|..#.."},
    {U'W', 0, "#...#|#...#|#.#.#|##.##|#...#"},
    {U'X', 0, "#..#|#..#|.##.|#..#|#..#"},
    {U'Y', 0, "#.#|#.#|.#.|.#.|.#."},
    {U'Z', 0, "####|...#|.##.|#...|####"},
    {U'[', 0, "##|#.|#.|#.|##"},
    {U'\\', 0, "#..|#..|.#.|..#|..#"},
    {U']', 0, "##|.#|.#|.#|##"},
    {U'^', 0, ".#.|#.#"},
    {U'_', 5, "###"},
    {U'`', 0, "#.|.#"},
    {U'a', 1, ".###|#..#|#..#|.###"},
    {U'b', 0, "#...|###.|#..#|#..#|###."},
    {U'c', 1, ".###|#...|#...|.###"},
    {U'd', 0, "...#|.###|#..#|#..#|.###"},
    {U'e', 1, ".##.|####|#...|.###"},
    {U'f', 0, ".##|#..|###|#..|#.."},
    {U'g', 1, ".###|#..#|#..#|.###|...#|.##."},
    {U'h', 0, "#...|###.|#..#|#..#|#..#"},
    {U'i', 0, "#|.|#|#|#"},
    {U'j', 0, ".#|..|.#|.#|.#|.#|#."},
    {U'k', 0, "#..|#.#|##.|#.#|#.#"},
    {U'l', 0, "#.|#.|#.|#.|.#"},
    {U'm', 1, "####.|#.#.#|#.#.#|#.#.#"},
    {U'n', 1, "###.|#..#|#..#|#..#"},
    {U'o', 1, ".##.|#..#|#..#|.##."},
    {U'p', 1, "###.|#..#|#..#|###.|#...|#..."},
    {U'q', 1, ".###|#..#|#..#|.###|...#|...#"},
    {U'r', 1, "#.##|##..|#...|#..."},
    {U's', 1, ".###|##..|..##|###."},
    {U't', 0, ".#.|###|.#.|.#.|..#"},
    {U'u', 1, "#..#|#..#|#..#|.###"},
    {U'v', 1, "#.#|#.#|#.#|.#."},
    {U'w', 1, "#...#|#.#.#|#.#.#|.#.#."},
    {U'x', 1, "#..#|.##.|.##.|#..#"},
    {U'y', 1, "#..#|#..#|#..#|.###|...#|.##."},
    {U'z', 1, "####|..#.|.#..|####"},
    {U'{', 0, ".##|.#.|#..|.#.|.##"},
    {U'|', 0, "#|#|#|#|#|#|#"},
    {U'}', 0, "##.|.#.|..#|.#.|##."},
    {U'~', 1, ".#.#|#.#."},
    {U'\u00a0', 4, ".."},
    {U'\u00a1', 0, "#|.|#|#|#"},
    {U'\u00ab', 1, ".#.#|#.#.|.#.#"},
    {U'\u00b0', 0, ".#.|#.#|.#."},
    {U'\u00b7', 2, "#"},
    {U'\u00bb', 1, "#.#.|.#.#|#.#."},
    {U'\u00bf', 0, ".#.|...|.#.|#..|.##"},
    {U'\u00c6', 0, ".####|#.#..|#####|#.#..|#.###"},
    {U'\u00d0', 0, ".###.|.#..#|###.#|.#..#|.###."},
    {U'\u00d7', 1, "#.#|.#.|#.#"},
    {U'\u00d8', 0, ".##.|#.##|##.#|#..#|.##."},
    {U'\u00de', 0, "#...|###.|#..#|###.|#..."},
    {U'\u00df', 0, ".##.|#..#|#.#.|#..#|#.#."},
    {U'\u00e6', 1, "##.#.|..###|#.#..|.#.##"},
    {U'\u00f0', 0, ".##.|...#|.###|#..#|.##."},
    {U'\u00f7', 1, ".#.|...|###|...|.#."},
    {U'\u00f8', 1, ".##.|#.##|##.#|.##."},
    {U'\u00fe', 0, "#...|###.|#..#|#..#|###.|#...|#..."},
    {U'\u0131', 1, "#|#|#|#"},
};

// Accents, two rows each, set centred on a letter: above it, or below its baseline for the cedilla.
enum Accent { grave, acute, circumflex, tilde, diaeresis, ring, cedilla };
// Indexed by Accent, so the order here must follow the enumerators. The diaeresis keeps a blank
// second row to hold its dots clear of the letter.
constexpr const char* kAccents[] = {"#..|.#.", "..#|.#.", ".#.|#.#", ".#.#|#.#.",
                                    "#.#|...", ".#.|#.#", ".#.|##."};

// `base` must be a letter drawn in both art tables: typeface() looks it up with at(), which throws
// if it is absent. Basing one accented letter on another would work only if that one came earlier
// in the list.
struct AccentedLetter {
    char32_t code;
    char32_t base;
    Accent accent;
};

// The accented i's need the dotless form because the dot of a plain i fills the space the accent
// takes. In the large face the dotless i starts at row 2, so a two-row accent lands on rows 0 and
// 1.
constexpr AccentedLetter kAccented[] = {
    {U'\u00c0', U'A', grave},      {U'\u00c1', U'A', acute},     {U'\u00c2', U'A', circumflex},
    {U'\u00c3', U'A', tilde},      {U'\u00c4', U'A', diaeresis}, {U'\u00c5', U'A', ring},
    {U'\u00c7', U'C', cedilla},    {U'\u00c8', U'E', grave},     {U'\u00c9', U'E', acute},
    {U'\u00ca', U'E', circumflex}, {U'\u00cb', U'E', diaeresis}, {U'\u00cc', U'I', grave},
    {U'\u00cd', U'I', acute},      {U'\u00ce', U'I', circumflex}, {U'\u00cf', U'I', diaeresis},
    {U'\u00d1', U'N', tilde},      {U'\u00d2', U'O', grave},     {U'\u00d3', U'O', acute},
    {U'\u00d4', U'O', circumflex}, {U'\u00d5', U'O', tilde},     {U'\u00d6', U'O', diaeresis},
    {U'\u00d9', U'U', grave},      {U'\u00da', U'U', acute},     {U'\u00db', U'U', circumflex},
    {U'\u00dc', U'U', diaeresis},  {U'\u00dd', U'Y', acute},     {U'\u00e0', U'a', grave},
    {U'\u00e1', U'a', acute},      {U'\u00e2', U'a', circumflex}, {U'\u00e3', U'a', tilde},
    {U'\u00e4', U'a', diaeresis},  {U'\u00e5', U'a', ring},      {U'\u00e7', U'c', cedilla},
    {U'\u00e8', U'e', grave},      {U'\u00e9', U'e', acute},     {U'\u00ea', U'e', circumflex},
    {U'\u00eb', U'e', diaeresis},  {U'\u00ec', U'\u0131', grave}, {U'\u00ed', U'\u0131', acute},
    {U'\u00ee', U'\u0131', circumflex}, {U'\u00ef', U'\u0131', diaeresis}, {U'\u00f1', U'n', tilde},
    {U'\u00f2', U'o', grave},      {U'\u00f3', U'o', acute},     {U'\u00f4', U'o', circumflex},
    {U'\u00f5', U'o', tilde},      {U'\u00f6', U'o', diaeresis}, {U'\u00f9', U'u', grave},
    {U'\u00fa', U'u', acute},      {U'\u00fb', U'u', circumflex}, {U'\u00fc', U'u', diaeresis},
    {U'\u00fd', U'y', acute},      {U'\u00ff', U'y', diaeresis},
};

// Code page 437 places of accented letters, with the Latin-1 letter drawn there; only those that fall on
// control codes of Latin-1, so no Latin-1 character loses its glyph.
constexpr std::pair<std::uint8_t, char32_t> kCodePage437[] = {
    {0x80, U'\u00c7'}, {0x81, U'\u00fc'}, {0x82, U'\u00e9'}, {0x83, U'\u00e2'}, {0x84, U'\u00e4'},
    {0x85, U'\u00e0'}, {0x86, U'\u00e5'}, {0x87, U'\u00e7'}, {0x88, U'\u00ea'}, {0x89, U'\u00eb'},
    {0x8a, U'\u00e8'}, {0x8b, U'\u00ef'}, {0x8c, U'\u00ee'}, {0x8d, U'\u00ec'}, {0x8e, U'\u00c4'},
    {0x8f, U'\u00c5'}, {0x90, U'\u00c9'}, {0x91, U'\u00e6'}, {0x92, U'\u00c6'}, {0x93, U'\u00f4'},
    {0x94, U'\u00f6'}, {0x95, U'\u00f2'}, {0x96, U'\u00fb'}, {0x97, U'\u00f9'}, {0x98, U'\u00ff'},
    {0x99, U'\u00d6'}, {0x9a, U'\u00dc'},
};

// A letter after its art has been split. `top` counts down from the capitals' top row as in
// LetterArt, and turns negative for accented capitals. The width is read from the first row alone,
// which holds because splitRows() and accented() produce rows of equal length.
struct Letter {
    int top = 0;
    std::vector<std::string> rows; // all of one width
    std::size_t width() const { return rows.empty() ? 0 : rows.front().size(); }
};

std::vector<std::string> splitRows(const char* art) {
    // Starting with one empty row gives the characters before the first '|' somewhere to go. Each
    // '|' then opens another, so "#.#|#.#" yields two rows of three.
    std::vector<std::string> rows(1);
    for (const char* c = art; *c; ++c) {
        if (*c == '|')
            rows.emplace_back();
        else
            rows.back() += *c;
    }
    // Uneven rows would shift every later pixel of the glyph once the rows are joined into one
    // bitmap, so a slip in the art stops here with the art in the message.
    for (const std::string& row : rows)
        if (row.size() != rows.front().size())
            throw std::logic_error(std::string("ragged letter art: ") + art);
    return rows;
}

// The letter with an accent centred on it, the accent's rows directly above its top row or below its
// baseline.
Letter accented(const Letter& base, const char* accentArt, bool below, int capHeight) {
    const std::vector<std::string> accent = splitRows(accentArt);
    // Either part may be the wider one: a three-column accent widens the one-column dotless i to
    // three columns.
    const std::size_t width = std::max(base.width(), accent.front().size());
    // Pads both sides to the common width, and an odd column left over goes to the right. A
    // three-column accent on a four-column letter gets none on the left and one on the right.
    const auto centred = [width](const std::string& row) {
        const std::size_t left = (width - row.size()) / 2;
        return std::string(left, '.') + row + std::string(width - left - row.size(), '.');
    };
    Letter out;
    if (below) {
        out.top = base.top;
        // The letter's rows come first and are then brought to exactly capHeight - top, with blank
        // rows added or deeper rows cut. A large 'c' has top 2 and five rows, so it already fits,
        // and its cedilla takes rows 7 and 8.
        for (const std::string& row : base.rows) out.rows.push_back(centred(row));
        // The cedilla hangs from the baseline, whatever the letter's own depth.
        out.rows.resize(static_cast<std::size_t>(capHeight - base.top), std::string(width, '.'));
        for (const std::string& row : accent) out.rows.push_back(centred(row));
    } else {
        // Moving the top up by the accent's height leaves the letter itself where it was. A
        // capital with top 0 gets -2, and its own first row is still row 0.
        out.top = base.top - static_cast<int>(accent.size());
        for (const std::string& row : accent) out.rows.push_back(centred(row));
        for (const std::string& row : base.rows) out.rows.push_back(centred(row));
    }
    return out;
}

} // namespace

// Every letter is parsed and measured before the first glyph is added, since the header needs the
// extent of the whole set. The tracking columns become part of each drawn glyph's width and so
// count in the widest as well.
FNTWriter FNTWriter::typeface(Typeface face, std::uint16_t tracking) {
    // The two tables are arrays of different lengths, so both branches are turned into spans to
    // give them one type.
    const std::span<const LetterArt> art = face == Typeface::large ? std::span<const LetterArt>(kLarge)
                                                                   : std::span<const LetterArt>(kSmall);
    // This is also the row just below the baseline, counted from the capitals' top, so it must
    // agree with the `top` values in the chosen table.
    const int capHeight = face == Typeface::large ? 7 : 5;
    std::map<char32_t, Letter> letters;
    for (const LetterArt& a : art) letters[a.code] = Letter{a.top, splitRows(a.rows)};
    // Runs after the plain letters are in the map, as each accented one is built from its finished
    // base. Only the cedilla goes below.
    for (const AccentedLetter& a : kAccented)
        letters[a.code] = accented(letters.at(a.base), kAccents[a.accent], a.accent == cedilla, capHeight);

    FNTWriter font;
    // Both limits are measured from the capitals' top row. In the large face accented capitals
    // reach up to -2 and descenders end at 9, so headerA becomes 11; in the small face the limits
    // are -2 and 7, giving 9.
    int highest = 0, lowest = 0;
    std::size_t widest = 0;
    for (const auto& [code, letter] : letters) {
        highest = std::min(highest, letter.top);
        lowest = std::max(lowest, letter.top + static_cast<int>(letter.rows.size()));
        widest = std::max(widest, letter.width() + tracking);
    }
    font.headerA = static_cast<std::uint16_t>(lowest - highest);
    font.headerB = static_cast<std::uint16_t>(widest);

    // Maps each glyph number to the letter drawn there. Two numbers may share a letter: é is found
    // at 0xe9 and again at 0x82. The dotless i has a code above 255 and gets no number of its own.
    std::map<std::uint8_t, char32_t> drawnAs;
    for (const auto& [code, letter] : letters)
        if (code < 256) drawnAs[static_cast<std::uint8_t>(code)] = code;
    for (const auto& [place, code] : kCodePage437) drawnAs[place] = code;
    // Goes through all the codes, not just the drawn ones, because a glyph is found by its
    // position. The counter is wider than a byte so that it can reach 256 and end the loop.
    for (std::size_t code = 0; code < 256; ++code) {
        const auto found = drawnAs.find(static_cast<std::uint8_t>(code));
        if (found == drawnAs.end()) {
            // An empty glyph still takes a place, so the codes after it keep their numbers. It is
            // stored as the bare 10-byte header.
            font.add(0, 0, 0, 0, {});
            continue;
        }
        const Letter& letter = letters.at(found->second);
        const std::size_t width = letter.width() + tracking;
        Bytes pixels;
        // Ink becomes colour 1 and everything else 0. The tracking columns are added to each row,
        // not once at the end, because the bitmap is row-major and `width` already includes them.
        for (const std::string& row : letter.rows) {
            for (const char c : row) pixels.push_back(c == '#' ? 1 : 0);
            pixels.resize(pixels.size() + tracking, 0);
        }
        // The baseline is given as the distance down from the glyph's own first row. In the large
        // face a 'g' with top 2 gets 5, so two of its seven rows hang below, while an accented
        // capital with top -2 gets 9.
        font.add(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(letter.rows.size()), 0,
                 static_cast<std::uint16_t>(capHeight - letter.top), pixels);
    }
    return font;
}

} // namespace tarnveil::fixtures
