/*
 * Saves the game when the World reports a level as due and deletes the oldest saves beyond the
 * limit. The name and bytes are made on the calling thread; the Writer's thread only touches the
 * disk, so it needs no access to the World. Its results come back as lines guarded by a mutex,
 * which a later saveIfDue call passes to the log.
 */
#include "host/Autosave.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "core/data/GameFolder.hpp"
#include "core/world/World.hpp"

namespace tarnveil::Autosave {

namespace fs = std::filesystem;

// Destroying a std::thread that is still joinable ends the program, and the running thread uses
// this object's mutex and lines.
Writer::~Writer() { wait(); }

void Writer::start(fs::path directory, std::string name, std::vector<std::uint8_t> bytes) {
    // Assigning over a joinable std::thread would end the program too, so the caller blocks here
    // while an earlier write is unfinished.
    wait();
    // The thread owns its path, name and bytes by move, so nothing of the caller's has to outlive
    // the call.
    thread_ = std::thread([this, directory = std::move(directory), name = std::move(name), bytes = std::move(bytes)] {
        run(directory, name, bytes);
    });
}

void Writer::wait() {
    if (thread_.joinable()) thread_.join();
}

std::vector<std::string> Writer::takeLines() {
    // Copying and clearing happen under one lock, so a line added meanwhile is neither lost nor
    // returned twice.
    const std::lock_guard lock(mutex_);
    std::vector<std::string> lines(lines_.begin(), lines_.end());
    lines_.clear();
    return lines;
}

void Writer::run(const fs::path& directory, const std::string& name, const std::vector<std::uint8_t>& bytes) {
    auto note = [this](std::string line) {
        const std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
    };
    // An exception leaving a thread's function would end the program, so failures become lines.
    // When the write fails, pruning is skipped and the older saves stay.
    try {
        fs::create_directories(directory);
        writeFileAtomically(directory / name, bytes);
    } catch (const std::exception& error) {
        note(std::string("autosave failed: ") + error.what());
        return;
    }
    // Noted before pruning, so a save that was written is reported even if the pruning then fails.
    note("autosave " + name);
    try {
        prune(directory, name);
    } catch (const std::exception& error) {
        note(std::string("autosave failed: ") + error.what());
    }
}

std::tm localTime(std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

std::string fileName(const std::tm& local, const std::string& level) {
    std::string plain = level;
    // Level "A/B" becomes "A_B" and ".." becomes "__". A zero character is replaced as well, since
    // it would cut the path short.
    std::replace(plain.begin(), plain.end(), '/', '_');
    std::replace(plain.begin(), plain.end(), '\0', '_');
    if (plain == "." || plain == "..") plain.assign(plain.size(), '_');
    // Formatted by hand: the user's locale must not change the digits or the clock.
    // Room for any int the fields could hold, so the stamp is never cut short.
    char stamp[80];
    // tm_year counts from 1900 and tm_mon from 0, so 125 and 2 print as 2025-03. The zero padding
    // makes names sort by time, which prune relies on.
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d.%02d.%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return std::string(stamp) + " " + plain + ".IM1";
}

void prune(const fs::path& directory, const std::string& keep) {
    std::vector<std::string> names;
    bool justWritten = false;
    for (const auto& entry : fs::directory_iterator(directory)) {
        std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".IM1") continue;
        // When the clocks go back, the new name can sort before older ones; it stays all the same.
        if (name == keep) justWritten = true;
        else names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    // The new save takes one of the places. With five kept and seven older files, room is 4 and
    // the first three names in order are deleted.
    const std::size_t room = static_cast<std::size_t>(Autosave::kept) - (justWritten ? 1 : 0);
    // Also keeps the unsigned subtraction in the loop from wrapping round when there are few
    // files.
    if (names.size() <= room) return;
    for (std::size_t i = 0; i < names.size() - room; ++i) {
        // With an error code remove does not throw, so one file that cannot be deleted does not
        // stop the rest.
        std::error_code ignored;
        fs::remove(directory / names[i], ignored);
    }
}

void saveIfDue(World& world, const fs::path& directory, const std::function<void(const std::string&)>& log,
               std::chrono::system_clock::time_point now, Writer& writer) {
    // Comes before the due check, so finished writes are logged on ticks that save nothing.
    for (const auto& line : writer.takeLines()) log(line);
    if (!world.levelAutosaveDue()) return;
    // Marked first, so a failing level is not tried again.
    world.autosavedLevel = world.level;
    const std::string name = fileName(localTime(now), world.level);
    // The save reports its failure through fileError. The field is emptied first, so that what is
    // found afterwards belongs to this save, and then the earlier error is put back.
    const auto unshown = world.fileError;
    world.fileError.reset();
    auto bytes = world.nativeSaveBytes(1);
    const auto failure = world.fileError;
    world.fileError = unshown;
    if (!bytes) {
        log("autosave failed: " + (failure && !failure->reason.empty() ? failure->reason : std::string("unknown")));
        return;
    }
    writer.start(directory, name, std::move(*bytes));
}

} // namespace tarnveil::Autosave
