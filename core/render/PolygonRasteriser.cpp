#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/render/Compositor.hpp"
#include "core/render/HiResFrame.hpp"
#include "core/render/Shading.hpp"

namespace tarnveil {

namespace {

constexpr std::int64_t kFarBound = 1000000000;
constexpr double kDegenerateArea = 1e-9;

// The picture painted into: the 320×200 framebuffer or a high-resolution frame.
struct Target {
    std::uint8_t* pixels;
    std::int64_t width;
    std::int64_t height;
};

using Texture = Compositor::TexturePaint;

// Texture coordinates outside the texture repeat its border texel; clamped before the conversion, so huge
// values and NaN (texel 0) convert defined. `size` is above 0.
std::int64_t texelAxis(double t, std::int64_t size) {
    if (t >= static_cast<double>(size)) return size - 1;
    if (!(t >= 0)) return 0;
    return static_cast<std::int64_t>(t);
}

// Rows are narrowed to the columns the triangle's edges do not exclude. The numerator of weight k is linear
// in the pixel centre's x, so in each row it crosses 0 at one column, which moves by a fixed amount per row.
// Where rounding provably moves the computed weights, and that computed crossing, by less than kMargin / 2 of
// a pixel, every centre more than kMargin beyond the crossing has weight k below 0 as the per-pixel test
// computes it, so it can be left out. An edge for which that cannot be shown (x coefficient tiny next to the
// other terms, coordinates beyond kNarrowLimit) narrows nothing. The columns left are still decided by the
// exact test.
//
// The bounds behind this, with u the unit roundoff, X and Y a centre, dy = fl(Y - y2), row0 = fl(dy * ay0)
// and S0 = mx * |ax0| + my * |ay0| bounding the numerator's terms over the box:
//  - the computed numerator N0 = fl(fl(fl(X - x2) * ax0) + row0) lies within 4u * S0 of n0 = row0 + (X - x2)
//  * ax0;
//    where n0 has the outside sign and is larger than that (plus a margin for subnormal results), N0 / area
//    rounds to a normal number below 0, not -0. Likewise weight 1.
//  - b2 = fl(fl(1 - b0) - b1) is below 0 exactly when fl(1 - b0) < b1. Rounding moves that difference, times
//  the
//    area, by at most u * (|area| + 7 * (S0 + S1)) from n2 = area - n0 - n1.
//  - a row's bound computed as low + dy * perRow (see EdgeCut) lies within 5u * (S0 / |ax0| + |x2| + 1) of
//  the
//    zero of n0 shifted by the margin, and within u * (6 * (|area| + S0 + S1) / |ax2| + 3 * |x2| + 2) for n2.
// edgeCut takes these bounds, in numerator units, with a factor of 2 to spare.
constexpr double kUnitRoundoff = 0x1p-53;
constexpr double kMargin = 1.0 / 64;
constexpr double kNarrowLimit = 0x1p30; // products of coordinate differences stay far from overflow
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Where one weight's edge cuts the rows: the lowest candidate column of a row is low + dy * perRow, the
// highest high + dy * perRow. An edge bounds one side and leaves the other infinite; one that cannot narrow
// leaves both.
struct EdgeCut {
    double low = -kInfinity;
    double high = kInfinity;
    double perRow = 0;
};

// The numerator of a weight is row + slope * (X - x2) with row = rowConstant + rowSlope * dy; `error` is the
// bound on rounding described above.
EdgeCut edgeCut(double slope, double rowConstant, double rowSlope, double error, double x2, double area) {
    if (!(std::fabs(slope) <= kInfinity && error <= std::fabs(slope) * (kMargin / 2))) return {};
    const double zero = x2 - rowConstant / slope;
    EdgeCut cut{-kInfinity, kInfinity, -(rowSlope / slope)};
    if ((slope > 0) == (area > 0))
        cut.low = zero - (kMargin + 0.5); // the weight grows with x: centre x + 0.5 >= zero - kMargin
    else
        cut.high = zero + (kMargin - 0.5);
    return cut;
}

struct Triangle {
    double x2, y2, ax0, ay0, ax1, ay1, area;
};

std::array<EdgeCut, 3> edgeCuts(const Triangle& t, double largest, std::int64_t left, std::int64_t right,
                                std::int64_t top, std::int64_t bottom) {
    if (!(largest <= kNarrowLimit)) return {};
    const double ax2 = -(t.ax0 + t.ax1);
    // The largest |fl(X - x2)| and |fl(Y - y2)| over the box, computed as the pixel test computes them.
    const double mx = std::max(std::fabs((static_cast<double>(left) + 0.5) - t.x2),
                               std::fabs((static_cast<double>(right) + 0.5) - t.x2));
    const double my = std::max(std::fabs((static_cast<double>(top) + 0.5) - t.y2),
                               std::fabs((static_cast<double>(bottom) + 0.5) - t.y2));
    const double s0 = mx * std::fabs(t.ax0) + my * std::fabs(t.ay0);
    const double s1 = mx * std::fabs(t.ax1) + my * std::fabs(t.ay1);
    const double a = std::fabs(t.area);
    const double underflow = 0x1p-1000 * (1 + a); // covers every absolute error of a subnormal result
    const double u = kUnitRoundoff, spot = 8 * u * (std::fabs(t.x2) + 1);
    return {edgeCut(t.ax0, 0, t.ay0, 16 * u * s0 + underflow + spot * std::fabs(t.ax0), t.x2, t.area),
            edgeCut(t.ax1, 0, t.ay1, 16 * u * s1 + underflow + spot * std::fabs(t.ax1), t.x2, t.area),
            edgeCut(ax2, t.area, -(t.ay0 + t.ay1),
                    u * (20 * a + 48 * (s0 + s1)) + underflow + spot * std::fabs(ax2), t.x2, t.area)};
}

// The rule for one pixel. Held by value where it is used, so that writing pixels (bytes, which may alias
// anything reached through a pointer) does not force its fields to be read again.
template <bool Textured> struct PixelRule {
    Triangle t;
    std::array<CornerUV, 3> uv;
    Texture texture;
    std::uint8_t colour;

    // Paints column x of a row with the given row terms.
    [[gnu::always_inline]] void paint(int x, double row0, double row1, std::uint8_t* row) const {
        const double dx = (static_cast<double>(x) + 0.5) - t.x2;
        const double b0 = (dx * t.ax0 + row0) / t.area;
        const double b1 = (dx * t.ax1 + row1) / t.area;
        const double b2 = 1.0 - b0 - b1;
        const bool inside = (b0 >= 0) & (b1 >= 0) & (b2 >= 0);
        if constexpr (!Textured) {
            row[x] = inside ? colour : row[x]; // no branch, so a row vectorises
        } else {
            // Outside, the weights may be huge or not numbers; zeros keep the texel arithmetic defined there.
            const double w0 = inside ? b0 : 0, w1 = inside ? b1 : 0, w2 = inside ? b2 : 0;
            const double u = w0 * uv[0].u + w1 * uv[1].u + w2 * uv[2].u;
            const double v = w0 * uv[0].v + w1 * uv[1].v + w2 * uv[2].v;
            const std::int64_t at =
                texelAxis(v, texture.height) * texture.width + texelAxis(u, texture.width);
            // A texture cut short in its file has no texel there: the pixel stays as it is. The pixels are
            // not empty (checked once per triangle), so texel 0 stands in for a missing one without a branch.
            const bool held = static_cast<std::size_t>(at) < texture.pixels.size();
            const std::uint8_t texel = texture.pixels[held ? static_cast<std::size_t>(at) : 0];
            row[x] = (inside & held & (texel != 255)) ? texel : row[x];
        }
    }
};

// Short rows are queued as single pixels, (y << 16) | x, and painted together: their pixels do not depend on
// each other, so the processor overlaps them instead of stalling on every row's few columns.
constexpr int kShortRow = 4;
constexpr int kQueue = 256;
// Boxes up to this many pixels are tested pixel by pixel: flat pixels are cheap, textured ones less so.
constexpr std::int64_t kSmallFlatBox = 48;
constexpr std::int64_t kSmallTexturedBox = 12;

// A triangle's box keeps only the columns and rows with a centre within kCentreMargin of the corners' range,
// where its corners lie within kTightExtent of each other in both axes and its area is at least kTightArea.
// Then no centre beyond that passes the test: with u the unit roundoff, each computed weight lies within
// 2.01u * (|dx * ax| + |dy * ay|) / |area| + 2u of the exact weight over the computed area of the triangle
// whose corners sit at the rounded differences from corner 2 (weight 2 within the other two errors plus
// 6u), and that area within u * (|ay1 * ax0| + |ay0 * ax1|) + u * |area| of the computed one. Weighted by
// those exact weights, which add up to 1, the corners give the centre; so where all computed weights are at
// or above 0 the centre lies less than 2^-17 of a pixel beyond the corners' range in x and in y.
constexpr double kTightExtent = 128;
constexpr double kTightArea = 0x1p-10;
constexpr double kCentreMargin = 0x1p-10;

#if defined(__x86_64__)
// Boxes at most this many columns wide, and this many pixels, are painted by paintNarrow.
constexpr std::int64_t kNarrowBox = 8;
constexpr std::int64_t kSmallBox = 96;
// Texel indices are converted in 32 bits there.
constexpr std::int64_t kTexelLimit = std::int64_t{1} << 31;

// What a narrow box needs of a textured triangle: the texture holds at most kTexelLimit texels, so that every
// texel index is exact in a double and converts within 32 bits.
struct TexelRule {
    double u[3], v[3]; // of each corner
    double lastU, lastV;
    double width, size;
    const std::uint8_t* pixels;
};

// w0 * corner[0] + w1 * corner[1] + w2 * corner[2] in PixelRule::paint's order, four pixels at a time.
[[gnu::target("avx"), gnu::always_inline]] inline __m256d cornerSum(__m256d w0, __m256d w1, __m256d w2,
                                                                    const __m256d* corner) {
    return _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(w0, corner[0]), _mm256_mul_pd(w1, corner[1])),
                         _mm256_mul_pd(w2, corner[2]));
}

