#include "host/Autosave.hpp"

namespace tarnveil::Autosave {

void saveIfDue(World&, const std::filesystem::path&, const std::function<void(const std::string&)>&,
               std::chrono::system_clock::time_point) {
    // Autosaving is not built yet: no level is ever due.
}

} // namespace tarnveil::Autosave
