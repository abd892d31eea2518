/*
 * Compares a random generator with Python's random.Random, bit for bit. A table recorded from
 * Python holds, for several seeds, parts of the seeded state and the results of a fixed series of
 * calls, which drawSequence repeats in the same order. Further cases count the 32-bit words each
 * operation uses, because one word too many or too few would shift all later results. The rest
 * covers refused bounds and saving the state to JSON and back, including states that must be
 * rejected without touching the generator.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/data/FormatError.hpp"
#include "core/world/PyRandom.hpp"
#include "tests/support/ErrorText.hpp"

using namespace tarnveil;
using tarnveil::fixtures::errorOf;

namespace {

// The trailing underscores keep these names apart from the INT64_MIN and INT64_MAX macros of the
// standard header, which the preprocessor would replace.
constexpr std::int64_t INT64_MIN_ = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t INT64_MAX_ = std::numeric_limits<std::int64_t>::max();

// One recorded seed. mt[0] is not stored because seeding leaves the same value there for each
// seed; the test checks it separately. Negative draws are kept as their unsigned 64-bit pattern,
// so -3 reads 0xfffffffffffffffd.
struct SeedCase {
    std::int64_t seed;
    std::array<std::uint32_t, 4> afterSeeding; // mt[1], mt[2], mt[623], index
    std::vector<std::uint64_t> draws;          // the sequence of drawSequence, as unsigned 64-bit
};

// Generated once with Python 3.11: r = random.Random(seed); r.getstate(); then the calls of drawSequence
// (getrandbits(k) and randint results masked to 64 bits).
const std::vector<SeedCase> pythonSequences = {
    {0, {766982754u, 497961170u, 2902720905u, 624u},
     {0xd82c07cdu, 0x629f6fbeu, 0xc2094cacu, 0xe3e70682u, 0x0u, 0x5u, 0x21242f1du, 0x1f728b4fau, 0x67a97c65c1e5u, 0xc8a70639eb1167b3u, 0x4da5e709d4713d60u, 0x5ba91faf7a024204u, 0x0u, 0x0u, 0x1u, 0x2u, 0x305u, 0x1846d424u, 0xe6f4590bu, 0x4f65d4d9u, 0x4b83bad640fbu, 0x2a43e70faf19922au, 0x47a7f98f78de5857u, 0x3u, 0x0u, 0x4u, 0xfa1d50068d723104u, 0xff18e0242af9fc3u, 0x97e0aa3c03983ca8u, 0xe8d4a51006u, 0x20116be5ab0c1681u, 0xd5485822de1b372au, 0x99e8c828u, 0x542bd75u, 0x64d02759u}},
    {5, {2796186638u, 190942503u, 957143377u, 624u},
     {0x9f767c45u, 0x4164d839u, 0xbde5c099u, 0x5bc8fbbcu, 0x1u, 0x58u, 0x78a235f5u, 0x1d76d4330u, 0xec1da6eb8c9eu, 0x76ce2ef87b0b125u, 0x77330bdbd7210dffu, 0x3fc1ea36f17fd374u, 0x0u, 0x0u, 0x1u, 0x7u, 0x379u, 0x3f1f65a8u, 0x3fd42359u, 0xbb2edb20u, 0x11e30687c966cu, 0x146de92f63b229f1u, 0x6608e9abc30d8b76u, 0x3u, 0xfffffffffffffffdu, 0x5u, 0xf1e0c07e9e115e4bu, 0x74513021da8978u, 0xb59eeefb015c33b2u, 0xe8d4a51003u, 0x7b7ff337f5cae3bfu, 0xaa9eba0cdf561d80u, 0x70f33d90u, 0x8a2564dau, 0x5b8c95feu}},
    {-5, {2796186638u, 190942503u, 957143377u, 624u},
     {0x9f767c45u, 0x4164d839u, 0xbde5c099u, 0x5bc8fbbcu, 0x1u, 0x58u, 0x78a235f5u, 0x1d76d4330u, 0xec1da6eb8c9eu, 0x76ce2ef87b0b125u, 0x77330bdbd7210dffu, 0x3fc1ea36f17fd374u, 0x0u, 0x0u, 0x1u, 0x7u, 0x379u, 0x3f1f65a8u, 0x3fd42359u, 0xbb2edb20u, 0x11e30687c966cu, 0x146de92f63b229f1u, 0x6608e9abc30d8b76u, 0x3u, 0xfffffffffffffffdu, 0x5u, 0xf1e0c07e9e115e4bu, 0x74513021da8978u, 0xb59eeefb015c33b2u, 0xe8d4a51003u, 0x7b7ff337f5cae3bfu, 0xaa9eba0cdf561d80u, 0x70f33d90u, 0x8a2564dau, 0x5b8c95feu}},
    {4294967296, {3247729875u, 1917745790u, 2855728268u, 624u},
     {0x1ced31d7u, 0x59ef8bbcu, 0x6af6d506u, 0xef49e4d2u, 0x0u, 0x2u, 0x4e4ce384u, 0x1e047a393u, 0x54ddc3284361u, 0x8bacf78ad67ce86cu, 0x73aa3044fea64d65u, 0x1365e840235985fau, 0x0u, 0x1u, 0x1u, 0x6u, 0x1eau, 0x765522d3u, 0xe375f4fdu, 0xb58a696fu, 0x11f358f5bdf41u, 0x135569c3f0fc3bc7u, 0x41a9d03596ce0dbfu, 0x3u, 0xfffffffffffffffdu, 0x5u, 0x81402e94fca876ecu, 0xc42031db9cb9fecu, 0x8509e787b52d18cfu, 0xe8d4a51004u, 0xaa86935d38a1d990u, 0xf494dbe65a197546u, 0xba701d28u, 0x79ad31d6u, 0x8f809f35u}},
    {9223372036854775807, {2514297873u, 2938738376u, 1194457675u, 624u},
     {0x510fa39fu, 0xa81394c8u, 0xa19a35cbu, 0x21f7a760u, 0x1u, 0x3eu, 0x3a0b1a44u, 0x1bf750bcu, 0xb707c6015176u, 0xbeb55f1bdc94dbcbu, 0x468b7be896b88222u, 0x5c31d50fb51d0422u, 0x0u, 0x0u, 0x0u, 0x3u, 0x381u, 0x2bbe6385u, 0x8ea0a9f2u, 0xcd1429b2u, 0x1e35a67497fe8u, 0x3264389cbb00ebf9u, 0x6b1a23c6552f1039u, 0x3u, 0x4u, 0x2u, 0x5d9d0311880f08bcu, 0x39a6600c541dd182u, 0x9fc70f28a2a545c4u, 0xe8d4a51007u, 0xa4a0a56e7d14858eu, 0x507b0c3e5cbcb43eu, 0x43c27ec8u, 0xeaff9615u, 0x4120dfadu}},
    {INT64_MIN_, {3899111079u, 4045608906u, 3746104590u, 624u},
     {0x8dafd108u, 0x64d61bfeu, 0xf0cc1c28u, 0x3596ee48u, 0x0u, 0x7cu, 0x6cf6f90du, 0x808c8763u, 0xc1075b6a42beu, 0x80cdf971554aae48u, 0x7559f9364e23b0e5u, 0xf6cd32caab5f1254u, 0x0u, 0x0u, 0x1u, 0x8u, 0x33eu, 0x29d68682u, 0xbb61f89du, 0x670d8346u, 0x1b06455e5f82eu, 0x2ce029d3f1be8186u, 0x2304a346c0587676u, 0x3u, 0xffffffffffffffffu, 0x5u, 0x161b0cc5bd2788dau, 0x5eadf07964656111u, 0xa1be2e982a364784u, 0xe8d4a51004u, 0xab812ff33ebbae6cu, 0x79ef8a7fb6df807au, 0x5ef1ef68u, 0xd271bc50u, 0xf48d0802u}},
};

// Makes 35 recorded draws: 4 + 8 + 11 + 9 + 3. Each call advances the shared generator, so adding,
// removing or reordering one invalidates the results after it in the table.
std::vector<std::uint64_t> drawSequence(PyRandom& r) {
    std::vector<std::uint64_t> out;
    for (int i = 0; i < 4; ++i) out.push_back(r.getrandbits(32));
    // The widths lie around the 32-bit and 64-bit limits. For 65 and 100 bits only the low 64 are
    // returned, matching the masked table.
    for (std::int64_t k : {1, 7, 31, 33, 48, 64, 65, 100}) out.push_back(r.getrandbits(k));
    // Bounds at and just above powers of two test the bit count: 2^32 needs 33 bits, although its
    // largest result fits in 32.
    for (std::int64_t n : {std::int64_t(1), std::int64_t(2), std::int64_t(3), std::int64_t(10), std::int64_t(1000),
                           std::int64_t(1) << 31, std::int64_t(1) << 32, (std::int64_t(1) << 32) + 1,
                           std::int64_t(1000000000000000), (std::int64_t(1) << 62) + 1, INT64_MAX_})
        out.push_back(static_cast<std::uint64_t>(r.randbelow(n)));
    // The full int64 range holds 2^64 values, one more than an unsigned 64-bit width can express,
    // and from INT64_MIN to 0 there are 2^63 + 1, too many for a signed width. Equal bounds leave
    // a single possible result.
    const std::pair<std::int64_t, std::int64_t> bounds[] = {
        {3, 3}, {-5, 5}, {1, 6}, {INT64_MIN_, INT64_MAX_}, {0, INT64_MAX_}, {INT64_MIN_, 0},
        {1000000000000, 1000000000007}, {INT64_MIN_, INT64_MAX_}, {INT64_MIN_, INT64_MAX_}};
    for (auto [a, b] : bounds) out.push_back(static_cast<std::uint64_t>(r.randint(a, b)));
    // A block has 624 words, so 1000 discarded draws pass at least one regeneration before the
    // last three are recorded.
    for (int i = 0; i < 1000; ++i) r.getrandbits(32);
    for (int i = 0; i < 3; ++i) out.push_back(r.getrandbits(32));
    return out;
}

// How many 32-bit words an operation draws, measured against a twin generator.
template <typename Op>
int wordsDrawn(PyRandom r, Op op) {
    // r is a copy, so the caller's generator stays put and each measurement starts from the same
    // state. Twins are advanced by 0 to 9 words until one matches the state after op; -1 means
    // that none did.
    const PyRandom before = r;
    op(r);
    for (int words = 0; words < 10; ++words) {
        PyRandom twin = before;
        for (int i = 0; i < words; ++i) twin.next32();
        if (twin.state() == r.state()) return words;
    }
    return -1;
}

} // namespace

TEST(PyRandomTest, ReproducesPythonForEverySeed) {
    for (const SeedCase& c : pythonSequences) {
        PyRandom r(c.seed);
        // The state is taken before any draw, since the first draw rewrites the words.
        const PyRandom::State seeded = r.state();
        EXPECT_EQ(seeded.mt[0], 0x80000000u) << c.seed;
        EXPECT_EQ((std::array<std::uint32_t, 4>{seeded.mt[1], seeded.mt[2], seeded.mt[623],
                                                static_cast<std::uint32_t>(seeded.index)}),
                  c.afterSeeding)
            << c.seed;
        EXPECT_EQ(drawSequence(r), c.draws) << c.seed;
    }
}

TEST(PyRandomTest, SeedKeysFollowTheMagnitude) {
    EXPECT_EQ(PyRandom(5).state(), PyRandom(-5).state());
    // Seeds 0 and 2^32 share their low 32 bits, so a seed cut to one word would make these states
    // equal. The sign, in contrast, is dropped: 5 and -5 seed alike.
    EXPECT_NE(PyRandom(0).state(), PyRandom(std::int64_t(1) << 32).state());
    EXPECT_EQ(PyRandom().state(), PyRandom(0).state());
}

TEST(PyRandomTest, FirstDrawRegeneratesTheWords) {
    PyRandom r(0);
    // Index 624 means that no unused word is left. The first draw therefore rebuilds the whole
    // block, takes word 0 and leaves the index at 1.
    EXPECT_EQ(r.state().index, 624);
    const auto before = r.state().mt;
    r.next32();
    EXPECT_EQ(r.state().index, 1);
    EXPECT_NE(r.state().mt, before);
}

TEST(PyRandomTest, WordsDrawnPerOperation) {
    PyRandom r(7);
    // A bound of 1 still draws a bit and repeats while it is not below 1. The single word counted
    // here depends on seed 7, whose first bit is 0.
    EXPECT_EQ(wordsDrawn(r, [](PyRandom& g) { EXPECT_EQ(g.randbelow(1), 0); }), 1);
    EXPECT_EQ(wordsDrawn(r, [](PyRandom& g) { EXPECT_EQ(g.randint(3, 3), 3); }), 1);
    // Bit counts of zero and below return 0 but still use up one word.
    EXPECT_EQ(wordsDrawn(r, [](PyRandom& g) { EXPECT_EQ(g.getrandbits(0), 0u); }), 1);
    EXPECT_EQ(wordsDrawn(r, [](PyRandom& g) { EXPECT_EQ(g.getrandbits(-4), 0u); }), 1);
    EXPECT_EQ(wordsDrawn(r, [](PyRandom& g) { g.getrandbits(33); }), 2);
    // Words are drawn whole: 97 bits take three full words and one bit of a fourth.
    EXPECT_EQ(wordsDrawn(r, [](PyRandom& g) { g.getrandbits(97); }), 4);
    // 2^32 has 33 bits: two words per attempt.
    EXPECT_EQ(wordsDrawn(r, [](PyRandom& g) { g.randbelow(std::int64_t(1) << 32); }) % 2, 0);

    PyRandom a(3), b(3);
    const std::uint32_t word = b.next32();
    EXPECT_EQ(a.getrandbits(32), word);
    PyRandom c(3);
    // Fewer than 32 bits come from the top of the word, so a single bit is bit 31, not bit 0.
    EXPECT_EQ(c.getrandbits(1), word >> 31);
}

TEST(PyRandomTest, BoundsOutsideTheDomainAreRefusedWithoutDrawing) {
    PyRandom r(11);
    // The bounds have to be checked before any word is taken; otherwise a refused call would shift
    // the results that follow.
    const PyRandom::State before = r.state();
    EXPECT_THROW(r.randbelow(0), std::invalid_argument);
    EXPECT_THROW(r.randbelow(-3), std::invalid_argument);
    EXPECT_THROW(r.randbelow(INT64_MIN_), std::invalid_argument);
    EXPECT_THROW(r.randint(5, 4), std::invalid_argument);
    EXPECT_EQ(r.state(), before);
}

TEST(PyRandomTest, StateRoundTripsThroughJSON) {
    PyRandom r(2024);
    // 700 draws use the first block of 624 and 76 words of the second, hence the index 76 below.
    for (int i = 0; i < 700; ++i) r.next32();
    const nlohmann::json encoded = nlohmann::json::parse(r.state().toJSON().dump());
    ASSERT_EQ(encoded.at("mt").size(), 624u);
    EXPECT_EQ(encoded.at("index"), 76);

    // Seeding with 1 makes sure that the matching draws come from the restored state. The 1000
    // draws also run past the end of the restored block.
    PyRandom restored(1);
    restored.setState(PyRandom::State::fromJSON(encoded));
    EXPECT_EQ(restored.state(), r.state());
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(restored.randint(-100, 100), r.randint(-100, 100));
}

TEST(PyRandomTest, BrokenStatesAreRefused) {
    const PyRandom::State good = PyRandom(9).state();
    auto withWords = [&](std::size_t n) {
        PyRandom::State s = good;
        // Resizing cuts words off or appends zeros, so only the length is wrong.
        s.mt.resize(n);
        return s;
    };
    auto withIndex = [&](std::int64_t index) {
        PyRandom::State s = good;
        s.index = index;
        return s;
    };
    const struct {
        PyRandom::State state;
        const char* message;
    } broken[] = {
        {withWords(623), "random state holds 623 words, not 624"},
        {withWords(625), "random state holds 625 words, not 624"},
        {withWords(0), "random state holds 0 words, not 624"},
        {withIndex(-1), "random state index -1 outside 0...624"},
        {withIndex(625), "random state index 625 outside 0...624"},
    };
    for (const auto& c : broken) {
        // One draw moves this generator away from a freshly seeded state, so a partial overwrite
        // or a reset would show in the comparison.
        PyRandom r(4);
        r.next32();
        const PyRandom::State before = r.state();
        EXPECT_EQ(errorOf([&] { r.setState(c.state); }), c.message);
        EXPECT_EQ(r.state(), before);
        // toJSON writes a broken state as it is, which lets the same cases reach fromJSON and
        // expect the same message there.
        EXPECT_EQ(errorOf([&] { PyRandom::State::fromJSON(c.state.toJSON()); }), c.message);
    }
    // Both ends of the index range are valid: 0 has the whole block ahead, 624 has it used up.
    EXPECT_NO_THROW(PyRandom().setState(withIndex(0)));
    EXPECT_NO_THROW(PyRandom().setState(withIndex(624)));

    nlohmann::json words = good.toJSON();
    // 2^32 is one above the largest word. A plain conversion would turn it into 0, -1 into
    // 4294967295 and 1.5 into 1, so each must be refused instead.
    words["mt"][5] = 4294967296LL;
    EXPECT_THROW(PyRandom::State::fromJSON(words), FormatError);
    words["mt"][5] = -1;
    EXPECT_THROW(PyRandom::State::fromJSON(words), FormatError);
    words["mt"][5] = "7";
    EXPECT_THROW(PyRandom::State::fromJSON(words), FormatError);
    words["mt"][5] = 1.5;
    EXPECT_THROW(PyRandom::State::fromJSON(words), FormatError);
    nlohmann::json index = good.toJSON();
    index["index"] = "3";
    EXPECT_THROW(PyRandom::State::fromJSON(index), FormatError);
    // These are wrong in shape: an array instead of an object, a missing member, and a number
    // where the list of words belongs.
    for (const char* text : {R"([1, 2])", R"({"mt": []})", R"({"index": 3})", R"({"mt": 5, "index": 3})"})
        EXPECT_THROW(PyRandom::State::fromJSON(nlohmann::json::parse(text)), FormatError) << text;
}
