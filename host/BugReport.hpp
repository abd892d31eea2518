#pragma once

#include <filesystem>

namespace tarnveil::BugReport {

// Keeps the recording of a run that ended without its clean-exit mark as "Session.crashed" in the logs folder,
// so the next run's recording does not overwrite it. Errors are ignored.
void keepCrashedRecording(const std::filesystem::path& logs);

} // namespace tarnveil::BugReport
