#include "host/BugReport.hpp"

#include <system_error>

namespace tarnveil::BugReport {

void keepCrashedRecording(const std::filesystem::path& logs) {
    std::error_code ignored;
    const auto session = logs / "Session";
    if (!std::filesystem::is_directory(session, ignored)) return;
    const auto crashed = logs / "Session.crashed";
    std::filesystem::remove_all(crashed, ignored);
    std::filesystem::rename(session, crashed, ignored);
}

} // namespace tarnveil::BugReport
