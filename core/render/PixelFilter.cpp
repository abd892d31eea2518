/*
 * Works on palette images around the enlargement of art. constrain turns an enlarged RGB guide
 * back into palette indices, choosing for each small pixel among the indices around its source
 * pixel and leaving half of each block to the source index. dilate prepares RGB input by spreading
 * solid colours into transparent pixels, scale2x smooths an image while doubling it, and tileRange
 * widens a span to whole tiles. The size helpers reject negative and overflowing sizes, and the
 * image functions check their buffers with them before they index.
 */
#include "core/render/PixelFilter.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>
#include <string>

namespace tarnveil::PixelFilter {

namespace {

constexpr std::size_t kPaletteBytes = 768;

void checkSize(std::size_t actual, std::size_t expected, const char* what) {
    if (actual != expected)
        throw std::invalid_argument(std::string(what) + " holds " + std::to_string(actual) + " values, not " +
                                    std::to_string(expected));
}

// Squares of differences of 8-bit levels and 32-bit guide values: three of them stay below 2^64.
std::uint64_t distance(ByteView palette, int index, const std::int32_t* rgb) {
    std::uint64_t sum = 0;
    for (int c = 0; c < 3; ++c) {
        const std::int64_t d = std::int64_t{palette[static_cast<std::size_t>(3 * index + c)]} - rgb[c];
        sum += static_cast<std::uint64_t>(d * d);
    }
    return sum;
}

// Sub-pixels where the source index matches best come first: a candidate of the source's colour costs
// nothing (before any difference), else what the source index loses against the candidate.
struct Cost {
    // Compared before loss: a different colour that is exactly as near as the source colour has
    // loss 0 too, and must still rank behind a true match.
    bool differs = false;
    std::uint64_t loss = 0;
    auto operator<=>(const Cost&) const = default;
};

} // namespace

std::int64_t enlargedLength(std::int64_t length, std::int64_t factor) {
    if (factor < 1) throw std::invalid_argument("factor " + std::to_string(factor) + " is below 1");
    std::int64_t result = 0;
    if (length < 0 || __builtin_mul_overflow(length, factor, &result))
        throw std::invalid_argument("image size out of range");
    return result;
}

// Dividing the limit by 16 leaves room for callers to multiply the count by 3 colour channels or
// by the 4 pixels of scale2x without overflow.
std::size_t pixelCount(std::int64_t width, std::int64_t height) {
    std::int64_t n = 0;
    if (width < 0 || height < 0 || __builtin_mul_overflow(width, height, &n) ||
        n > std::numeric_limits<std::int64_t>::max() / 16)
        throw std::invalid_argument("image size " + std::to_string(width) + "x" + std::to_string(height) +
                                    " out of range");
    return static_cast<std::size_t>(n);
}

std::vector<int> canon(ByteView palette) {
    checkSize(palette.size(), kPaletteBytes, "palette");
    std::vector<int> result(256);
    for (int i = 0; i < 256; ++i) {
        // The search ends at j == i at the latest, since an entry equals itself. With colours A,
        // B, A the result begins 0, 1, 0.
        int j = 0;
        while (!std::equal(palette.begin() + 3 * j, palette.begin() + 3 * j + 3, palette.begin() + 3 * i)) ++j;
        result[static_cast<std::size_t>(i)] = j;
    }
    return result;
}

std::vector<int> constrain(std::span<const int> src, std::int64_t width, std::int64_t height,
                           std::span<const std::int32_t> guide, ByteView palette,
                           const std::optional<std::vector<bool>>& solid, std::int64_t factor) {
    const std::size_t n = pixelCount(width, height);
    const std::int64_t hdWidth = enlargedLength(width, factor);
    const std::size_t hdCount = pixelCount(hdWidth, enlargedLength(height, factor));
    checkSize(src.size(), n, "source image");
    // Quotient and remainder together demand exactly three values per enlarged pixel without
    // multiplying hdCount.
    checkSize(guide.size() / 3, hdCount, "guide");
    checkSize(guide.size() % 3, 0, "guide remainder");
    if (solid) checkSize(solid->size(), n, "solid mask");
    for (const int index : src)
        if (index < 0 || index > 255) throw std::invalid_argument("palette index " + std::to_string(index));
    const std::vector<int> canonical = canon(palette);

    const auto block = static_cast<std::size_t>(factor * factor);
    std::vector<int> out(hdCount);
    std::vector<int> best(block);
    std::vector<Cost> cost(block);
    for (std::int64_t y = 0; y < height; ++y) {
        for (std::int64_t x = 0; x < width; ++x) {
            const int c0 = src[static_cast<std::size_t>(y * width + x)];
            // The 3×3 neighbourhood, clamped at the image edges, so a corner pixel meets itself
            // and its edge neighbours several times. Repeats do no harm, as only the nearest
            // candidate counts. The centre is c0 in either case, solid or not.
            std::array<int, 9> candidates{};
            std::size_t at = 0;
            for (std::int64_t dy = -1; dy <= 1; ++dy) {
                for (std::int64_t dx = -1; dx <= 1; ++dx) {
                    const std::int64_t nx = std::clamp<std::int64_t>(x + dx, 0, width - 1);
                    const std::int64_t ny = std::clamp<std::int64_t>(y + dy, 0, height - 1);
                    const auto ni = static_cast<std::size_t>(ny * width + nx);
                    candidates[at++] = (solid && !(*solid)[ni]) ? c0 : src[ni];
                }
            }
            // Together with the strict comparison below, sorting settles ties: of equally near
            // candidates the lowest index wins, wherever it lies in the neighbourhood.
            std::sort(candidates.begin(), candidates.end());
            for (std::size_t k = 0; k < block; ++k) {
                // k runs through the block row by row: at factor 4, k = 6 is column 2 of row 1.
                const std::int64_t hx = x * factor + static_cast<std::int64_t>(k) % factor;
                const std::int64_t hy = y * factor + static_cast<std::int64_t>(k) / factor;
                const std::int32_t* rgb = &guide[static_cast<std::size_t>(3 * (hy * hdWidth + hx))];
                int chosen = candidates[0];
                std::uint64_t chosenDistance = distance(palette, chosen, rgb);
                for (std::size_t c = 1; c < candidates.size(); ++c) {
                    const std::uint64_t d = distance(palette, candidates[c], rgb);
                    if (d < chosenDistance) {
                        chosen = candidates[c];
                        chosenDistance = d;
                    }
                }
                best[k] = chosen;
                // c0 is a candidate, so it is never nearer than the chosen one.
                cost[k] = canonical[static_cast<std::size_t>(chosen)] == canonical[static_cast<std::size_t>(c0)]
                              ? Cost{}
                              : Cost{true, distance(palette, c0, rgb) - chosenDistance};
            }
            // Ranks the block's pixels by cost, earlier ones first on a tie, so the ranks are
            // distinct and exactly block / 2 pixels get c0. At factor 2, costs of loss 10, match,
            // loss 3, match give ranks 3, 0, 2, 1: pixels 1 and 3 take c0, the other two their
            // best candidate. At factor 1, block / 2 is 0 and the best candidate stands.
            for (std::size_t k = 0; k < block; ++k) {
                std::size_t rank = 0;
                for (std::size_t j = 0; j < block; ++j)
                    if (cost[j] < cost[k] || (j < k && cost[j] == cost[k])) ++rank;
                const std::int64_t hx = x * factor + static_cast<std::int64_t>(k) % factor;
                const std::int64_t hy = y * factor + static_cast<std::int64_t>(k) / factor;
                out[static_cast<std::size_t>(hy * hdWidth + hx)] = rank < block / 2 ? c0 : best[k];
            }
        }
    }
    return out;
}

Bytes dilate(Bytes rgb, const std::vector<bool>& solid, std::int64_t width, std::int64_t height) {
    const std::size_t n = pixelCount(width, height);
    checkSize(rgb.size(), 3 * n, "RGB image");
    checkSize(solid.size(), n, "solid mask");
    std::vector<bool> mask = solid;
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    while (true) {
        // With no solid pixel there is no colour to spread, and with all solid nothing is left to
        // fill. In any mixed image some solid pixel touches a transparent one, so each pass makes
        // progress and the loop ends.
        const auto count = static_cast<std::size_t>(std::count(mask.begin(), mask.end(), true));
        if (count == 0 || count == n) return rgb;
        // Sources are judged by the mask as it was at the start of the pass, so colours advance
        // one pixel per pass in each direction. Reading the live mask would let one colour run
        // along a whole row at once.
        const std::vector<bool> start = mask;
        // Above, below, left, right; the image repeats beyond its edges.
        const auto neighbour = [&](int direction, std::size_t x, std::size_t y) {
            switch (direction) {
            // Adding h before subtracting 1 keeps the unsigned value from wrapping below zero at
            // row 0.
            case 0: return (y + h - 1) % h * w + x;
            case 1: return (y + 1) % h * w + x;
            case 2: return y * w + (x + w - 1) % w;
            default: return y * w + (x + 1) % w;
            }
        };
        for (int direction = 0; direction < 4; ++direction) {
            for (std::size_t y = 0; y < h; ++y) {
                for (std::size_t x = 0; x < w; ++x) {
                    const std::size_t p = y * w + x;
                    const std::size_t from = neighbour(direction, x, y);
                    // A pixel filled from an earlier direction is kept, so above wins over below,
                    // then left, then right.
                    if (!start[from] || mask[p]) continue;
                    std::copy_n(rgb.begin() + static_cast<std::ptrdiff_t>(3 * from), 3,
                                rgb.begin() + static_cast<std::ptrdiff_t>(3 * p));
                    mask[p] = true;
                }
            }
        }
    }
}

Bytes scale2x(ByteView image, std::int64_t width, std::int64_t height) {
    const std::size_t n = pixelCount(width, height);
    checkSize(image.size(), n, "image");
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    Bytes out(4 * n);
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            const std::uint8_t p = image[y * w + x];
            // a, b, c and d are the pixels above, right, left and below. At an edge the missing
            // neighbour is replaced by the pixel itself.
            const std::uint8_t a = image[(y == 0 ? 0 : y - 1) * w + x];
            const std::uint8_t b = image[y * w + std::min(x + 1, w - 1)];
            const std::uint8_t c = image[y * w + (x == 0 ? 0 : x - 1)];
            const std::uint8_t d = image[std::min(y + 1, h - 1) * w + x];
            const std::size_t top = 2 * y * 2 * w + 2 * x;
            const std::size_t bottom = top + 2 * w;
            // A corner takes the colour of its two adjacent neighbours when they agree and neither
            // continues to the opposite side. With a and c both 1 and b, d and p 0, only the top
            // left quarter becomes 1, which rounds the step of a diagonal.
            out[top] = (a == c && a != b && d != c) ? a : p;
            out[top + 1] = (a == b && a != c && d != b) ? b : p;
            out[bottom] = (d == c && a != c && d != b) ? c : p;
            out[bottom + 1] = (d == b && a != b && d != c) ? d : p;
        }
    }
    return out;
}

std::pair<std::int64_t, std::int64_t> tileRange(std::int64_t lo, std::int64_t hi, std::int64_t limit) {
    if (lo < 0 || lo > hi || hi > limit)
        throw std::invalid_argument("tile range " + std::to_string(lo) + "…" + std::to_string(hi) + " outside 0…" +
                                    std::to_string(limit));
    // Takes 10…50 with limit 320 to 10…74: 40 pixels lack 24, and all fit above. 290…320 has no
    // room above and grows down to 288…320. When the limit leaves too little room for a whole
    // tile, the full range is taken, so 0…195 with limit 200 becomes 0…200, not a multiple of 32.
    // An empty range stays empty.
    const std::int64_t n = hi - lo;
    const std::int64_t short_ = n % 32 == 0 ? 0 : 32 - n % 32;
    const std::int64_t tiles = limit - n < short_ ? limit : n + short_;
    const std::int64_t extra = tiles - n;
    const std::int64_t up = std::min(limit - hi, extra);
    return {lo - (extra - up), hi + up};
}

} // namespace tarnveil::PixelFilter
