#pragma once

#include <span>

#include "core/data/Bytes.hpp"
#include "core/render/Skeleton.hpp"

namespace tarnveil::fixtures {

// The 39-byte LIMB records of the limbs, one after another.
Bytes limbRecords(std::span<const Limb> limbs);
// A skeleton file: FORM SKEL { LIMB records }.
Bytes skeletonFile(std::span<const Limb> limbs);

} // namespace tarnveil::fixtures
