#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tarnveil {

// The game's one source of random numbers: MT19937 seeded by init_by_array, drawing bounded integers by
// rejection on whole bit strings, so that every seed gives the sequence of Python 3's random.Random(seed).
class PyRandom {
public:
    static constexpr int stateWords = 624;

    struct State {
        std::vector<std::uint32_t> mt;
        std::int64_t index = 0;

        bool operator==(const State&) const = default;

        // {"index": <integer>, "mt": [624 integers]}
        nlohmann::json toJSON() const;
        // Throws FormatError unless the object holds 624 unsigned 32-bit words and an index in 0...624.
        static State fromJSON(const nlohmann::json& object);
    };

    explicit PyRandom(std::int64_t seed = 0);

    std::uint32_t next32() {
        if (index_ >= stateWords) regenerate();
        std::uint32_t y = mt_[index_++];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9D2C5680u;
        y ^= (y << 15) & 0xEFC60000u;
        y ^= y >> 18;
        return y;
    }

    // The next k bits (their low 64 when k exceeds 64); k of 0 or below gives 0 and still draws one word.
    std::uint64_t getrandbits(std::int64_t k);
    // 0 to n − 1; throws std::invalid_argument when n is below 1 (nothing could be drawn).
    std::int64_t randbelow(std::int64_t n);
    // a to b over the whole 64-bit range; throws std::invalid_argument when b is below a.
    std::int64_t randint(std::int64_t a, std::int64_t b);

    State state() const;
    // Throws FormatError, leaving the generator as it was, unless the state has 624 words and an index in 0...624.
    void setState(const State& state);

private:
    void regenerate();
    std::uint64_t below(std::uint64_t n); // n ≥ 1
    std::uint64_t belowTwoTo64();

    std::array<std::uint32_t, stateWords> mt_{};
    int index_ = stateWords;
};

} // namespace tarnveil
