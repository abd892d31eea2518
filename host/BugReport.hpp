#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/data/GameData.hpp"

namespace tarnveil {

class PlayLog;
class World;

// Bug-report folders: a report text, a saved game of the moment, the session recordings and crash reports.
namespace BugReport {

// "App <build>, <system>, game folder “<folder or none>”, language <code>", then the data report's lines.
std::string appLine(const std::string& buildStamp, const std::string& system,
                    const std::optional<std::string>& gameFolder, const std::string& language,
                    const std::optional<GameDataReport>& dataReport);
// "Tarnveil Report 2025-03-04T18.07.09Z": the time in UTC with "." for ":".
std::string folderName(std::chrono::system_clock::time_point now);

// Keeps the recording of a run that ended without its clean-exit mark as "Session.crashed" in the logs folder,
// so the next run's recording does not overwrite it. Errors are ignored.
void keepCrashedRecording(const std::filesystem::path& logs);

// Fills the report folder `in`: with a world, a checkpoint in its recording and its slot-1 saved game; the
// recordings of the logs folder ("Session.crashed" only when under a week old); the crash reports that lie in the
// logs folder; last "report.txt", written atomically. Only that write throws. Nothing is taken from outside the
// engine's own folders: symbolic links are not followed.
void assemble(const std::filesystem::path& in, World* world, const PlayLog& playLog, const std::string& app,
              const std::string& comment, const std::filesystem::path& logs,
              const std::vector<std::filesystem::path>& crashReports, std::chrono::system_clock::time_point now);

} // namespace BugReport

} // namespace tarnveil
