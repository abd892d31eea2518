/*
 * Runs a call and hands back the message of its FormatError, so tests can compare the text.
 */
#include "tests/support/FormatErrorText.hpp"

#include "core/data/FormatError.hpp"

namespace tarnveil::fixtures {

std::string formatErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const FormatError& e) {
        return e.what();
    }
    return "no error";
}

} // namespace tarnveil::fixtures
