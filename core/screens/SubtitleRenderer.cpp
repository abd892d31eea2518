#include "core/screens/SubtitleRenderer.hpp"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/data/Framebuffer.hpp"
#include "core/screens/MonitorScreen.hpp"
#include "core/screens/SubtitleEvent.hpp"

namespace tarnveil::SubtitleRenderer {

namespace {

constexpr std::array<std::int64_t, 3> kBandTops{185, 175, 165};
constexpr std::array<std::int64_t, 3> kBaselines{194, 184, 174};
constexpr std::int64_t kLineColumns = 300;
constexpr std::int64_t kLineLeft = 10;

// Rows and columns are clipped once a row, so that each pixel is decided by its ink alone, without a branch.
void blit(const CaptionFont::Glyph& glyph, std::int64_t x, std::int64_t y, Framebuffer& frame, std::uint8_t colour) {
    const auto rows = static_cast<std::int64_t>(glyph.rows.size());
    const std::int64_t j0 = std::max<std::int64_t>(0, -y), j1 = std::min(rows, Framebuffer::height - y);
    const std::int64_t i0 = std::max<std::int64_t>(0, -x);
    for (std::int64_t j = j0; j < j1; ++j) {
        const Bytes& row = glyph.rows[static_cast<std::size_t>(j)];
        const std::int64_t i1 = std::min(static_cast<std::int64_t>(row.size()), Framebuffer::width - x);
        if (i0 >= i1) continue;
        std::uint8_t* out = frame.pixels.data() + (y + j) * Framebuffer::width + x + i0;
        const std::uint8_t* ink = row.data() + i0;
        for (std::int64_t i = 0; i < i1 - i0; ++i) out[i] = ink[i] ? colour : out[i];
    }
}

// Pixels [0, n) through the map, four at a time: the lookups do not depend on each other.
void shadeRun(std::uint8_t* p, std::int64_t n, const std::uint8_t* shade) {
    std::int64_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const std::uint8_t a = shade[p[i]], b = shade[p[i + 1]], c = shade[p[i + 2]], d = shade[p[i + 3]];
        p[i] = a;
        p[i + 1] = b;
        p[i + 2] = c;
        p[i + 3] = d;
    }
    for (; i < n; ++i) p[i] = shade[p[i]];
}

void shadeBandPlain(Framebuffer& into, std::int64_t top, const ShadeMap& map) {
    for (std::int64_t row = top; row <= bandBottom; ++row)
        shadeRun(into.pixels.data() + row * Framebuffer::width + bandLeft, bandRight + 1 - bandLeft, map.data());
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// 32 pixels a step: each 16-colour stretch of the map is looked up by a pixel's low four bits, then its high
// four bits choose among the 16 results, halving them bit by bit. The few pixels left at a row's end take the
// plain way. Its loops are unrolled by request, so that the 16 results stay in registers in every build type,
// not only where -O3 unrolls them.
[[gnu::target("avx2")]] void shadeBandWide(Framebuffer& into, std::int64_t top, const ShadeMap& map) {
    // Plain arrays: a vector type as a template argument loses its alignment attribute.
    __m256i stretch[16];
    for (std::size_t k = 0; k < std::size(stretch); ++k)
        stretch[k] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(map.data() + 16 * k)));
    const __m256i lowBits = _mm256_set1_epi8(0x0F);
    constexpr std::int64_t n = bandRight + 1 - bandLeft;
    for (std::int64_t row = top; row <= bandBottom; ++row) {
        std::uint8_t* p = into.pixels.data() + row * Framebuffer::width + bandLeft;
        std::int64_t i = 0;
        for (; i + 32 <= n; i += 32) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
            const __m256i low = _mm256_and_si256(v, lowBits);
            __m256i found[16];
#pragma GCC unroll 16
            for (std::size_t k = 0; k < std::size(found); ++k) found[k] = _mm256_shuffle_epi8(stretch[k], low);
            // A blend takes the second where a byte's top bit is set: bit 4 + b of each pixel moved up there.
#pragma GCC unroll 4
            for (int b = 0, count = 8; b < 4; ++b, count /= 2) {
                const __m256i choice = _mm256_slli_epi16(v, 3 - b);
#pragma GCC unroll 8
                for (int k = 0; k < count; ++k)
                    found[static_cast<std::size_t>(k)] = _mm256_blendv_epi8(
                        found[static_cast<std::size_t>(2 * k)], found[static_cast<std::size_t>(2 * k + 1)], choice);
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), found[0]);
        }
        shadeRun(p + i, n - i, map.data());
    }
}

