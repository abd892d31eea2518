#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/script/ScriptValue.hpp"

namespace tarnveil {

class Item;
class ScriptProcess;
class ScriptVM;
class World;

// The texts of a native's arguments: integers in decimal, strings as they are, lists in their printed form.
std::vector<std::string> argumentTexts(const std::vector<ScriptValue>& args);
std::vector<std::string> upperArgumentTexts(const std::vector<ScriptValue>& args);
// Only the string arguments, upper-cased.
std::vector<std::string> upperStringArguments(const std::vector<ScriptValue>& args);
// The text an object name argument gives.
std::string valueText(const ScriptValue& value);

std::optional<std::size_t> indexOfPlayer(const std::vector<std::string>& names);
void removePlayerEntries(std::vector<std::string>& names);

// Set bits of `value` at positions first to last: below 0 count nothing, 64 and above count the sign bit.
std::int64_t countBits(std::int64_t value, std::int64_t first, std::int64_t last);

// The item under the process's current item key (the empty key when it has none), or none.
std::shared_ptr<Item> currentItem(const World& world, const std::shared_ptr<ScriptProcess>& process);

// A script global holding an integer other than 0 (a missing one, text or a list does not).
bool globalIsSet(const ScriptVM& vm, const std::string& name);

} // namespace tarnveil