// texelAxis for finite coordinates, four at a time, the texel as a whole double.
[[gnu::target("avx"), gnu::always_inline]] inline __m256d texelAxis(__m256d t, __m256d last) {
    return _mm256_round_pd(_mm256_min_pd(_mm256_max_pd(t, _mm256_setzero_pd()), last),
                           _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
}

// Paints a box at most kNarrowBox columns wide, testing every candidate: a column at a time, four rows in one
// register of a processor that has such registers. The row terms are computed once per triangle, the column
// terms once per column. Each lane does the very operations PixelRule::paint does for its pixel, so the
// pixels are the same.
// `Groups`, where not 0, is the number of such four-row groups the box has, so that their terms stay in
// registers. Its loops are unrolled by request, not left to -O3's judgement: every build type then keeps the
// terms in registers.
template <bool Textured, int Groups = 0>
[[gnu::target("avx")]] inline void paintNarrow(const Triangle& t, const TexelRule* texels,
                                               std::uint8_t colour, std::int64_t left, int columns,
                                               std::int64_t top, std::int64_t bottom, const Target& target) {
    const auto rows = static_cast<int>(bottom - top + 1);
    const int groups = Groups != 0 ? Groups : (rows + 3) / 4;
    __m256d row0[Groups != 0 ? Groups : kSmallBox / 4 + 1], row1[Groups != 0 ? Groups : kSmallBox / 4 + 1];
    {
        const __m256d y2 = _mm256_set1_pd(t.y2), ay0 = _mm256_set1_pd(t.ay0), ay1 = _mm256_set1_pd(t.ay1);
        const __m256d half = _mm256_set1_pd(0.5), four = _mm256_set1_pd(4.0);
        // Rows past the box get terms that are not numbers: no weight of theirs is at or above 0.
        const __m256d none = _mm256_set1_pd(std::numeric_limits<double>::quiet_NaN());
        const __m256d last = _mm256_set1_pd(static_cast<double>(bottom));
        const auto first = static_cast<double>(top); // integers are exact in a double
        __m256d y = _mm256_set_pd(first + 3, first + 2, first + 1, first);
#pragma GCC unroll 4
        for (int g = 0; g < groups; ++g, y = _mm256_add_pd(y, four)) {
            const __m256d shown = _mm256_cmp_pd(y, last, _CMP_LE_OQ);
            const __m256d dy = _mm256_or_pd(_mm256_and_pd(shown, _mm256_sub_pd(_mm256_add_pd(y, half), y2)),
                                            _mm256_andnot_pd(shown, none));
            row0[g] = _mm256_mul_pd(dy, ay0);
            row1[g] = _mm256_mul_pd(dy, ay1);
        }
    }
    // Local copies: the pixels written are bytes, which could alias anything reached through a pointer, so
    // fields read through one would be read again after every write.
    const double x2 = t.x2, ax0 = t.ax0, ax1 = t.ax1;
    const __m256d area = _mm256_set1_pd(t.area), one = _mm256_set1_pd(1.0), zero = _mm256_setzero_pd();
    const std::int64_t stride = target.width;
    const std::int64_t rowAt[4] = {0, stride, 2 * stride, 3 * stride};
    // In the last group, rows past the box are never painted; their writes go to the group's first row.
    const int lastRows = rows - 4 * (groups - 1);
    const std::int64_t lastRowAt[4] = {0, lastRows > 1 ? stride : 0, lastRows > 2 ? 2 * stride : 0,
                                       lastRows > 3 ? 3 * stride : 0};
    std::uint8_t* const origin = target.pixels + top * stride + left;
    [[maybe_unused]] __m256d u[3], v[3], lastU, lastV, width, size;
    [[maybe_unused]] const std::uint8_t* texelPixels = nullptr;
    if constexpr (Textured) {
        for (int k = 0; k < 3; ++k) {
            u[k] = _mm256_set1_pd(texels->u[k]);
            v[k] = _mm256_set1_pd(texels->v[k]);
        }
        lastU = _mm256_set1_pd(texels->lastU);
        lastV = _mm256_set1_pd(texels->lastV);
        width = _mm256_set1_pd(texels->width);
        size = _mm256_set1_pd(texels->size);
        texelPixels = texels->pixels;
    }
    for (int c = 0; c < columns; ++c) {
        const double dx = (static_cast<double>(left + c) + 0.5) - x2;
        const __m256d col0 = _mm256_set1_pd(dx * ax0), col1 = _mm256_set1_pd(dx * ax1);
        std::uint8_t* column = origin + c;
#pragma GCC unroll 4
        for (int g = 0; g < groups; ++g, column += 4 * stride) {
            const __m256d b0 = _mm256_div_pd(_mm256_add_pd(col0, row0[g]), area);
            const __m256d b1 = _mm256_div_pd(_mm256_add_pd(col1, row1[g]), area);
            const __m256d b2 = _mm256_sub_pd(_mm256_sub_pd(one, b0), b1);
            const __m256d in = _mm256_and_pd(
                _mm256_and_pd(_mm256_cmp_pd(b0, zero, _CMP_GE_OQ), _mm256_cmp_pd(b1, zero, _CMP_GE_OQ)),
                _mm256_cmp_pd(b2, zero, _CMP_GE_OQ));
            auto inside = static_cast<unsigned>(_mm256_movemask_pd(in));
            if constexpr (!Textured) {
                // Every row of the group is written, its own value where it is not painted: a branch per
                // pixel would often be mispredicted.
                const std::int64_t* rowOf = g + 1 == groups ? lastRowAt : rowAt;
#pragma GCC unroll 4
                for (int r = 0; r < 4; ++r) {
                    std::uint8_t& pixel = column[rowOf[r]];
                    pixel = (inside >> r) & 1 ? colour : pixel;
                }
            } else {
                if (inside == 0) continue;
                // The sums of PixelRule::paint, four pixels at a time. Where the weights are all at or above
                // 0 they lie in 0 ... 1, so u and v are finite and are clamped before they are truncated.
                const __m256d ty = texelAxis(cornerSum(b0, b1, b2, v), lastV);
                const __m256d tx = texelAxis(cornerSum(b0, b1, b2, u), lastU);
                const __m256d at = _mm256_add_pd(_mm256_mul_pd(ty, width), tx);
                // A texture cut short in its file has no texel there: the pixel stays as it is.
                const __m256d painted = _mm256_and_pd(in, _mm256_cmp_pd(at, size, _CMP_LT_OQ));
                inside = static_cast<unsigned>(_mm256_movemask_pd(painted));
                // A row not painted reads texel 0: its index is masked to 0 in the registers, so that choosing
                // the texel takes no branch.
                const __m128 lanes = _mm_shuffle_ps(_mm256_castps256_ps128(_mm256_castpd_ps(painted)),
                                                    _mm256_extractf128_ps(_mm256_castpd_ps(painted), 1),
                                                    _MM_SHUFFLE(2, 0, 2, 0));
                alignas(16) std::int32_t index[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(index),
                                _mm_and_si128(_mm256_cvttpd_epi32(at), _mm_castps_si128(lanes)));
                const std::int64_t* rowOf = g + 1 == groups ? lastRowAt : rowAt;
#pragma GCC unroll 4
                for (int r = 0; r < 4; ++r) {
                    const std::uint8_t texel = texelPixels[index[r]];
                    std::uint8_t& pixel = column[rowOf[r]];
                    pixel = (((inside >> r) & 1) & (texel != 255)) ? texel : pixel;
                }
            }
        }
    }
}

// paintNarrow for callers compiled for any processor.
template <bool Textured>
[[gnu::target("avx"), gnu::noinline]] void
paintNarrowCalled(const Triangle& t, const TexelRule* texels, std::uint8_t colour, std::int64_t left,
                  int columns, std::int64_t top, std::int64_t bottom, const Target& target) {
    paintNarrow<Textured>(t, texels, colour, left, columns, top, bottom, target);
}

const bool kWideRegisters = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
}();
#else
// Other processors have no such registers.
constexpr bool kWideRegisters = false;
#endif

