/*
 * Keeps a time-stamped diary of a play session, in memory up to a set number of lines and, when a
 * path is given, in a file. At the start the last session's file is moved aside, after a check
 * whether it ended with a quit line. observe compares the world with what it saw last and notes
 * the differences, and restart makes it forget that state. report joins the world's own
 * description from whereAmI with the ends of both sessions' logs.
 */
#include "core/world/PlayLog.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/data/GameFolder.hpp"
#include "core/data/GameText.hpp"
#include "core/figures/Figure.hpp"
#include "core/items/Item.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/StateDigest.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

namespace fs = std::filesystem;

namespace {

// The text of a file when it can be read and is UTF-8.
std::optional<std::string> readUtf8(const fs::path& path) {
    // A missing or unreadable file is treated like one with invalid text: there is nothing to
    // read, and no exception leaves this function.
    try {
        const Bytes bytes = readWholeFile(path);
        std::string text(bytes.begin(), bytes.end());
        if (!GameText::isValidUtf8(text)) return std::nullopt;
        return text;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Blank lines and the empty piece after a final line break are dropped: "a\n\nb\n" gives "a" and
// "b".
std::vector<std::string> nonEmptyLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

// A coordinate or heading cut toward zero; a value no integer holds gives the nearest one (NaN gives 0).
std::int64_t truncated(double value) {
    if (std::isnan(value)) return 0;
    // The bound is 2^63, one above the largest integer. Casting a double outside the range is
    // undefined, so both ends are caught first; inside it, -3.7 gives -3.
    if (value >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (value <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// Text from the game has to be converted before it is noted, since readUtf8 rejects a whole log
// over one invalid byte.
std::string utf8(const std::string& gameText) { return GameText::latin1ToUtf8(gameText); }

} // namespace

// Without a path the log stays in memory. A negative capacity counts as 0, which keeps no lines in
// memory but does not stop them reaching the file.
PlayLog::PlayLog(std::optional<fs::path> file, std::int64_t capacity, Clock clock)
    : file_(std::move(file)), capacity_(std::max<std::int64_t>(capacity, 0)), clock_(std::move(clock)) {
    if (!file_) return;
    previousFile_ = file_->parent_path() / "previous.log";
    std::error_code ignored;
    if (!file_->parent_path().empty()) fs::create_directories(file_->parent_path(), ignored);
    // The old log is read before it is renamed below. A missing or empty one does not count as an
    // unexpected end.
    if (const auto old = readUtf8(*file_)) {
        const auto lines = nonEmptyLines(*old);
        // The space belongs to the match, because note puts one between the time stamp and the
        // text.
        const std::string ending = " quit";
        previousEndedUnexpectedly_ =
            !lines.empty() && !(lines.back().size() >= ending.size() &&
                                lines.back().compare(lines.back().size() - ending.size(), ending.size(), ending) == 0);
    }
    if (fs::exists(*file_, ignored)) {
        // The log from two sessions ago makes way for the last one. File errors are ignored here,
        // so a folder that cannot be written does not stop the game.
        fs::remove(*previousFile_, ignored);
        fs::rename(*file_, *previousFile_, ignored);
    }
    auto out = std::make_unique<std::ofstream>(*file_, std::ios::binary | std::ios::trunc);
    // When the file cannot be opened, the handle stays empty and note goes on in memory alone.
    if (*out) handle_ = std::move(out);
}

std::string PlayLog::timeStamp(std::int64_t seconds) {
    // Days to a civil date (proleptic Gregorian), valid for every count of days an int64 of seconds holds.
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    // Division cuts toward zero, so times before 1970 need a correction: -1 second becomes day -1
    // with 86399 seconds left, which prints as 1969-12-31T23:59:59Z.
    if (rest < 0) {
        rest += 86400;
        days -= 1;
    }
    // Shifts the count so that day 0 is 1 March of year 0. With years starting in March, a leap
    // day comes last and does not disturb the month lengths. An era is 400 years, or 146097 days.
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months are numbered from March as 0. Second 0 gives year 369 of era 4, day 306 and month 10,
    // hence 1 January; January and February belong to the next calendar year, so 1969 becomes
    // 1970.
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ", static_cast<long long>(year),
                  static_cast<long long>(month), static_cast<long long>(day), static_cast<long long>(rest / 3600),
                  static_cast<long long>(rest / 60 % 60), static_cast<long long>(rest % 60));
    return text;
}

// Without a clock, lines are stamped with second 0. The oldest lines leave memory once the
// capacity is passed, while the file keeps them.
void PlayLog::note(const std::string& text) {
    const std::string line = timeStamp(clock_ ? clock_() : 0) + " " + text;
    lines_.push_back(line);
    while (static_cast<std::int64_t>(lines_.size()) > capacity_) lines_.pop_front();
    if (handle_) {
        const std::string written = line + "\n";
        handle_->write(written.data(), static_cast<std::streamsize>(written.size()));
        // Flushed line by line, so the file already holds what came before a crash.
        handle_->flush();
    }
}

// The next start looks for this as the last line, so a later note would make the session look cut
// off.
void PlayLog::quit() { note("quit"); }

// Forgets what observe compares against, so the next call notes level and camera afresh and goes
// through the warnings from the first. The lines already written stay.
void PlayLog::restart() {
    level_.reset();
    camera_.reset();
    hp_.reset();
    warnings_ = 0;
    nextPosition_ = 0;
    dead_ = false;
}

void PlayLog::observe(const World& world) {
    const std::int64_t tick = world.vmTick();
    const std::string prefix = GameText::concat({"t", std::to_string(tick)});

    if (!level_ || *level_ != world.level) {
        level_ = world.level;
        note(prefix + " level " + utf8(world.level));
    }
    // Having no camera leaves the remembered one in place, so coming back to the same camera is
    // not noted.
    if (const auto camera = world.currentCamera(); camera && (!camera_ || *camera_ != *camera)) {
        camera_ = camera;
        note(prefix + " camera " + utf8(*camera));
    }
    // warnings_ is the number already noted, so just the later ones are written.
    for (std::size_t i = warnings_; i < world.warnings.size(); ++i) note(prefix + " warning: " + utf8(world.warnings[i]));
    warnings_ = world.warnings.size();

    const auto player = world.player();
    if (!player) return;
    const std::int64_t energy = world.energy(*player);
    // The first energy seen is stored without a note, as there is nothing to compare it with.
    if (hp_ && *hp_ != energy) note(prefix + " hp " + std::to_string(*hp_) + " -> " + std::to_string(energy));
    hp_ = energy;
    // Noted once per death; energy above 0 clears the flag, so a later death is noted again.
    if (energy <= 0 && !dead_) note(prefix + " Kai is dead (motion " + utf8(player->motion.value_or("none")) + ")");
    dead_ = energy <= 0;

    if (tick >= nextPosition_ && player->pos) {
        // Positions come at least 300 ticks apart: one noted at tick 10 makes the next due at 310.
        // Added as unsigned, so a tick near the limit wraps instead of overflowing.
        nextPosition_ = static_cast<std::int64_t>(static_cast<std::uint64_t>(tick) + 300u);
        const Vec3& p = *player->pos;
        note(prefix + " at (" + std::to_string(truncated(p[0])) + ", " + std::to_string(truncated(p[1])) + ", " +
             std::to_string(truncated(p[2])) + ") heading " + std::to_string(truncated(player->heading)));
    }
}

// A negative n counts as 0, and a large one gives all the lines still in memory.
std::string PlayLog::tail(std::int64_t n) const {
    const std::size_t count = std::min(lines_.size(), static_cast<std::size_t>(std::max<std::int64_t>(n, 0)));
    std::vector<std::string> last(lines_.end() - static_cast<std::ptrdiff_t>(count), lines_.end());
    return joined(last, "\n");
}

// Reads the moved file anew at each call. No value means there is no such log or its text is
// unusable; an empty log gives an empty text.
std::optional<std::string> PlayLog::previousTail(std::int64_t n) const {
    if (!previousFile_) return std::nullopt;
    const auto text = readUtf8(*previousFile_);
    if (!text) return std::nullopt;
    auto lines = nonEmptyLines(*text);
    const std::size_t count = std::min(lines.size(), static_cast<std::size_t>(std::max<std::int64_t>(n, 0)));
    lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
    return joined(lines, "\n");
}

// The world may be null, which gives a single sentence in place of its description. The 400 lines
// asked of this session are further limited by the capacity.
std::string PlayLog::report(const World* world, const std::string& app, const std::string& comment) const {
    std::vector<std::string> lines{"Tarnveil bug report", app, "Written " + timeStamp(clock_ ? clock_() : 0), ""};
    if (!comment.empty()) {
        lines.push_back("What happened:");
        lines.push_back(comment);
        lines.push_back("");
    }
    lines.push_back("WHERE YOU WERE");
    if (world != nullptr) {
        for (auto& line : world->whereAmI()) lines.push_back(std::move(line));
    } else {
        lines.push_back("No game was running.");
    }
    lines.push_back("");
    lines.push_back("THIS SESSION");
    lines.push_back(tail(400));
    if (const auto previous = previousTail(200)) {
        lines.push_back("");
        lines.push_back("PREVIOUS SESSION (the end of it; after a crash, the lines before the crash)");
        lines.push_back(*previous);
    }
    return joined(lines, "\n") + "\n";
}

std::vector<std::string> World::whereAmI() const {
    const auto attached = vm.lock();
    std::vector<std::string> lines;

    // Stays "?" when no VM is attached or the scripts have not set the global.
    std::string difficulty = "?";
    if (attached) {
        if (const auto it = attached->globals.find("_difficulty_level"); it != attached->globals.end())
            difficulty = StateText::plain(it->second);
    }
    lines.push_back("Level " + utf8(level) + ", camera " + utf8(currentCamera().value_or("none")) + ", tick " +
                    std::to_string(vmTick()) + ", difficulty " + utf8(difficulty));
    if (godMode()) lines.push_back("God mode: on");

    const auto hero = player();
    if (hero) {
        lines.push_back(utf8(hero->name) + ": HP " + std::to_string(energy(*hero)) + ", motion " +
                        utf8(hero->motion.value_or("none")) + ", combat " + (hero->combat ? "true" : "false") +
                        ", heading " + std::to_string(truncated(hero->heading)));
        if (hero->pos) {
            const Vec3& p = *hero->pos;
            lines.push_back("Position (" + std::to_string(truncated(p[0])) + ", " + std::to_string(truncated(p[1])) +
                            ", " + std::to_string(truncated(p[2])) + ")");
        }
        std::vector<std::string> carried;
        for (const auto& item : items.values()) {
            if (item->owner && *item->owner == hero->name)
                carried.push_back(utf8(item->name) + " (" + utf8(item->slot.value_or("?")) + ")");
        }
        // Sorted, so the list does not depend on the order in which items entered the map; the
        // figures and scripts below are sorted too.
        std::sort(carried.begin(), carried.end());
        lines.push_back("Carrying: " + (carried.empty() ? std::string("nothing") : joined(carried, ", ")));
    } else {
        lines.push_back("No player figure.");
    }

    std::vector<std::string> others;
    for (const auto& figure : figures.values()) {
        // Skips figures without a position and the player, who has been described above.
        if (!figure->pos || figure == hero) continue;
        others.push_back(utf8(figure->name) + " HP " + std::to_string(energy(*figure)));
    }
    std::sort(others.begin(), others.end());
    lines.push_back("Figures: " + (others.empty() ? std::string("none") : joined(others, ", ")));

    std::vector<std::string> running;
    if (attached) {
        for (const auto& p : attached->procs.ordered()) running.push_back(utf8(p->block ? p->block->name : std::string()));
    }
    std::sort(running.begin(), running.end());
    lines.push_back("Scripts running: " + joined(running, ", "));

    std::vector<std::string> keys;
    // Starts at the 30th key from the end: 45 entries begin at index 15. A shorter log begins at
    // 0, because the unsigned subtraction would wrap.
    const std::size_t from = keyLog.size() > 30 ? keyLog.size() - 30 : 0;
    for (std::size_t i = from; i < keyLog.size(); ++i)
        keys.push_back(GameText::concat({"t", std::to_string(keyLog[i].tick), " ", utf8(keyLog[i].action)}));
    lines.push_back("Last keys: " + joined(keys, ", "));

    if (!warnings.empty()) {
        const std::size_t first = warnings.size() > 20 ? warnings.size() - 20 : 0;
        std::vector<std::string> last;
        for (std::size_t i = first; i < warnings.size(); ++i) last.push_back(utf8(warnings[i]));
        lines.push_back("Warnings: " + joined(last, " | "));
    }
    return lines;
}

} // namespace tarnveil
