#pragma once

#include <limits>

namespace tarnveil::fixtures {

// The values outside the finite doubles, for readers that must refuse or clamp them.
inline constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
inline constexpr double inf = std::numeric_limits<double>::infinity();

} // namespace tarnveil::fixtures
