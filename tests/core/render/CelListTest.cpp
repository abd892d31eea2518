/*
 * Checks sortCels against std::stable_sort with paintedBefore, on lists drawn from seeded random
 * generators so that each run sees the same cels. The lists come from one builder, which the tests
 * then shuffle, give fresh depths or spoil with a NaN. Where the depths are numbers, the whole
 * sorted lists must be equal, so a swap of two tied cels shows up. With a NaN depth the order is
 * left open and only the set of cels is compared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "core/render/CelList.hpp"

using namespace tarnveil;

namespace {

// Few distinct depths, so that many cels tie; -0 and 0 are the same depth, and the 4096s differ only in their
// lowest bits.
double someDepth(std::mt19937& rng) {
    static const std::vector<double> depths{
        -0.0, 0.0, 1.5, 100, 100.25, 99999, -3, 1e300, 4096.0, 4096.000000001, 4096.000000002};
    return depths[rng() % depths.size()];
}

// Sprites, flats, then figure polygons, as the compositor builds them.
std::vector<Cel> asBuilt(std::mt19937& rng, std::size_t n) {
    std::vector<Cel> cels;
    // Integer division leaves short lists without some kinds: 1000 gives 100 sprites, 50 flats and
    // 850 polygons, 15 gives one sprite and no flat, and below 10 there are only polygons.
    const std::size_t sprites = n / 10, flats = n / 20;
    for (std::size_t k = 0; k < sprites; ++k)
        cels.push_back({someDepth(rng), 0, static_cast<std::int64_t>(k), 0, static_cast<int>(k), false});
    for (std::size_t k = 0; k < flats; ++k)
        cels.push_back(
            {someDepth(rng), 0, 1000000 + static_cast<std::int64_t>(k), 0, static_cast<int>(k), true});
    for (std::size_t p = 0; cels.size() < n; ++p)
        cels.push_back({someDepth(rng), 1, static_cast<std::int64_t>(p / 50 * 100000 + p % 50),
                        static_cast<int>(p / 50), static_cast<int>(p % 50), false});
    return cels;
}

std::vector<Cel> shuffled(std::mt19937& rng, std::size_t n) {
    std::vector<Cel> cels = asBuilt(rng, n);
    std::shuffle(cels.begin(), cels.end(), rng);
    // Cels that tie in order as well as depth and kind can then be told apart only by their place
    // in the input, which the sort must keep.
    for (Cel& c : cels) c.order %= 7; // equal orders too
    return cels;
}

} // namespace

TEST(CelListTest, SortsAsAStableSortByPaintingOrder) {
    std::mt19937 rng(11);
    for (std::size_t n : {0, 1, 2, 15, 16, 17, 255, 256, 257, 1000, 6000}) {
        for (bool built : {true, false}) {
            const std::vector<Cel> cels = built ? asBuilt(rng, n) : shuffled(rng, n);
            std::vector<Cel> expected = cels;
            std::stable_sort(expected.begin(), expected.end(), paintedBefore);
            std::vector<Cel> actual = cels;
            sortCels(actual);
            EXPECT_EQ(actual, expected) << n << (built ? " as built" : " shuffled");
        }
    }
}

TEST(CelListTest, ADepthThatIsNotANumberLosesNoCel) {
    std::mt19937 rng(5);
    for (std::size_t n : {40, 600}) {
        std::vector<Cel> cels = asBuilt(rng, n);
        cels[n / 10].depth = std::numeric_limits<double>::quiet_NaN(); // a flat
        std::vector<Cel> sorted = cels;
        sortCels(sorted);
        // Leaves depth out, since a NaN would break the strict ordering std::sort needs. The four
        // fields differ between any two cels built here, so both lists end up in one definite
        // order.
        auto byIdentity = [](const Cel& a, const Cel& b) {
            return std::tie(a.kind, a.flat, a.fig, a.poly) < std::tie(b.kind, b.flat, b.fig, b.poly);
        };
        std::sort(cels.begin(), cels.end(), byIdentity);
        std::sort(sorted.begin(), sorted.end(), byIdentity);
        ASSERT_EQ(sorted.size(), cels.size());
        for (std::size_t i = 0; i < cels.size(); ++i) {
            EXPECT_EQ(sorted[i].fig, cels[i].fig);
            EXPECT_EQ(sorted[i].poly, cels[i].poly);
            EXPECT_EQ(sorted[i].flat, cels[i].flat);
        }
    }
}

// Depths as a scene has them: thousands of distinct values in a narrow band, some repeated, or spread over
// many orders of magnitude and both signs.
TEST(CelListTest, ManyDistinctDepthsSortAsAStableSort) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> band(3000, 6500), exponent(-3, 6);
    // In the last kind the step 0x1p-40 is the spacing of doubles just above 4096, so its 64
    // depths are direct neighbours.
    const std::vector<std::function<double()>> kinds{
        [&] { return band(rng); },
        [&] { return rng() % 4 ? band(rng) : std::floor(band(rng) / 50) * 50; },
        [&] { return (rng() % 2 ? 1 : -1) * std::pow(10.0, exponent(rng)); },
        [&] { return 4096 + static_cast<double>(rng() % 64) * 0x1p-40; },
    };
    for (std::size_t k = 0; k < kinds.size(); ++k)
        for (std::size_t n : {300, 5000}) {
            std::vector<Cel> cels = asBuilt(rng, n);
            for (Cel& c : cels) c.depth = kinds[k]();
            std::vector<Cel> expected = cels;
            std::stable_sort(expected.begin(), expected.end(), paintedBefore);
            sortCels(cels);
            EXPECT_EQ(cels, expected) << "kind " << k << ", " << n;
        }
}
