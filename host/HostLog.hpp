#pragma once

#include <string>

namespace tarnveil {

// A sink for tagged log lines ("game", "audio", "settings", …).
class HostLog {
public:
    virtual ~HostLog() = default;

    virtual void info(const std::string& tag, const std::string& text) = 0;
    virtual void error(const std::string& tag, const std::string& text) = 0;
};

} // namespace tarnveil
