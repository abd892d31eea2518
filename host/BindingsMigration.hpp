#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "host/KeyBindings.hpp"

namespace tarnveil {

class SettingsStore;

// The correspondence of macOS virtual key codes and HID usages, kept only to read bindings stored by older builds.
namespace MacKeyCodes {
const std::map<std::uint16_t, std::uint16_t>& toUsage();
const std::map<std::uint16_t, std::uint16_t>& toKeyCode();
std::optional<std::uint16_t> usage(std::uint16_t keyCode);
std::optional<std::uint16_t> keyCode(std::uint16_t usage);
} // namespace MacKeyCodes

namespace BindingsMigration {
inline const std::string key = "KeyBindingsHID";
inline const std::string macKey = "KeyBindings";

// The stored key bindings; converts the older form once and stores the result under the current key.
KeyBindings load(SettingsStore& store);
// Each code becomes its usage, or -1 when it has none; lists keep their length.
KeyBindings::PropertyList usagesFromMac(const KeyBindings::PropertyList& mac);
} // namespace BindingsMigration

} // namespace tarnveil
