#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/GameText.hpp"
#include "core/script/ScriptValue.hpp"
#include "core/world/NativeHelpers.hpp"

namespace tarnveil {

class Figure;
class ScriptProcess;
class World;

// One statement or function call as the dispatch rules see it.
struct DispatchCall {
    World& world;
    const std::string& name;
    const std::vector<ScriptValue>& args;
    const std::shared_ptr<ScriptProcess>& process;
    const std::shared_ptr<Figure>& figure;

    std::size_t count() const { return args.size(); }
    std::string text(std::size_t i) const { return valueText(args[i]); }
    std::string upper(std::size_t i) const { return GameText::upper(valueText(args[i])); }
    bool isInt(std::size_t i) const { return i < args.size() && args[i].isInt(); }
    bool isStr(std::size_t i) const { return i < args.size() && args[i].isStr(); }
    // Whether argument i's text, upper-cased, is the word (false without the argument).
    bool word(std::size_t i, std::string_view w) const { return i < args.size() && GameText::upperIs(text(i), w); }
};

} // namespace tarnveil
