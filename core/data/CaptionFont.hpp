#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/data/Bytes.hpp"

namespace tarnveil {

// A bitmap font from an FNT file: one small run-length picture per character code.
struct CaptionFont {
    struct Glyph {
        std::int64_t width = 0;
        std::int64_t height = 0;
        std::int64_t xOrigin = 0;
        std::int64_t baseline = 0;
        std::vector<Bytes> rows; // height rows of width palette indices; 0 is transparent

        bool operator==(const Glyph&) const = default;
    };

    std::int64_t height = 0;
    std::int64_t maxWidth = 0;
    std::vector<Glyph> glyphs; // glyph i draws character code i

    // Throws FormatError naming the first thing wrong; nothing of a bad file is kept.
    explicit CaptionFont(ByteView data);

    // Absent for control codes (below 32) and codes the font has no glyph for.
    const Glyph* glyph(char32_t scalar) const;
    std::int64_t advance(char32_t scalar) const;
    std::int64_t textWidth(std::u32string_view text) const;
    // Game text: one ISO 8859-1 byte per character, so each byte is its own scalar.
    std::int64_t textWidth(std::string_view latin1) const;
};

} // namespace tarnveil
