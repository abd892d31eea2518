#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tarnveil {

// A palette fade in force: every 6-bit level scaled by s/256, or every colour black.
class PaletteFade {
public:
    static PaletteFade scale(std::int64_t s) { return PaletteFade(false, s); }
    static PaletteFade black() { return PaletteFade(true, 0); }

    bool isBlack() const { return black_; }
    std::int64_t factor() const { return factor_; }

    bool operator==(const PaletteFade&) const = default;

private:
    PaletteFade(bool black, std::int64_t factor) : black_(black), factor_(factor) {}
    bool black_ = false;
    std::int64_t factor_ = 0;
};

// The World's palette, fade and screen-shake state.
struct PresentationState {
    std::int64_t palState = 0; // 0 shown, 1 fading down, 2 hidden, 3 fading up
    std::optional<PaletteFade> fade;
    std::optional<std::vector<std::int64_t>> installed; // 768 6-bit levels
    std::optional<std::int64_t> fadeHandle;
    std::vector<std::int64_t> cp{0, 0, 0}; // red, green, blue offsets
    std::int64_t cpTicks = 0;
    std::optional<std::int64_t> cpAge;
    std::int64_t rumbleAmp = 0;
    std::int64_t rumbleX = 0;
    std::int64_t rumbleY = 0;
    std::int64_t rumbleVX = 0;
    std::int64_t rumbleVY = 0;
    std::int64_t rumbleXP = 0;
    std::int64_t rumbleYP = 0;
    std::int64_t rumbleSeed = 0;

    bool operator==(const PresentationState&) const = default;
};

} // namespace tarnveil