// Without such registers, narrow boxes take the general painter.
enum class Registers {
    Wide,     // known to be there: paintNarrow is inlined
    Detected, // paintNarrow is called where the processor has them
    Plain,    // not there
};

// Inlined, so that the rule stays the caller's own and is neither copied nor reached through a pointer.
template <bool Textured>
[[gnu::always_inline]] inline void paintQueue(const PixelRule<Textured>& rule, const std::uint32_t* queue,
                                              int count, const Target& target) {
    for (int i = 0; i < count; ++i) {
        const auto x = static_cast<int>(queue[i] & 0xFFFF), y = static_cast<int>(queue[i] >> 16);
        const double dy = (static_cast<double>(y) + 0.5) - rule.t.y2;
        rule.paint(x, dy * rule.t.ay0, dy * rule.t.ay1, target.pixels + y * target.width);
    }
}

// Triangles too large for paintNarrow: each row is narrowed to the columns its edges do not exclude.
template <bool Textured>
[[gnu::noinline]] void paintLarge(const Triangle& tri, const std::array<CornerUV, 3>& uv,
                                  const Texture& texture, std::uint8_t colour, double largest,
                                  std::int64_t left, std::int64_t right, std::int64_t top,
                                  std::int64_t bottom, const Target& target) {
    const double y2 = tri.y2;
    const PixelRule<Textured> rule{tri, uv, texture, colour};
    const Triangle& t = rule.t;
    if ((right - left + 1) * (bottom - top + 1) <= (Textured ? kSmallTexturedBox : kSmallFlatBox)) {
        for (std::int64_t y = top; y <= bottom; ++y) {
            const double dy = (static_cast<double>(y) + 0.5) - y2;
            const double row0 = dy * t.ay0, row1 = dy * t.ay1;
            std::uint8_t* row = target.pixels + y * target.width;
            for (auto x = static_cast<int>(left); x <= right; ++x) rule.paint(x, row0, row1, row);
        }
        return;
    }
    const std::array<EdgeCut, 3> cuts = edgeCuts(t, largest, left, right, top, bottom);

    std::array<std::uint32_t, kQueue + kShortRow> queue;
    int queued = 0;
    // A queued pixel packs its column and row in 16 bits each.
    const bool queueable = target.width <= 0x10000 && target.height <= 0x10000;
    // The box lies inside the screen, so the row bounds, kept between left - 1 and right + 1, convert safely.
    const double boxLeft = static_cast<double>(left), boxRight = static_cast<double>(right);
    for (std::int64_t y = top; y <= bottom; ++y) {
        const double dy = (static_cast<double>(y) + 0.5) - y2;
        double lo = boxLeft, hi = boxRight;
        for (const EdgeCut& cut : cuts) {
            const double move = dy * cut.perRow;
            const double low = cut.low + move, high = cut.high + move;
            lo = low > lo ? low : lo; // not a number (an infinite move at dy = 0) narrows nothing
            hi = high < hi ? high : hi;
        }
        lo = std::min(lo, boxRight + 1);
        hi = std::max(hi, boxLeft - 1);
        int first = static_cast<int>(lo); // lo >= 0: truncation is the floor
        first += static_cast<double>(first) < lo;
        const int last = static_cast<int>(hi + 1) - 1;
        const int count = last - first + 1;
        if (count > kShortRow || !queueable) {
            std::uint8_t* row = target.pixels + y * target.width;
            const double row0 = dy * t.ay0, row1 = dy * t.ay1;
            for (int x = first; x <= last; ++x) rule.paint(x, row0, row1, row);
            continue;
        }
        const auto start = static_cast<std::uint32_t>((y << 16) | first);
        for (int k = 0; k < kShortRow; ++k) queue[static_cast<std::size_t>(queued + k)] = start + k;
        queued += std::max(count, 0);
        if (queued >= kQueue) {
            paintQueue(rule, queue.data(), queued, target);
            queued = 0;
        }
    }
    if (queued > 0) paintQueue(rule, queue.data(), queued, target);
}

