// The overlay drawn in software over the converted game picture, in the caption font.
#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "core/data/CaptionFont.hpp"
#include "core/data/GameText.hpp"
#include "host/SettingsScreen.hpp"
#include "host/SettingsScreenHost.hpp"

namespace tarnveil {

namespace {

using Colour = SettingsScreen::Colour;

constexpr std::int64_t frameWidth = 320;
constexpr std::int64_t frameHeight = 200;
// Stands for a byte outside any valid UTF-8 sequence: above every Unicode scalar, so no font has its glyph.
constexpr char32_t strayByte = 0xFFFFFFFF;
constexpr char32_t ellipsis = 0x2026;

// The next character of UTF-8 text from `at`, which moves past it; a byte that starts none is a stray byte.
char32_t nextScalar(std::string_view text, std::size_t& at) {
    return GameText::nextUtf8(text, at).value_or(strayByte);
}

// The caption font keeps accented letters at their code page 437 places; a font without one gets the plain
// letter.
char32_t substituted(char32_t scalar, const CaptionFont& font) {
    struct Accent {
        char32_t letter;
        char32_t code;
        char32_t plain;
    };
    static constexpr Accent accents[] = {
        {U'\u00e9', 0x82, U'e'}, {U'\u00e4', 0x84, U'a'}, {U'\u00e7', 0x87, U'c'}, {U'\u00f6', 0x94, U'o'},
        {U'\u00fc', 0x81, U'u'}, {U'\u00c4', 0x8E, U'A'}, {U'\u00d6', 0x99, U'O'}, {U'\u00dc', 0x9A, U'U'},
        {U'\u00df', 0xE1, U's'}, {U'\u00e0', 0x85, U'a'}, {U'\u00e8', 0x8A, U'e'}, {U'\u00e2', 0x83, U'a'},
        {U'\u00ea', 0x88, U'e'}, {U'\u00f4', 0x93, U'o'},
    };
    if (scalar < 0xC0 || scalar > 0xFC) return scalar;
    for (const Accent& accent : accents)
        if (accent.letter == scalar) return font.glyph(accent.code) ? accent.code : accent.plain;
    return scalar;
}

// Calls `each` with every scalar the text draws as.
template <typename Each> void forEachDrawn(std::string_view text, const CaptionFont& font, Each&& each) {
    std::size_t at = 0;
    while (at < text.size()) {
        const char32_t scalar = nextScalar(text, at);
        if (scalar == ellipsis) {
            for (int i = 0; i < 3; ++i) each(U'.');
        } else {
            each(substituted(scalar, font));
        }
    }
}

std::int64_t characterWidth(char32_t scalar, const CaptionFont& font) {
    return scalar == ellipsis ? 3 * font.advance(U'.') : font.advance(substituted(scalar, font));
}

// The frame as 320 × 200 pixels of R, G, B, A; only R, G and B are ever written.
class Canvas {
  public:
    explicit Canvas(std::span<std::uint8_t> frame) : bytes_(frame) {}

    // A pixel at a time as one word: every colour byte shifted by 2 with the bits that crossed into its
    // neighbour masked off, and alpha kept.
    void darken() {
        constexpr bool little = std::endian::native == std::endian::little;
        constexpr std::uint32_t alpha = little ? 0xFF000000u : 0x000000FFu;
        constexpr std::uint32_t colours = little ? 0x003F3F3Fu : 0x3F3F3F00u;
        // Locals, so that the bytes written cannot alias the span's own size and the loop vectorises.
        std::uint8_t* const data = bytes_.data();
        const std::size_t pixels = bytes_.size() / 4;
        for (std::size_t i = 0; i < pixels; ++i) {
            std::uint32_t pixel;
            std::memcpy(&pixel, data + 4 * i, 4);
            pixel = (pixel & alpha) | ((pixel >> 2) & colours);
            std::memcpy(data + 4 * i, &pixel, 4);
        }
    }

    // Pixels x0 ≤ x < x1, y0 ≤ y < y1, clipped to the frame.
    void fill(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, Colour colour) {
        x0 = std::max<std::int64_t>(x0, 0), y0 = std::max<std::int64_t>(y0, 0);
        x1 = std::min(x1, frameWidth), y1 = std::min(y1, frameHeight);
        for (std::int64_t y = y0; y < y1; ++y)
            for (std::int64_t x = x0; x < x1; ++x) put(x, y, colour);
    }

    void glyph(const CaptionFont::Glyph& g, std::int64_t left, std::int64_t top, Colour colour) {
        // A glyph's stated size never lets it read past the rows it has, nor past a short row.
        const auto rows = std::min<std::int64_t>(g.height, static_cast<std::int64_t>(g.rows.size()));
        const std::int64_t r0 = std::max<std::int64_t>(0, -top), r1 = std::min(rows, frameHeight - top);
        std::uint8_t* const data = bytes_.data();
        for (std::int64_t r = r0; r < r1; ++r) {
            const Bytes& row = g.rows[static_cast<std::size_t>(r)];
            const std::uint8_t* const ink = row.data();
            const auto columns = std::min<std::int64_t>(g.width, static_cast<std::int64_t>(row.size()));
            const std::int64_t c0 = std::max<std::int64_t>(0, -left),
                               c1 = std::min(columns, frameWidth - left);
            // Offsets, not a row pointer: the glyph's left edge may lie before the frame.
            const std::int64_t line = ((top + r) * frameWidth + left) * 4;
            for (std::int64_t c = c0; c < c1; ++c) {
                if (ink[c] == 0) continue;
                std::uint8_t* const p = data + (line + 4 * c);
                p[0] = colour.r;
                p[1] = colour.g;
                p[2] = colour.b;
            }
        }
    }

