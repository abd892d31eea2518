/*
 * Builds a zero-filled MZ image just large enough for the class names and the probe text, and
 * copies each to its fixed offset.
 */
#include "demo/GameExeWriter.hpp"

#include <algorithm>

#include "core/save/ClassNames.hpp"
#include "demo/KernelSlotWriter.hpp"

namespace tarnveil::fixtures {

Bytes gameExecutable(const std::map<std::uint16_t, std::string>& extra) {
    std::map<std::uint16_t, std::string> names = extra;
    // An entry from `extra` wins over the kernel's name at the same offset, since emplace leaves
    // an existing key alone.
    for (const KernelClass& c : kernelClasses()) names.emplace(c.namePtr, c.name);

    std::size_t size = ClassNames::probeOffset + ClassNames::maxName;
    // The extra byte keeps a zero after the last name.
    for (const auto& [p, name] : names) size = std::max(size, ClassNames::dataSegment + p + name.size() + 1);
    Bytes exe(size, 0);
    exe[0] = 'M';
    exe[1] = 'Z';
    for (const auto& [p, name] : names) std::copy(name.begin(), name.end(), exe.begin() + ClassNames::dataSegment + p);
    const std::string probe = "StdIntHandler";
    std::copy(probe.begin(), probe.end(), exe.begin() + ClassNames::probeOffset);
    return exe;
}

} // namespace tarnveil::fixtures
