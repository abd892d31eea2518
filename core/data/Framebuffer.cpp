#include "core/data/Framebuffer.hpp"

#include <algorithm>
#include <cstring>

namespace tarnveil {

namespace {

constexpr unsigned kGreyFirst = 128;
constexpr unsigned kGreyLast = 159;

// Calls draw(dst, src, mask, n) for the visible part of each frame row. Clipping the column range once per
// row draws exactly the pixels a per-pixel bounds test would, and lets the copy loops run without branches.
template <typename Draw>
void forVisibleRows(Framebuffer& fb, const CAMFrame& frame, std::int64_t x, std::int64_t y, Draw draw) {
    const std::int64_t w = frame.width, h = frame.height;
    if (w <= 0 || h <= 0) return;
    const auto total = static_cast<std::size_t>(w * h);
    if (frame.pixels.size() < total || frame.mask.size() < total) return; // not a frame the decoder made
    const std::int64_t ox = x - frame.hotX, oy = y - frame.hotY;
    const std::int64_t c0 = std::max<std::int64_t>(0, -ox), c1 = std::min(w, Framebuffer::width - ox);
    const std::int64_t r0 = std::max<std::int64_t>(0, -oy), r1 = std::min(h, Framebuffer::height - oy);
    if (c0 >= c1 || r0 >= r1) return;
    if (c0 == 0 && c1 == w && w == Framebuffer::width) {
        // Whole rows as wide as the picture lie end to end in both: one run for all of them.
        draw(fb.pixels.data() + (oy + r0) * Framebuffer::width, frame.pixels.data() + r0 * w,
             frame.mask.data() + r0 * w, (r1 - r0) * w);
        return;
    }
    for (std::int64_t r = r0; r < r1; ++r) {
        const std::int64_t from = r * w + c0;
        draw(fb.pixels.data() + (oy + r) * Framebuffer::width + ox + c0, frame.pixels.data() + from,
             frame.mask.data() + from, c1 - c0);
    }
}

struct TranslucentTables {
    Framebuffer::BlendTable blend;
    // The written value for every (source, destination) pair, so the copy loop is one lookup per pixel.
    std::array<std::uint8_t, 256 * 256> result;
};

const TranslucentTables& translucentTables() {
    static const TranslucentTables tables = [] {
        TranslucentTables t{};
        for (int i = 0; i < 32; ++i)
            for (int j = 0; j < 32; ++j)
                t.blend[i][j] = static_cast<std::uint8_t>(std::min(31, i + ((100 * j / 31) * (31 - i) + 50) / 100));
        for (unsigned s = 0; s < 256; ++s)
            for (unsigned d = 0; d < 256; ++d) {
                unsigned v = s;
                if (s == 255)
                    v = d;
                else if (d >= kGreyFirst && d <= kGreyLast && s >= 1 && s <= 223)
                    v = (s & ~31u) + t.blend[s & 31][d - kGreyFirst];
                t.result[s << 8 | d] = static_cast<std::uint8_t>(v);
            }
        return t;
    }();
    return tables;
}

} // namespace

void Framebuffer::clear(std::uint8_t colour) { pixels.fill(colour); }

namespace {

// The rule every masked copy keeps: a pixel whose mask byte is set is copied, the rest stay. A select by a
// byte mask rather than a branch, since masks of drawn shapes change from pixel to pixel.
void maskedRowPlain(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* mask, std::int64_t n) {
    for (std::int64_t i = 0; i < n; ++i) {
        const auto keep = static_cast<std::uint8_t>(-(mask[i] != 0));
        dst[i] = static_cast<std::uint8_t>((src[i] & keep) | (dst[i] & ~keep));
    }
}

#if defined(__GNUC__) || defined(__clang__)
// Written in the compilers' own vector notation rather than left to the vectoriser, which only -O3 runs: every
// build type then copies a lane of pixels at once. Both compilers take it on every target.
using Lanes16 = std::uint8_t __attribute__((vector_size(16)));
using Lanes32 = std::uint8_t __attribute__((vector_size(32)));

template <typename Lanes>
[[gnu::always_inline]] inline void maskedRowLanes(std::uint8_t* dst, const std::uint8_t* src,
                                                  const std::uint8_t* mask, std::int64_t n) {
    constexpr auto step = static_cast<std::int64_t>(sizeof(Lanes));
    std::int64_t i = 0;
    for (; i + step <= n; i += step) {
        Lanes d, s, m;
        std::memcpy(&d, dst + i, sizeof d);
        std::memcpy(&s, src + i, sizeof s);
        std::memcpy(&m, mask + i, sizeof m);
        const auto keep = (Lanes)(m != 0);
        d = (s & keep) | (d & ~keep);
        std::memcpy(dst + i, &d, sizeof d);
    }
    maskedRowPlain(dst + i, src + i, mask + i, n - i);
}

void maskedRowVector(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* mask, std::int64_t n) {
    maskedRowLanes<Lanes16>(dst, src, mask, n);
}
#else
const auto maskedRowVector = maskedRowPlain;
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Twice as many pixels a step where the processor has the wider vectors; room layers cover the whole screen.
[[gnu::target("avx2")]] void maskedRowWide(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* mask,
                                           std::int64_t n) {
    maskedRowLanes<Lanes32>(dst, src, mask, n);
}

const bool kWideVectors = __builtin_cpu_supports("avx2");
#else
const auto maskedRowWide = maskedRowVector;
constexpr bool kWideVectors = false;
#endif

const auto maskedRowCopy = kWideVectors ? maskedRowWide : maskedRowVector;

} // namespace

void Framebuffer::blit(const CAMFrame& frame, std::int64_t x, std::int64_t y) {
    forVisibleRows(*this, frame, x, y, maskedRowCopy);
}

void Framebuffer::blitTranslucent(const CAMFrame& frame, std::int64_t x, std::int64_t y) {
    const std::uint8_t* result = translucentTables().result.data();
    forVisibleRows(*this, frame, x, y,
                   [result](std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* mask, std::int64_t n) {
                       // A masked-out pixel looks up source 255, whose row keeps the destination.
                       for (std::int64_t i = 0; i < n; ++i) {
                           const unsigned s = mask[i] ? src[i] : 255u;
                           dst[i] = result[s << 8 | dst[i]];
                       }
                   });
}

const Framebuffer::BlendTable& Framebuffer::blendTable() { return translucentTables().blend; }

void copyMaskedRow(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* mask, std::int64_t n) {
    maskedRowCopy(dst, src, mask, n);
}

namespace detail {

void maskedRow(MaskedRowPath path, std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* mask,
               std::int64_t n) {
    switch (path) {
    case MaskedRowPath::plain: maskedRowPlain(dst, src, mask, n); return;
    case MaskedRowPath::vector: maskedRowVector(dst, src, mask, n); return;
    case MaskedRowPath::wide: (kWideVectors ? maskedRowWide : maskedRowVector)(dst, src, mask, n); return;
    }
}

} // namespace detail

} // namespace tarnveil