    // Pen at x on baseline y; the pen's end.
    std::int64_t text(std::string_view s, const CaptionFont& font, std::int64_t x, std::int64_t y,
                      Colour colour) {
        forEachDrawn(s, font, [&](char32_t scalar) {
            if (const CaptionFont::Glyph* g = font.glyph(scalar))
                glyph(*g, x - g->xOrigin, y - g->baseline, colour);
            x += font.advance(scalar);
        });
        return x;
    }

    void textRight(std::string_view s, const CaptionFont& font, std::int64_t end, std::int64_t y,
                   Colour colour) {
        text(s, font, end - SettingsScreen::textWidth(s, font), y, colour);
    }

  private:
    void put(std::int64_t x, std::int64_t y, Colour colour) {
        std::uint8_t* p = bytes_.data() + static_cast<std::size_t>((y * frameWidth + x) * 4);
        p[0] = colour.r;
        p[1] = colour.g;
        p[2] = colour.b;
    }

    std::span<std::uint8_t> bytes_;
};

const std::string& titleOf(const std::string& id) {
    const KeyBindings::Control* control = KeyBindings::control(id);
    return control ? control->title : id;
}

} // namespace

std::int64_t SettingsScreen::textWidth(std::string_view text, const CaptionFont& font) {
    std::int64_t width = 0;
    forEachDrawn(text, font, [&](char32_t scalar) { width += font.advance(scalar); });
    return width;
}

std::string_view SettingsScreen::fitted(std::string_view text, std::int64_t limit, const CaptionFont& font) {
    // Every character is at least 1 wide, so cutting from the end until it fits keeps the longest fitting
    // start.
    std::int64_t width = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t next = at;
        width += characterWidth(nextScalar(text, next), font);
        if (width > limit) return text.substr(0, at);
        at = next;
    }
    return text;
}

void SettingsScreen::render(std::span<std::uint8_t> frame, const CaptionFont& font) {
    if (frame.size() != frameBytes) return;
    Canvas canvas(frame);
    canvas.darken();

    // A height from a damaged font still leaves a sane layout: every row off screen is simply not drawn.
    const std::int64_t h = std::clamp<std::int64_t>(font.height, 0, 1 << 16);
    const std::int64_t rowHeight = h + 3;
    capacity_ = std::max<std::int64_t>(1, (frameHeight - 2 * rowHeight - 2 - (h + 12)) / rowHeight);
    scrollToCursor();

    canvas.text(pageTitles[static_cast<std::size_t>(page_)], font, 12, h + 4, brightText);

    const std::int64_t rows = rowCount();
    const std::int64_t last = std::min(top_ + capacity_, rows);
    std::optional<KeyBindings> keys;
    std::optional<PadBindings> pads;
    if (page_ == Page::keys) keys = host_->keyBindings();
    if (page_ == Page::pad) pads = host_->padBindings();
    for (std::int64_t i = top_; i < last; ++i) {
        const std::int64_t rowTop = (i - top_) * rowHeight + h + 12;
        const std::int64_t baseline = rowTop + h - 2;
        const bool current = i == cursor_;
        const Colour colour = current ? brightText : dimText;
        if (current) canvas.fill(8, rowTop, 312, rowTop + rowHeight, barColour);

        if (page_ == Page::main) {
            canvas.text(mainRows[static_cast<std::size_t>(i)], font, 24, baseline, colour);
            if (i <= 5) canvas.textRight(mainValue(i), font, 296, baseline, colour);
            continue;
        }
        const KeyBindings::Control* c = control(i);
        if (!c) {
            canvas.text(i == rows - 2 ? resetRow : backRow, font, 12, baseline, colour);
            continue;
        }
        if (keys) {
            canvas.text(fitted(c->title, 160, font), font, 12, baseline, colour);
            for (std::int64_t s = 0; s < KeyBindings::slots; ++s) {
                if (current && s == slot_)
                    canvas.fill(174 + 70 * s, rowTop, 242 + 70 * s, rowTop + rowHeight, slotColour);
                std::string name = "-";
                if (capturing_ == Capture::key(c->id, s))
                    name = "...";
                else if (auto usage = keys->key(c->id, static_cast<int>(s)))
                    name = host_->keyName(*usage);
                canvas.textRight(fitted(name, 64, font), font, 240 + 70 * s, baseline, colour);
            }
        } else {
            canvas.text(fitted(c->title, 190, font), font, 12, baseline, colour);
            std::string name = "-";
            if (capturing_ == Capture::pad(c->id))
                name = "...";
            else if (auto button = pads->button(c->id))
                name = host_->padButtonTitle(*button);
            canvas.textRight(fitted(name, 100, font), font, 308, baseline, colour);
        }
    }

    // A refused key's notice goes before the prompt of the capture it refused, or the player would never see
    // it; the next key brings the prompt back.
    const std::int64_t notice = frameHeight - rowHeight - 2 + h - 2;
    if (message_) {
        canvas.text(*message_, font, 12, notice, brightText);
    } else if (capturing_ && capturing_->isKey()) {
        const std::string prompt = "Press a key for " + titleOf(capturing_->controlID) + " (" +
                                   std::to_string(capturing_->slot + 1) + ")" + " - Escape cancels";
        canvas.text(prompt, font, 12, notice, brightText);
    } else if (capturing_) {
        canvas.text("Press a button for " + titleOf(capturing_->controlID) + " - D-pad cancels", font, 12,
                    notice, brightText);
    } else if (page_ == Page::main && cursor_ == 2) {
        if (auto text = host_->soundFontNotice())
            canvas.text(fitted(*text, 296, font), font, 12, notice, dimText);
    }

    canvas.text(lastInputWasPad_ ? padHint : keyHint, font, 12, 197, dimText);
}

} // namespace tarnveil