// Every pixel of the clipped box whose centre has all three barycentric weights at or above 0 is painted, so
// an edge shared by two triangles is painted by both. Only the weights are computed per pixel. The corners
// are screen points, x then y, all finite or one of them not a number (see Compositor::screenPoints): an area
// that is not a number leaves the triangle out.
template <bool Textured, Registers R>
[[gnu::always_inline]] inline void paintTriangle(const double* p0, const double* p1, const double* p2,
                                                 const std::array<CornerUV, 3>& uv, const Texture& texture,
                                                 std::uint8_t colour, const Target& target) {
#if defined(__x86_64__)
    const __m128d a = _mm_loadu_pd(p0), b = _mm_loadu_pd(p1), c = _mm_loadu_pd(p2);
    const __m128d zero = _mm_setzero_pd();
#endif
    const double x0 = p0[0], y0 = p0[1], x1 = p1[0], y1 = p1[1], x2 = p2[0], y2 = p2[1];
    const double area = (x0 - x2) * (y1 - y2) + (x2 - x1) * (y0 - y2);
    if (!(std::fabs(area) >= kDegenerateArea)) return;
    if (Textured && (texture.pixels.empty() || texture.width <= 0 || texture.height <= 0)) return; // no texel
    // The box, (x, y) in each register. Its bounds truncate toward zero, clamped first so that no
    // out-of-range double is converted. Where the corners allow, it keeps only the columns and rows with a
    // centre above low - kCentreMargin and below high + kCentreMargin: the first such column is the floor of
    // low + 0.5 - kCentreMargin, and truncating high - 0.5 + kCentreMargin keeps the last one.
#if defined(__x86_64__)
    const __m128d low = _mm_min_pd(_mm_min_pd(a, b), c), high = _mm_max_pd(_mm_max_pd(a, b), c);
    const bool tight = _mm_movemask_pd(_mm_cmple_pd(_mm_sub_pd(high, low), _mm_set1_pd(kTightExtent))) == 3 &&
                       std::fabs(area) >= kTightArea;
    const __m128d inward = _mm_set1_pd(tight ? 0.5 - kCentreMargin : 0);
    const __m128d far = _mm_set1_pd(static_cast<double>(kFarBound));
    const __m128d from = _mm_min_pd(_mm_max_pd(_mm_add_pd(low, inward), zero), far);
    const __m128d to =
        _mm_max_pd(_mm_min_pd(_mm_sub_pd(high, inward), _mm_set_pd(static_cast<double>(target.height - 1),
                                                                   static_cast<double>(target.width - 1))),
                   _mm_sub_pd(zero, far));
    const auto left = static_cast<std::int64_t>(_mm_cvtsd_f64(from));
    const auto top = static_cast<std::int64_t>(_mm_cvtsd_f64(_mm_unpackhi_pd(from, from)));
    const auto right = static_cast<std::int64_t>(_mm_cvtsd_f64(to));
    const auto bottom = static_cast<std::int64_t>(_mm_cvtsd_f64(_mm_unpackhi_pd(to, to)));
#else
    // The same box an axis at a time; like the x86 registers' minimum and maximum, these give the second
    // operand where either is not a number.
    const auto lesser = [](double p, double q) { return p < q ? p : q; };
    const auto greater = [](double p, double q) { return p > q ? p : q; };
    const double lowX = lesser(lesser(x0, x1), x2), lowY = lesser(lesser(y0, y1), y2);
    const double highX = greater(greater(x0, x1), x2), highY = greater(greater(y0, y1), y2);
    const bool tight =
        highX - lowX <= kTightExtent && highY - lowY <= kTightExtent && std::fabs(area) >= kTightArea;
    const double inward = tight ? 0.5 - kCentreMargin : 0;
    const auto far = static_cast<double>(kFarBound);
    const auto left = static_cast<std::int64_t>(lesser(greater(lowX + inward, 0), far));
    const auto top = static_cast<std::int64_t>(lesser(greater(lowY + inward, 0), far));
    const auto right = static_cast<std::int64_t>(
        greater(lesser(highX - inward, static_cast<double>(target.width - 1)), 0 - far));
    const auto bottom = static_cast<std::int64_t>(
        greater(lesser(highY - inward, static_cast<double>(target.height - 1)), 0 - far));
#endif
    if (right < left || bottom < top) return;

    // ax, ay: weight 0 and weight 1 per unit of x and of y, times the area.
    const Triangle tri{x2, y2, y1 - y2, x2 - x1, y2 - y0, x0 - x2, area};
#if defined(__x86_64__)
    // Most triangles of a distant figure span a few columns: their candidates are cheaper to test several at
    // a time than the edges are to set up.
    if ((R == Registers::Wide || (R == Registers::Detected && kWideRegisters)) && right - left < kNarrowBox &&
        (right - left + 1) * (bottom - top + 1) <= kSmallBox &&
        (!Textured || (texture.width <= kTexelLimit && texture.height <= kTexelLimit &&
                       texture.width * texture.height <= kTexelLimit))) {
        // Most boxes have two or three row groups: those counts are fixed at compile time.
        const auto narrow = [&](const TexelRule* texels) __attribute__((always_inline)) {
            const auto columns = static_cast<int>(right - left + 1);
            if constexpr (R == Registers::Wide) {
                const std::int64_t rows = bottom - top + 1;
                if (rows > 4 && rows <= 8)
                    paintNarrow<Textured, 2>(tri, texels, colour, left, columns, top, bottom, target);
                else if (rows > 8 && rows <= 12)
                    paintNarrow<Textured, 3>(tri, texels, colour, left, columns, top, bottom, target);
                else
                    paintNarrow<Textured>(tri, texels, colour, left, columns, top, bottom, target);
            } else {
                paintNarrowCalled<Textured>(tri, texels, colour, left, columns, top, bottom, target);
            }
        };
        if constexpr (Textured) {
            const TexelRule texels{{uv[0].u, uv[1].u, uv[2].u},
                                   {uv[0].v, uv[1].v, uv[2].v},
                                   static_cast<double>(texture.width - 1),
                                   static_cast<double>(texture.height - 1),
                                   static_cast<double>(texture.width),
                                   static_cast<double>(texture.pixels.size()),
                                   texture.pixels.data()};
            narrow(&texels);
        } else {
            narrow(nullptr);
        }
        return;
    }
    const __m128d extent = _mm_max_pd(_mm_sub_pd(zero, low), high);
    const double largest = std::max(_mm_cvtsd_f64(extent), _mm_cvtsd_f64(_mm_unpackhi_pd(extent, extent)));
#else
    const double largest = std::max(greater(0 - lowX, highX), greater(0 - lowY, highY));
#endif
    paintLarge<Textured>(tri, uv, texture, colour, largest, left, right, top, bottom, target);
}

