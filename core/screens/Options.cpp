#include "core/screens/Options.hpp"

namespace tarnveil {

std::optional<std::string> Options::activate(const std::string& control) {
    (void)control;
    return std::nullopt;
}

} // namespace tarnveil
