#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarnveil {

class World;

// The diary of a play session: one time-stamped line per notable change of the game and per event the host notes.
// The most recent lines stay in memory; every line also goes to the file, flushed as it is written. The run before
// keeps its file as "previous.log". Nothing here fails: a file that cannot be used only leaves the lines in memory.
class PlayLog {
public:
    // Seconds since 1970-01-01T00:00:00Z, as the host's clock tells them; the core reads no clock of its own.
    using Clock = std::function<std::int64_t()>;

    // Without a file the log lives in memory. A capacity below 0 keeps no line in memory. Without a clock every
    // line is stamped 1970-01-01T00:00:00Z.
    PlayLog(std::optional<std::filesystem::path> file, std::int64_t capacity, Clock clock = nullptr);
    PlayLog(const PlayLog&) = delete;
    PlayLog& operator=(const PlayLog&) = delete;

    void note(const std::string& text);
    // Notes "quit": a run whose log does not end so ended unexpectedly.
    void quit();
    // Forgets what observe() last saw, for a new session.
    void restart();
    // Notes the level, camera, warnings, the player's energy and death, and now and then the player's position.
    void observe(const World& world);
    // The last n lines in memory, joined with line feeds.
    std::string tail(std::int64_t n) const;
    // The last n non-empty lines of the previous run's log; none without one or when it is not UTF-8.
    std::optional<std::string> previousTail(std::int64_t n) const;
    // A bug report: the application line, the player's comment, where the game stands, this and the last session.
    std::string report(const World* world, const std::string& app, const std::string& comment) const;

    // "2025-01-31T18:04:09Z" for a count of seconds since 1970.
    static std::string timeStamp(std::int64_t secondsSinceEpoch);

    const std::optional<std::filesystem::path>& file() const { return file_; }
    const std::optional<std::filesystem::path>& previousFile() const { return previousFile_; }
    std::int64_t capacity() const { return capacity_; }
    const std::deque<std::string>& lines() const { return lines_; }
    bool previousEndedUnexpectedly() const { return previousEndedUnexpectedly_; }

private:
    std::optional<std::filesystem::path> file_;
    std::optional<std::filesystem::path> previousFile_;
    std::int64_t capacity_ = 0;
    std::unique_ptr<std::ofstream> handle_;
    std::deque<std::string> lines_; // oldest first
    bool previousEndedUnexpectedly_ = false;
    Clock clock_;

    // What observe() last saw.
    std::optional<std::string> level_;
    std::optional<std::string> camera_;
    std::optional<std::int64_t> hp_;
    std::size_t warnings_ = 0;
    std::int64_t nextPosition_ = 0;
    bool dead_ = false;
};

} // namespace tarnveil