// A projected vertex as a screen point: x not a number where the vertex is not in front of the camera plane,
// that is where x, y or the depth is not finite (times 0 they give NaN, not 0) or the depth is not above 0.
inline Compositor::ScreenPoint screenPoint(const Vec3& p) {
    const bool finite = p[0] * 0 + p[1] * 0 + p[2] * 0 == 0, ahead = p[2] > 0;
    const bool front = finite & ahead;
    return {front ? p[0] : std::numeric_limits<double>::quiet_NaN(), p[1]};
}

// A triangle with a corner not in front of the camera plane is left out whole.
template <bool Textured, Registers R>
[[gnu::always_inline]] inline void paintTriangle(const Vec3& p0, const Vec3& p1, const Vec3& p2,
                                                 const std::array<CornerUV, 3>& uv, const Texture& texture,
                                                 std::uint8_t colour, const Target& target) {
    const Compositor::ScreenPoint a = screenPoint(p0), b = screenPoint(p1), c = screenPoint(p2);
    paintTriangle<Textured, R>(a.data(), b.data(), c.data(), uv, texture, colour, target);
}

template <bool Textured, Registers R>
[[gnu::always_inline]] inline void
paintTriangle(const Compositor::ScreenPoint& p0, const Compositor::ScreenPoint& p1,
              const Compositor::ScreenPoint& p2, const std::array<CornerUV, 3>& uv, const Texture& texture,
              std::uint8_t colour, const Target& target) {
    paintTriangle<Textured, R>(p0.data(), p1.data(), p2.data(), uv, texture, colour, target);
}

