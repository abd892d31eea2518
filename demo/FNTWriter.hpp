#pragma once

#include <cstdint>
#include <vector>

#include "core/data/Bytes.hpp"

namespace tarnveil::fixtures {

// Builds FNT files: a 6-byte header, the glyph table, then the glyphs back to back.
struct FNTWriter {
    std::uint16_t headerA = 8; // a font's height, a shape set's box width
    std::uint16_t headerB = 8; // a font's widest glyph, a shape set's box height
    std::vector<Bytes> glyphs; // each glyph's bytes as stored

    // `pixels` is width × height, row-major; 0 is transparent and becomes skipped columns.
    FNTWriter& add(std::uint16_t width, std::uint16_t height, std::int16_t xOrigin, std::uint16_t baseline,
                   const Bytes& pixels);
    // A glyph's bytes exactly as given, for files the reader must refuse.
    FNTWriter& addRaw(Bytes glyph);
    // `count` glyphs of the given width and height whose pixels are all `colour` (none when colour is 0).
    FNTWriter& addSolid(std::size_t count, std::uint16_t width, std::uint16_t height, std::uint8_t colour);

    // The header and row data of one glyph, with zero row offsets (readers skip them).
    static Bytes glyph(std::uint16_t width, std::uint16_t height, std::int16_t xOrigin, std::uint16_t baseline,
                       const Bytes& pixels);
    Bytes build() const;

    // The demo game's own lettering: 256 glyphs in colour 1 with printable ASCII and the Latin-1 letters and
    // signs at their codes; the accented letters are also at their code page 437 places, where the settings
    // overlay looks for them. Glyphs with no letter are empty. The header height is the lettering's whole
    // height, accents and descenders included. `tracking` blank columns end every glyph, for screens that set
    // glyphs side by side without a gap.
    enum class Typeface {
        large, // capitals 7 high, for captions, credits and the options dialog
        small, // capitals 5 high, for the settings overlay
    };
    static FNTWriter typeface(Typeface face, std::uint16_t tracking = 0);
};

} // namespace tarnveil::fixtures
