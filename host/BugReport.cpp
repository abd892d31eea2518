/*
 * Fills a bug-report folder from the running world, the logs folder and the play log. assemble()
 * saves the world first, then copies the recordings and crash reports, and writes the text last.
 * keepCrashedRecording() supplies one of those recordings by renaming a leftover session folder
 * before another run reuses its name. Copying is best effort: an entry that fails is passed over
 * and the rest still goes in.
 */
#include "host/BugReport.hpp"

#include <ctime>
#include <system_error>

#include "core/data/GameFolder.hpp"
#include "core/world/PlayLog.hpp"
#include "core/world/SessionRecorder.hpp"
#include "core/world/World.hpp"

namespace tarnveil::BugReport {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::seconds crashedRecordingAge{604800};

// A folder copied entry by entry: links are skipped, so nothing outside it comes along. Errors are ignored.
void copyFolder(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::create_directories(to, error);
    if (error) return;
    for (fs::directory_iterator it(from, error), end; !error && it != end; it.increment(error)) {
        // symlink_status() describes the link itself, so a link is neither a folder nor a regular
        // file below and is left out. The error is cleared because the loop condition would
        // otherwise end the copy at one bad entry.
        const auto status = it->symlink_status(error);
        if (error) {
            error.clear();
            continue;
        }
        const fs::path target = to / it->path().filename();
        std::error_code ignored;
        if (fs::is_directory(status)) copyFolder(it->path(), target);
        else if (fs::is_regular_file(status)) fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, ignored);
    }
}

// Compares whole path components, so "/logs2/a" is not inside "/logs", and a folder is not inside
// itself. Both paths must already be canonical, as ".." is not resolved here.
bool inside(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p)
        if (p == path.end() || *p != *f) return false;
    return p != path.end();
}

} // namespace

std::string appLine(const std::string& buildStamp, const std::string& system,
                    const std::optional<std::string>& gameFolder, const std::string& language,
                    const std::optional<GameDataReport>& dataReport) {
    std::string line = "App " + buildStamp + ", " + system + ", game folder \u201C" + gameFolder.value_or("none") +
                       "\u201D, language " + language;
    if (dataReport)
        for (const auto& reportLine : dataReport->lines()) line += "\n" + reportLine;
    return line;
}

// Names have a resolution of one second, so two reports within the same second get the same name.
// The stamp takes 20 characters plus the terminator.
std::string folderName(std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H.%M.%SZ", &utc);
    return std::string("Tarnveil Report ") + stamp;
}

void keepCrashedRecording(const fs::path& logs) {
    std::error_code ignored;
    const auto session = logs / "Session";
    if (!fs::is_directory(session, ignored)) return;
    const auto crashed = logs / "Session.crashed";
    // Only one crashed recording is kept. The older one goes first because a rename onto a folder
    // that is not empty fails.
    fs::remove_all(crashed, ignored);
    fs::rename(session, crashed, ignored);
}

void assemble(const fs::path& in, World* world, const PlayLog& playLog, const std::string& app,
              const std::string& comment, const fs::path& logs, const std::vector<fs::path>& crashReports,
              std::chrono::system_clock::time_point now) {
    if (world) {
        // The checkpoint is made before the recordings are copied below, so that the copy can
        // include it.
        if (world->recorder) world->recorder->checkpoint(*world);
        const auto savesDir = world->savesDir;
        // A save or load error the player has not been shown yet is still theirs to see.
        const auto unshown = world->fileError;
        // saveNative() writes to the world's own saves folder, so that folder is pointed at the
        // report for one save and then put back.
        world->savesDir = in;
        world->saveNative(1);
        world->fileError = unshown;
        world->savesDir = savesDir;
    }

    for (const char* name : {"Session", "Session.previous", "Session.crashed"}) {
        const fs::path recording = logs / name;
        std::error_code error;
        if (!fs::is_directory(fs::symlink_status(recording, error))) continue;
        if (std::string(name) == "Session.crashed") {
            const auto modified = fs::last_write_time(recording, error);
            if (error) continue;
            const auto age = now - std::chrono::file_clock::to_sys(modified);
            // Eight days is 691200 seconds, over the limit of 604800, so such a recording is
            // skipped. A negative age means a modification time in the future, which is skipped
            // too.
            if (age > crashedRecordingAge || age < std::chrono::seconds(0)) continue;
        }
        copyFolder(recording, in / name);
    }

    std::error_code error;
    const fs::path ownLogs = fs::canonical(logs, error);
    for (const auto& report : crashReports) {
        // Without a canonical logs folder nothing can be shown to lie inside it, so no crash
        // report is copied.
        if (error) break;
        std::error_code failed;
        const fs::path resolved = fs::canonical(report, failed);
        if (failed || !inside(resolved, ownLogs) || !fs::is_regular_file(resolved, failed)) continue;
        fs::copy_file(resolved, in / report.filename(), fs::copy_options::overwrite_existing, failed);
    }

    const std::string text = playLog.report(world, app, comment);
    writeFileAtomically(in / "report.txt", ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

} // namespace tarnveil::BugReport
