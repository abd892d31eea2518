#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarnveil {

class World;

// Saved games written by themselves when the player arrives on a new level, the newest few kept.
namespace Autosave {
inline constexpr int kept = 5;

// Writes autosaves away from the game thread, one at a time, and keeps the play-log line of each until the game
// thread takes it.
class Writer {
public:
    Writer() = default;
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    // Waits for the write in progress.
    ~Writer();

    // Waits for the write before it, then writes `bytes` as `name` into `directory` (made when missing) and prunes.
    void start(std::filesystem::path directory, std::string name, std::vector<std::uint8_t> bytes);
    // Returns once no write is in progress.
    void wait();
    // The lines of the writes finished since the last call, oldest first.
    std::vector<std::string> takeLines();

private:
    void run(const std::filesystem::path& directory, const std::string& name, const std::vector<std::uint8_t>& bytes);

    std::thread thread_;
    std::mutex mutex_;
    std::deque<std::string> lines_;
};

// The local date and time of `now`.
std::tm localTime(std::chrono::system_clock::time_point now);
// "yyyy-MM-dd HH.mm.ss <level>.IM1" in ASCII digits on a 24-hour clock. A level that would make a path ("/" in it,
// "." or "..") is made a plain name.
std::string fileName(const std::tm& local, const std::string& level);
// Deletes the oldest autosaves by name (extension exactly "IM1") until `kept` are left, never `keep`, the one just
// written. Single deletions may fail; a folder that cannot be listed throws std::filesystem::filesystem_error.
void prune(const std::filesystem::path& directory, const std::string& keep);

// Called once a tick: notes the lines of finished writes through `log`, then, when the World says a level is due,
// marks it autosaved, builds the slot-1 save's bytes and hands them to `writer`. `now` is the current date and time.
// Never throws; a failure is one "autosave failed: " line, and a save or load error the player has not yet been
// shown stays as it was.
void saveIfDue(World& world, const std::filesystem::path& directory, const std::function<void(const std::string&)>& log,
               std::chrono::system_clock::time_point now, Writer& writer);
} // namespace Autosave

} // namespace tarnveil
