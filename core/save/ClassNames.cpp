/*
 * Takes an executable only if the probe text stands at its fixed offset, then looks names up in
 * the bytes it keeps; a negative offset gives an empty name.
 */
#include "core/save/ClassNames.hpp"

namespace tarnveil {

std::optional<ClassNames> ClassNames::fromExe(Bytes exe) {
    if (cString(probeOffset, probeOffset + maxName, exe) != "StdIntHandler") return std::nullopt;
    return ClassNames(std::move(exe));
}

std::optional<ClassNames> ClassNames::fromGame(const GameFolder& game) {
    try {
        return fromExe(game.read("TARNVEIL.EXE"));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string ClassNames::name(std::int64_t p) const {
    if (p < 0) return {};
    return cString(dataSegment + p, dataSegment + p + maxName, exe_);
}

} // namespace tarnveil
