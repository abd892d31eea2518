#pragma once

#include <functional>
#include <string>

namespace tarnveil::fixtures {

// The text of the FormatError the call throws, or "no error"; any other exception passes on.
std::string formatErrorOf(const std::function<void()>& call);

} // namespace tarnveil::fixtures
