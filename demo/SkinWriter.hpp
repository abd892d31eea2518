#pragma once

#include <span>

#include "core/data/Bytes.hpp"

namespace tarnveil::fixtures {

// A skin file: FORM SKIN { LINK, one 16-bit limb index per vertex }.
Bytes skinFile(std::span<const int> links);

} // namespace tarnveil::fixtures
