#pragma once

#include <string>

namespace tarnveil {

// A block of script. (Its statements arrive with the parser.)
struct ScriptBlock {
    std::string name;
};

} // namespace tarnveil
