#pragma once

#include <memory>

#include "core/script/ScriptStmt.hpp"

namespace tarnveil {

// One running instance of a script block. (The scheduler's fields arrive with the interpreter.)
class ScriptProcess {
public:
    std::shared_ptr<ScriptBlock> block;
};

} // namespace tarnveil
