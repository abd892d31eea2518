#pragma once

#include <memory>
#include <string>

#include "host/HostLog.hpp"

namespace tarnveil {

// The host log on standard error: "<tag>: <text>" and a newline, one write per line, unbuffered.
class SDLLog : public HostLog {
public:
    void info(const std::string& tag, const std::string& text) override;
    void error(const std::string& tag, const std::string& text) override;
};

// Passes only error lines on: the audio scheduler's per-voice trace stays out of the log.
class ErrorsOnly : public HostLog {
public:
    explicit ErrorsOnly(std::shared_ptr<HostLog> log) : log(std::move(log)) {}

    void info(const std::string&, const std::string&) override {}
    void error(const std::string& tag, const std::string& text) override {
        if (log) log->error(tag, text);
    }

    std::shared_ptr<HostLog> log;
};

} // namespace tarnveil
