#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace tarnveil {

class World;

// Saved games written by themselves when the player arrives on a new level, the newest few kept.
namespace Autosave {
inline constexpr int kept = 5;

// Called once a tick; `log` takes one line for the play log, `now` is the current date and time. Never throws.
void saveIfDue(World& world, const std::filesystem::path& directory, const std::function<void(const std::string&)>& log,
               std::chrono::system_clock::time_point now);
} // namespace Autosave

} // namespace tarnveil
