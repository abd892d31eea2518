/*
 * Spreads a 64-bit seed over 624 words of state and turns those words into bit strings and bounded
 * integers. Each draw goes through next32(), which has regenerate() renew the whole block once
 * index_ reaches 624. Bounded draws repeat until a value fits, so one call may use several words,
 * and changing how many words are taken, or their order, shifts all later results.
 */
#include "core/world/PyRandom.hpp"

#include <algorithm>
#include <bit>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "core/data/FormatError.hpp"

namespace tarnveil {

namespace {

constexpr int N = PyRandom::stateWords;
constexpr int M = 397;

// An index of 624 is valid: the block is used up, as right after seeding, and the next draw renews
// it.
void validate(const PyRandom::State& state) {
    if (state.mt.size() != static_cast<std::size_t>(N))
        throw FormatError("random state holds " + std::to_string(state.mt.size()) + " words, not 624");
    if (state.index < 0 || state.index > N)
        throw FormatError("random state index " + std::to_string(state.index) + " outside 0...624");
}

std::optional<std::int64_t> jsonInt64(const nlohmann::json& value) {
    // Unsigned values come first because is_number_integer() also holds for them: 2^63 would pass
    // there and turn negative.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return std::nullopt;
}

} // namespace

// The sign is dropped, so 5 and -5 give one sequence. Unsigned subtraction also covers INT64_MIN,
// whose magnitude 2^63 has no signed form.
PyRandom::PyRandom(std::int64_t seed) {
    // The key is the seed's magnitude in 32-bit words, least significant first, at least one word.
    const std::uint64_t magnitude = seed < 0 ? 0 - static_cast<std::uint64_t>(seed) : static_cast<std::uint64_t>(seed);
    std::uint32_t key[2] = {static_cast<std::uint32_t>(magnitude), static_cast<std::uint32_t>(magnitude >> 32)};
    // A zero high word must not count, since stepping j through it would change the mix: 5 has one
    // word, 2^32 has two.
    const int keyLength = key[1] != 0 ? 2 : 1;

    mt_[0] = 19650218u;
    for (int i = 1; i < N; ++i) mt_[i] = 1812433253u * (mt_[i - 1] ^ (mt_[i - 1] >> 30)) + static_cast<std::uint32_t>(i);

    int i = 1;
    int j = 0;
    // i wraps once within the 624 rounds and ends at 2; the next loop goes on from there, so i
    // must not be reset.
    for (int k = std::max(N, keyLength); k > 0; --k) {
        mt_[i] = (mt_[i] ^ ((mt_[i - 1] ^ (mt_[i - 1] >> 30)) * 1664525u)) + key[j] + static_cast<std::uint32_t>(j);
        ++i;
        ++j;
        if (i >= N) {
            mt_[0] = mt_[N - 1];
            i = 1;
        }
        if (j >= keyLength) j = 0;
    }
    for (int k = N - 1; k > 0; --k) {
        mt_[i] = (mt_[i] ^ ((mt_[i - 1] ^ (mt_[i - 1] >> 30)) * 1566083941u)) - static_cast<std::uint32_t>(i);
        ++i;
        if (i >= N) {
            mt_[0] = mt_[N - 1];
            i = 1;
        }
    }
    // A set bit keeps the state from being all zeros, which would yield zeros for ever.
    mt_[0] = 0x80000000u;
    index_ = N;
}

void PyRandom::regenerate() {
    auto twist = [](std::uint32_t upper, std::uint32_t lower, std::uint32_t far) {
        const std::uint32_t y = (upper & 0x80000000u) | (lower & 0x7FFFFFFFu);
        return far ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u);
    };
    // Split so that no index needs a modulo.
    int i = 0;
    // The block is renewed in place, in ascending order: words 0 to 226 read old words 397 ahead,
    // words 227 to 622 read ones already renewed, starting with word 0.
    for (; i < N - M; ++i) mt_[i] = twist(mt_[i], mt_[i + 1], mt_[i + M]);
    for (; i < N - 1; ++i) mt_[i] = twist(mt_[i], mt_[i + 1], mt_[i + M - N]);
    mt_[N - 1] = twist(mt_[N - 1], mt_[0], mt_[M - 1]);
    index_ = 0;
}

