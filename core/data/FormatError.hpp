#pragma once

#include <stdexcept>
#include <string>

namespace tarnveil {

// The one error every file reader throws; its text names what was wrong and where.
class FormatError : public std::runtime_error {
public:
    explicit FormatError(const std::string& description) : std::runtime_error(description) {}
    std::string description() const { return what(); }
};

} // namespace tarnveil
