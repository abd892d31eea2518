#pragma once

#include <string>

#include "core/data/FormatError.hpp"

namespace tarnveil::fixtures {

// The text of the FormatError that `f` throws, or "no error".
template <typename F>
std::string errorOf(F&& f) {
    try {
        f();
    } catch (const FormatError& e) {
        return e.what();
    }
    return "no error";
}

} // namespace tarnveil::fixtures