// A polygon as its paint record has it: a triangle, or the triangles (0, 1, 2) and (0, 2, 3) of anything
// longer. A corner whose vertex is not known leaves out the triangles it belongs to.
template <Registers R, typename Point>
[[gnu::always_inline]] inline void paintRecord(const PolygonPaint& r, const CornerUV* uvs,
                                               std::span<const Texture> textures, std::span<const Point> points,
                                               const Target& target) {
    if (r.sides < 3) return;
    const auto corner = [&](std::uint32_t v) { return v < points.size() ? &points[v] : nullptr; };
    const Point* p0 = corner(r.corner[0]);
    const Point* p1 = corner(r.corner[1]);
    const Point* p2 = corner(r.corner[2]);
    const Point* p3 = r.sides > 3 ? corner(r.corner[3]) : nullptr;
    const bool first = p0 && p1 && p2, second = p0 && p2 && p3;
    if (r.uvAt == PolygonPaint::kFlat) {
        static constexpr std::array<CornerUV, 3> kNone{};
        static const Texture kNothing;
        if (first) paintTriangle<false, R>(*p0, *p1, *p2, kNone, kNothing, r.colour, target);
        if (second) paintTriangle<false, R>(*p0, *p2, *p3, kNone, kNothing, r.colour, target);
        return;
    }
    const Texture& texture = textures[static_cast<std::size_t>(r.texture)];
    const CornerUV* uv = uvs + r.uvAt;
    if (first) paintTriangle<true, R>(*p0, *p1, *p2, {uv[0], uv[1], uv[2]}, texture, r.colour, target);
    if (second) paintTriangle<true, R>(*p0, *p2, *p3, {uv[0], uv[2], uv[3]}, texture, r.colour, target);
}

