#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "core/data/Bytes.hpp"

namespace tarnveil::fixtures {

// A stand-in for the game's executable, just long enough to hold its data segment: the kernel's class
// names (KernelSlotWriter's table, plus `extra` by data-segment offset) and the "StdIntHandler" probe.
Bytes gameExecutable(const std::map<std::uint16_t, std::string>& extra = {});

} // namespace tarnveil::fixtures
