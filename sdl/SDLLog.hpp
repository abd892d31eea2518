#pragma once

#include <memory>
#include <string>

namespace tarnveil {

// The host log on standard error: "<tag>: <text>" and a newline, one write per line, unbuffered.
struct SDLLog {
    void info(const std::string& tag, const std::string& text);
    void error(const std::string& tag, const std::string& text);
};

} // namespace tarnveil