const auto shadeBand = __builtin_cpu_supports("avx2") ? shadeBandWide : shadeBandPlain;
#else
const auto shadeBand = shadeBandPlain;
#endif

} // namespace

Layout splitLines(std::string_view text, const CaptionFont& font) {
    std::vector<std::string_view> pieces;
    std::string_view rest = text;
    for (std::size_t at; pieces.size() < 2 && (at = rest.find('~')) != std::string_view::npos;) {
        pieces.push_back(rest.substr(0, at));
        rest.remove_prefix(at + 1);
    }
    pieces.push_back(rest);
    const std::size_t n = pieces.size();
    Layout layout;
    layout.top = kBandTops[n - 1];
    layout.lines.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t width = font.textWidth(pieces[i]);
        // An arithmetic shift: a line wider than the band starts left of it.
        layout.lines.push_back({std::string(pieces[i]), ((kLineColumns - width) >> 1) + kLineLeft,
                                kBaselines[n - 1 - i]});
    }
    return layout;
}

ShadeMap shadeMap(std::span<const std::uint8_t, 768> palette, std::int64_t divisor) {
    const std::int64_t d = std::max<std::int64_t>(divisor, 1);
    ShadeMap map{};
    for (std::size_t c = 0; c < 256; ++c) {
        const std::int64_t r = palette[3 * c] / d, g = palette[3 * c + 1] / d, b = palette[3 * c + 2] / d;
        std::int64_t best = -1;
        std::size_t bestIndex = 0;
        for (std::size_t k = 0; k < 256 && best != 0; ++k) {
            const std::int64_t dr = palette[3 * k] - r, dg = palette[3 * k + 1] - g, db = palette[3 * k + 2] - b;
            const std::int64_t distance = dr * dr + dg * dg + db * db;
            if (best < 0 || distance < best) {
                best = distance;
                bestIndex = k;
            }
        }
        map[c] = static_cast<std::uint8_t>(bestIndex);
    }
    return map;
}

const ShadeMap& cachedShadeMap(std::span<const std::uint8_t, 768> palette, std::int64_t divisor) {
    struct Entry {
        bool used = false;
        std::int64_t divisor = 0;
        std::array<std::uint8_t, 768> palette{};
        ShadeMap map{};
    };
    // Fades change the palette every frame for a while; a few entries keep a steady picture and the
    // readable-text change from evicting each other.
    thread_local std::array<Entry, 4> cache{};
    thread_local std::size_t next = 0;
    for (const Entry& e : cache)
        if (e.used && e.divisor == divisor && std::equal(palette.begin(), palette.end(), e.palette.begin()))
            return e.map;
    Entry& e = cache[next];
    next = (next + 1) % cache.size();
    e.used = true;
    e.divisor = divisor;
    std::copy(palette.begin(), palette.end(), e.palette.begin());
    e.map = shadeMap(palette, divisor);
    return e.map;
}

void blitShadow(const CaptionFont::Glyph& glyph, std::int64_t x, std::int64_t y, Framebuffer& frame) {
    blit(glyph, x, y, frame, 0);
}

void blitGlyph(const CaptionFont::Glyph& glyph, std::int64_t x, std::int64_t y, Framebuffer& frame,
               std::uint8_t colour) {
    blit(glyph, x, y, frame, colour);
}

std::uint8_t textColour(std::int64_t colour, bool readable, std::span<const std::uint8_t, 768> palette) {
    const auto low = static_cast<std::uint8_t>(colour & 0xFF);
    return readable ? MonitorScreen::brighterColour(low, palette) : low;
}

void render(const SubtitleEvent& event, const CaptionFont& font, bool readable, Framebuffer& into) {
    paint(
        event.text, event.colour, font, readable, into.palette,
        [&](std::int64_t top, const ShadeMap& map) { shadeBand(into, top, map); },
        [&](const CaptionFont::Glyph& g, std::int64_t x, std::int64_t y, std::uint8_t colour) {
            blit(g, x, y, into, colour);
        });
}

} // namespace tarnveil::SubtitleRenderer
