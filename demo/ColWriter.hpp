#pragma once

#include <span>

#include "core/data/Bytes.hpp"
#include "core/render/ColVolume.hpp"

namespace tarnveil::fixtures {

// A ".COL" file: 6-byte records (limb, mode, half), written as given, half-size 0 included.
Bytes colFile(std::span<const ColVolume> volumes);

} // namespace tarnveil::fixtures
