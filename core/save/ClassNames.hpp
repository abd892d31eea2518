#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/data/Bytes.hpp"
#include "core/data/GameFolder.hpp"

namespace tarnveil {

// Class names of the task kernel, read from the data segment of the game's executable.
class ClassNames {
public:
    static constexpr std::int64_t dataSegment = 1038336; // file offset of the data segment
    static constexpr std::int64_t probeOffset = 1077912; // "StdIntHandler" in the expected executable
    static constexpr std::int64_t maxName = 40;

    // None unless the executable is the one whose layout we know.
    static std::optional<ClassNames> fromExe(Bytes exe);
    // "TARNVEIL.EXE" of the game folder; none when missing, unreadable or not the expected one.
    static std::optional<ClassNames> fromGame(const GameFolder& game);

    // The name at data-segment offset p: at most 40 bytes up to a NUL, cut at the end of the file.
    std::string name(std::int64_t p) const;

private:
    explicit ClassNames(Bytes exe) : exe_(std::move(exe)) {}
    Bytes exe_;
};

} // namespace tarnveil
