#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/screens/MonitorScreen.hpp"

namespace tarnveil {

// The options dialog. (Only what the World reads of it so far; the dialog itself arrives with the options
// screen.)
class Options {
public:
    std::shared_ptr<MonitorScreen> monitor = std::make_shared<MonitorScreen>();
    bool closed = false;
    bool resumed = false;
    std::optional<std::string> screen; // the page shown

    // Performs a control of the page shown and gives the action it results in.
    std::optional<std::string> activate(const std::string& control);
};

} // namespace tarnveil