// One polygon's paint record; the texture coordinates of its corners, where it is painted textured, are
// appended to `uvs`. A negative vertex index converts to one beyond any list.
PolygonPaint recordOf(std::span<const int> vi, const std::optional<int>& tex,
                      const std::optional<std::vector<int>>& uv, std::size_t textureCount, int colour,
                      std::vector<CornerUV>& uvs) {
    PolygonPaint r;
    const std::size_t n = vi.size();
    r.sides = static_cast<std::uint8_t>(n < 5 ? n : 5);
    for (std::size_t c = 0; c < 4; ++c) r.corner[c] = c < n ? static_cast<std::uint32_t>(vi[c]) : 0;
    r.colour = static_cast<std::uint8_t>(colour & 0xFF);
    // A UV list too short for the painted corners counts as missing: the polygon is painted flat.
    const std::size_t corners = n == 3 ? 3 : 4;
    if (n >= 3 && Shading::isTextured(tex, uv, textureCount) && uv->size() >= 2 * corners) {
        r.uvAt = uvs.size();
        r.texture = *tex;
        const int* at = uv->data();
        for (std::size_t c = 0; c < corners; ++c)
            uvs.push_back({static_cast<double>(at[2 * c]), static_cast<double>(at[2 * c + 1])});
    }
    return r;
}

// Texture t of the mesh with the pixels given for it, none where none are given.
Texture textureOf(const EORMesh& mesh, std::span<const ByteView> pixels, std::size_t t) {
    return {mesh.textures[t].width, mesh.textures[t].height, t < pixels.size() ? pixels[t] : ByteView()};
}

// Every polygon is painted in one loop, so that no call is made per polygon.
template <Registers R>
[[gnu::always_inline]] inline std::size_t paintPolygonRun(std::span<const Cel> cels,
                                                          std::span<const Compositor::PolygonSource> sources,
                                                          Framebuffer& into) {
    const Target target{into.pixels.data(), Framebuffer::width, Framebuffer::height};
    std::size_t i = 0;
    for (; i < cels.size() && cels[i].kind == 1 && !cels[i].flat; ++i) {
        const Compositor::PolygonSource& from = sources[static_cast<std::size_t>(cels[i].fig)];
        paintRecord<R, Compositor::ScreenPoint>(from.polys[static_cast<std::size_t>(cels[i].poly)], from.uvs,
                                                from.textures, from.points, target);
    }
    return i;
}

