#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/script/ScriptValue.hpp"

namespace tarnveil {

class ScriptVM;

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

// A script global holding an integer other than 0 (a missing one, text or a list does not).
bool globalIsSet(const ScriptVM& vm, const std::string& name);

} // namespace tarnveil
