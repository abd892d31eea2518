#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/world/PyRandom.hpp"

namespace tarnveil {

class GameSession;
class World;

// The recording of one play session: a folder holding "session.jsonl" (a header that pins down how the session
// started, then one line per input the World was given and checkpoint lines with state digests) and, for a session
// restored from a saved game, the state it began from as "start.d". A failure to record never stops the game.
class SessionRecorder {
public:
    static constexpr std::int64_t version = 1;

    // The first line of a recording. Texts are UTF-8.
    struct Header {
        std::int64_t version = SessionRecorder::version;
        std::string start; // "save" or "new"
        PyRandom::State rng;
        bool autoDifficulty = true;
        std::int64_t sound = 100;
        std::int64_t music = 100;
        std::int64_t gamma = 30;
        bool subtitles = true;
        std::optional<std::string> language;

        bool operator==(const Header&) const = default;
    };

    // An event line (t, e and a or s) or a checkpoint line (t and digest). Texts are UTF-8.
    struct Line {
        std::optional<std::int64_t> t;
        std::optional<std::string> e;
        std::optional<std::vector<std::int64_t>> a;
        std::optional<std::string> s;
        std::optional<std::string> digest;

        bool operator==(const Line&) const = default;
    };

    // A recorder of the folder that writes nothing until a file is created by writing a header.
    explicit SessionRecorder(std::filesystem::path folder);
    SessionRecorder(const SessionRecorder&) = delete;
    SessionRecorder& operator=(const SessionRecorder&) = delete;

    // Moves a folder to a new name; tests put a failing one in its place.
    using MoveFolder = std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)>;
    static void renameFolder(const std::filesystem::path& from, const std::filesystem::path& to);

    // Starts the recording of a session that has just begun: the last recording is kept as "<name>.previous", the
    // folder made anew, a restored session's state folder copied into it (moved into place by `moveIntoPlace`)
    // and the header written. A session whose state folder lay inside the folders that move plays on from the
    // copy (its origin and the World's state folder name it), also when a step after the copy fails: the copy
    // then stays beside the recordings. Throws the filesystem error when a folder cannot be made, copied or moved;
    // a state folder that cannot be copied leaves the recordings where they were.
    static std::shared_ptr<SessionRecorder> start(const std::filesystem::path& directory, GameSession& session,
                                                  const MoveFolder& moveIntoPlace = renameFolder);

    // "<name>.previous" beside the folder.
    std::filesystem::path previousDirectory() const;

    // The one writer: the record as one compact JSON line with sorted keys, "/" written "\/". With `create` the
    // file is made anew first. A line that cannot be encoded or written is lost without a word.
    void write(const Header& header, bool create);
    void write(const Line& line);
    // An event line at the World's tick; `s` is game text and is written as UTF-8.
    void event(const World& world, const std::string& name, std::optional<std::vector<std::int64_t>> a,
               std::optional<std::string> s);
    // A checkpoint line with the World's state digest, whatever input call is in progress.
    void checkpoint(const World& world);
    // Closes the file; later lines are dropped.
    void close();
    bool isOpen() const { return handle_ != nullptr; }

    // The JSON text of a record, without the line feed; none when it cannot be encoded.
    static std::optional<std::string> encode(const Header& header);
    static std::optional<std::string> encode(const Line& line);
    // The records of a JSON text; none when the text is not one (a header lacking a required field included).
    static std::optional<Header> decodeHeader(const std::string& text);
    static std::optional<Line> decodeLine(const std::string& text);

    std::filesystem::path directory;
    std::int64_t depth = 0; // nesting of World input calls in progress; only calls at depth 0 are recorded

private:
    void append(const std::optional<std::string>& encoded);

    std::unique_ptr<std::ofstream> handle_;
};

} // namespace tarnveil