#if defined(__x86_64__)
[[gnu::target("avx")]] std::size_t paintPolygonRunWide(std::span<const Cel> cels,
                                                       std::span<const Compositor::PolygonSource> sources,
                                                       Framebuffer& into) {
    return paintPolygonRun<Registers::Wide>(cels, sources, into);
}
#endif

std::size_t paintPolygonRunPlain(std::span<const Cel> cels,
                                 std::span<const Compositor::PolygonSource> sources, Framebuffer& into) {
    return paintPolygonRun<Registers::Plain>(cels, sources, into);
}

} // namespace

void Compositor::screenPoints(std::span<const Vec3> projected, std::vector<ScreenPoint>& into) {
    into.resize(projected.size());
    for (std::size_t i = 0; i < projected.size(); ++i) into[i] = screenPoint(projected[i]);
}

std::size_t Compositor::paintPolygons(std::span<const Cel> cels, std::span<const PolygonSource> sources,
                                      Framebuffer& into) {
    return detail::paintPolygons(cels, sources, into, kWideRegisters);
}

std::size_t detail::paintPolygons(std::span<const Cel> cels,
                                  std::span<const Compositor::PolygonSource> sources, Framebuffer& into,
                                  bool wideRegisters) {
#if defined(__x86_64__)
    if (wideRegisters) return paintPolygonRunWide(cels, sources, into);
#else
    (void)wideRegisters;
#endif
    return paintPolygonRunPlain(cels, sources, into);
}

void Compositor::paintRecords(const EORMesh& mesh, std::span<const int> colors, std::vector<PolygonPaint>& into,
                              std::vector<CornerUV>& uvs) {
    const std::size_t count = mesh.polys.size(), from = into.size();
    into.resize(from + count);
    PolygonPaint* out = into.data() + from;
    uvs.reserve(uvs.size() + 4 * count);
    for (std::size_t k = 0; k < count; ++k) {
        const EORPoly& poly = mesh.polys[k];
        out[k] = recordOf(poly.vi, poly.tex, poly.uv, mesh.textures.size(), k < colors.size() ? colors[k] : 0, uvs);
    }
}

void Compositor::paintTextures(const EORMesh& mesh, std::span<const ByteView> pixels,
                               std::vector<TexturePaint>& into) {
    into.clear();
    for (std::size_t t = 0; t < mesh.textures.size(); ++t) into.push_back(textureOf(mesh, pixels, t));
}

void Compositor::fillPolygon(std::span<const int> vi, const std::optional<int>& tex,
                             const std::optional<std::vector<int>>& uv, const EORMesh& mesh, int colour,
                             std::span<const ByteView> texturePixels, std::span<const Vec3> projected,
                             Framebuffer& into) {
    const Target target{into.pixels.data(), Framebuffer::width, Framebuffer::height};
    thread_local std::vector<CornerUV> uvs; // kept, so that painting a polygon allocates nothing once warm
    uvs.clear();
    PolygonPaint r = recordOf(vi, tex, uv, mesh.textures.size(), colour, uvs);
    // Only the polygon's own texture is made, as the only one of the list.
    Texture texture;
    if (r.uvAt != PolygonPaint::kFlat) {
        texture = textureOf(mesh, texturePixels, static_cast<std::size_t>(r.texture));
        r.texture = 0;
    }
    paintRecord<Registers::Detected, Vec3>(r, uvs.data(), {&texture, 1}, projected, target);
}

void HiResFrame::fillTriangle(std::span<const HDPoint> points, std::span<const HDPoint> uv,
                              std::int64_t textureWidth, std::int64_t textureHeight,
                              std::optional<ByteView> texture, std::uint8_t colour) {
    if (points.size() < 3 || !holdsItsPixels()) return;
    // Points carry no depth here: a depth of 1 keeps only the finiteness test of the camera plane's.
    const auto corner = [&](std::size_t k) {
        return Vec3{static_cast<double>(points[k][0]), static_cast<double>(points[k][1]), 1.0};
    };
    const Target target{pixels.data(), width(), height()};
    if (texture && uv.size() >= 3) {
        // Texel indices are computed in 64 bits: sizes no texture has are left unpainted.
        constexpr std::int64_t kLargest = std::int64_t{1} << 31;
        if (textureWidth > kLargest || textureHeight > kLargest) return;
        const auto at = [&](std::size_t k) {
            return CornerUV{static_cast<double>(uv[k][0]), static_cast<double>(uv[k][1])};
        };
        paintTriangle<true, Registers::Detected>(corner(0), corner(1), corner(2), {at(0), at(1), at(2)},
                                                 {textureWidth, textureHeight, *texture}, colour, target);
    } else {
        paintTriangle<false, Registers::Detected>(corner(0), corner(1), corner(2), {}, {}, colour, target);
    }
}

} // namespace tarnveil