std::uint64_t PyRandom::getrandbits(std::int64_t k) {
    if (k <= 0) {
        next32();
        return 0;
    }
    if (k <= 32) return next32() >> (32 - k);
    const std::uint64_t low = next32();
    // The first word is the low half. With k = 40 the second is shifted by 24, leaving 8 bits for
    // bits 32 to 39.
    const std::uint64_t high = next32() >> (k < 64 ? 64 - k : 0);
    // Words beyond the first two only fill bits above 64.
    for (std::int64_t words = k / 32 + (k % 32 != 0 ? 1 : 0); words > 2; --words) next32();
    return low | (high << 32);
}

std::uint64_t PyRandom::below(std::uint64_t n) {
    // The width is that of n, not n - 1: a bound of 6 draws 3 bits and rejects 6 and 7, a bound of
    // 8 draws 4 bits and rejects 8 to 15.
    const int k = std::bit_width(n);
    std::uint64_t r = getrandbits(k);
    while (r >= n) r = getrandbits(k);
    return r;
}

// Bound 2^64 draws 65 bits per attempt and rejects a set top bit.
std::uint64_t PyRandom::belowTwoTo64() {
    for (;;) {
        const std::uint64_t low = next32();
        const std::uint64_t high = next32();
        if ((next32() >> 31) == 0) return low | (high << 32);
    }
}

std::int64_t PyRandom::randbelow(std::int64_t n) {
    if (n < 1) throw std::invalid_argument("randbelow needs a bound of at least 1, not " + std::to_string(n));
    return static_cast<std::int64_t>(below(static_cast<std::uint64_t>(n)));
}

std::int64_t PyRandom::randint(std::int64_t a, std::int64_t b) {
    if (b < a) throw std::invalid_argument("randint needs a <= b, not " + std::to_string(a) + " > " + std::to_string(b));
    // Unsigned arithmetic wraps instead of overflowing: -3 to 4 gives 8, while the full 64-bit
    // range wraps to 0, which marks that case.
    const std::uint64_t span = static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a) + 1;
    const std::uint64_t r = span == 0 ? belowTwoTo64() : below(span);
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + r);
}

PyRandom::State PyRandom::state() const {
    return State{std::vector<std::uint32_t>(mt_.begin(), mt_.end()), index_};
}

void PyRandom::setState(const State& state) {
    validate(state);
    std::copy(state.mt.begin(), state.mt.end(), mt_.begin());
    index_ = static_cast<int>(state.index);
}

nlohmann::json PyRandom::State::toJSON() const {
    return nlohmann::json{{"mt", mt}, {"index", index}};
}

PyRandom::State PyRandom::State::fromJSON(const nlohmann::json& object) {
    if (!object.is_object() || !object.contains("mt") || !object.contains("index") || !object.at("mt").is_array())
        throw FormatError("random state is not an object with \"mt\" and \"index\"");
    State state;
    const auto index = jsonInt64(object.at("index"));
    if (!index) throw FormatError("random state index is not an integer");
    state.index = *index;
    const nlohmann::json& words = object.at("mt");
    if (words.size() != static_cast<std::size_t>(N))
        throw FormatError("random state holds " + std::to_string(words.size()) + " words, not 624");
    state.mt.reserve(words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        const auto word = jsonInt64(words[i]);
        if (!word || *word < 0 || *word > 0xFFFFFFFF)
            throw FormatError("random state word " + std::to_string(i) + " is not an unsigned 32-bit integer");
        state.mt.push_back(static_cast<std::uint32_t>(*word));
    }
    validate(state);
    return state;
}

} // namespace tarnveil
