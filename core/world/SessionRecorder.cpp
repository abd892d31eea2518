/*
 * Writes a session's header, input events and state digests as lines of JSON, and reads such lines
 * back. start() arranges the folders first, then fills a header from the world and opens the file
 * by writing it. From then on event() and checkpoint() each fill a Line, which passes through
 * encode() to append(). Folder errors in start() mostly reach the caller, whereas a record that
 * cannot be encoded or written ends quietly in append(). The decoders use no recorder and answer
 * malformed text with an empty optional.
 */
#include "core/world/SessionRecorder.hpp"

#include <algorithm>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/data/GameFolder.hpp"
#include "core/data/GameText.hpp"
#include "core/world/GameSession.hpp"
#include "core/world/Settings.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Compact, keys in ascending order (the object type keeps them sorted), a forward slash escaped. A slash can only
// stand inside a string of the encoded text.
std::optional<std::string> dump(const json& object) {
    std::string text;
    try {
        // dump() throws on a string that is not valid UTF-8, so texts have to be converted before
        // they get here.
        text = object.dump();
    } catch (const json::exception&) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '/') out += '\\';
        out += c;
    }
    return out;
}

std::optional<json> parse(const std::string& text) {
    try {
        json value = json::parse(text);
        // The decoders look fields up by key with at(), which throws on an array or a plain
        // number.
        if (!value.is_object()) return std::nullopt;
        return value;
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

std::optional<std::int64_t> integer(const json& value) {
    // The unsigned test has to come first, or a number above INT64_MAX would wrap to a negative
    // one. A float such as 3.0 gives none.
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<std::int64_t>(n);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return std::nullopt;
}

// Absolute, with links resolved as far as the path exists, and without a trailing separator.
std::optional<fs::path> resolved(const fs::path& path) {
    std::error_code failed;
    fs::path out = fs::weakly_canonical(path, failed);
    if (failed) return std::nullopt;
    // A path such as "/a/b/" ends in an empty element, which would spoil the comparison by
    // elements in within().
    if (!out.has_filename() && out.has_parent_path()) out = out.parent_path();
    return out;
}

// Whether `path` is `folder` or lies inside it.
bool within(const fs::path& path, const fs::path& folder) {
    const auto p = resolved(path);
    const auto f = resolved(folder);
    if (!p || !f) return false;
    // Whole path elements are compared, not characters: "/rec/a" lies within "/rec", "/recordings"
    // does not.
    return std::mismatch(f->begin(), f->end(), p->begin(), p->end()).first == f->end();
}

} // namespace

SessionRecorder::SessionRecorder(fs::path folder) : directory(std::move(folder)) {}

fs::path SessionRecorder::previousDirectory() const {
    fs::path previous = directory;
    // += extends the last name, where /= would name a folder inside the recording.
    previous += ".previous";
    return previous;
}

void SessionRecorder::renameFolder(const fs::path& from, const fs::path& to) { fs::rename(from, to); }

std::shared_ptr<SessionRecorder> SessionRecorder::start(const fs::path& folder, GameSession& session,
                                                        const MoveFolder& moveIntoPlace) {
    auto recorder = std::make_shared<SessionRecorder>(folder);
    if (folder.has_parent_path()) fs::create_directories(folder.parent_path());
    // The state is copied before the folders move: a session may have been restored from the start of the last
    // recording or of the one before it, which the move takes away.
    std::optional<ScopedFolder> held;
    fs::path copy;
    bool movesAway = false;
    if (session.origin) {
        const fs::path& origin = *session.origin;
        // A folder given as "logs/rec/" has no file name; its parent path is "logs/rec", the same
        // place without the separator.
        const fs::path place = folder.has_filename() ? folder : folder.parent_path();
        // The copy is made beside the recording folder. If the origin contains that place, as
        // "/saves" does for "/saves/rec", a recursive copy would run into its own output, so this
        // stops before anything has moved.
        if (within(place.has_parent_path() ? place.parent_path() : fs::path("."), origin))
            throw fs::filesystem_error("cannot copy a folder into itself", origin, folder,
                                       std::make_error_code(std::errc::invalid_argument));
        held.emplace(freshFolderBeside(place));
        copy = held->path();
        fs::copy(origin, copy, fs::copy_options::recursive);
        // Asked before the renames, while the origin still exists and its links can be resolved.
        movesAway = within(origin, folder) || within(origin, recorder->previousDirectory());
    }
    // The session and its world each hold the state folder's path, and the two have to change
    // together.
    const auto playFrom = [&session](const fs::path& state) {
        session.origin = state;
        session.world->stateDirectory = state;
    };
    if (movesAway) {
        // The session's own state folder is about to move or go: from here it plays on from the copy, which
        // stays whatever step below fails.
        held->release();
        playFrom(copy);
    }
    std::error_code ignored;
    if (fs::exists(folder, ignored)) {
        // The older recording has to go first, because a rename does not replace a folder that has
        // contents. Errors in these two steps are ignored, and the code goes on with the folder as
        // it stands.
        fs::remove_all(recorder->previousDirectory(), ignored);
        fs::rename(folder, recorder->previousDirectory(), ignored);
    }
    fs::create_directories(folder);
    if (!copy.empty()) {
        moveIntoPlace(copy, folder / "start.d");
        if (held) held->release();
        // The move has changed the copy's path once more, so a session playing from it has to
        // follow. One whose origin lies elsewhere keeps that origin.
        if (movesAway) playFrom(folder / "start.d");
    }

    const World& world = *session.world;
    Header header;
    header.start = session.origin ? "save" : "new";
    // Taken as the generator stands now, so draws made before this point are already accounted
    // for.
    header.rng = world.rng.state();
    header.autoDifficulty = session.autoDifficulty;
    header.sound = world.settings->sound;
    header.music = world.settings->music;
    header.gamma = world.settings->gamma;
    header.subtitles = world.settings->subtitles;
    // A Latin-1 letter such as the single byte 0xE9 is not valid UTF-8 and would cost the whole
    // header.
    header.language = GameText::latin1ToUtf8(world.settings->language);
    // If the file cannot be opened, the recorder is still returned, with isOpen() false.
    recorder->write(header, true);
    return recorder;
}

std::optional<std::string> SessionRecorder::encode(const Header& header) {
    json object = json::object();
    object["version"] = header.version;
    object["start"] = header.start;
    object["rng"] = header.rng.toJSON();
    object["autoDifficulty"] = header.autoDifficulty;
    object["sound"] = header.sound;
    object["music"] = header.music;
    object["gamma"] = header.gamma;
    object["subtitles"] = header.subtitles;
    if (header.language) object["language"] = *header.language;
    return dump(object);
}

std::optional<std::string> SessionRecorder::encode(const Line& line) {
    json object = json::object();
    // Empty fields are left out rather than written as null, which decodeLine() would reject.
    if (line.t) object["t"] = *line.t;
    if (line.e) object["e"] = *line.e;
    if (line.a) object["a"] = *line.a;
    if (line.s) object["s"] = *line.s;
    if (line.digest) object["digest"] = *line.digest;
    return dump(object);
}

std::optional<SessionRecorder::Header> SessionRecorder::decodeHeader(const std::string& text) {
    const auto object = parse(text);
    if (!object) return std::nullopt;
    // Presence is settled first because at() throws on a missing key, and the lookups below stand
    // outside the try block. Values are checked for type only: any integer passes as the version,
    // any string as the start.
    for (const char* key : {"version", "start", "rng", "autoDifficulty", "sound", "music", "gamma", "subtitles"}) {
        if (!object->contains(key)) return std::nullopt;
    }
    Header header;
    const auto number = [&](const char* key) { return integer(object->at(key)); };
    const auto v = number("version");
    const auto sound = number("sound");
    const auto music = number("music");
    const auto gamma = number("gamma");
    if (!v || !sound || !music || !gamma || !object->at("start").is_string() ||
        !object->at("autoDifficulty").is_boolean() || !object->at("subtitles").is_boolean())
        return std::nullopt;
    header.version = *v;
    header.sound = *sound;
    header.music = *music;
    header.gamma = *gamma;
    header.start = object->at("start").get<std::string>();
    header.autoDifficulty = object->at("autoDifficulty").get<bool>();
    header.subtitles = object->at("subtitles").get<bool>();
    try {
        // fromJSON() reports a bad state by throwing; here that becomes an empty result like the
        // other failures.
        header.rng = PyRandom::State::fromJSON(object->at("rng"));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (object->contains("language")) {
        if (!object->at("language").is_string()) return std::nullopt;
        header.language = object->at("language").get<std::string>();
    }
    return header;
}

// A missing field stays empty, but one of the wrong type rejects the whole line. Thus "{}" decodes
// to a Line with nothing set, and unknown keys are passed over.
std::optional<SessionRecorder::Line> SessionRecorder::decodeLine(const std::string& text) {
    const auto object = parse(text);
    if (!object) return std::nullopt;
    Line line;
    if (object->contains("t")) {
        line.t = integer(object->at("t"));
        if (!line.t) return std::nullopt;
    }
    for (auto [key, field] : {std::pair{"e", &line.e}, std::pair{"s", &line.s}, std::pair{"digest", &line.digest}}) {
        if (!object->contains(key)) continue;
        if (!object->at(key).is_string()) return std::nullopt;
        *field = object->at(key).get<std::string>();
    }
    if (object->contains("a")) {
        const json& values = object->at("a");
        if (!values.is_array()) return std::nullopt;
        // Set before the loop so that "a":[] comes back as an empty list, distinct from no list.
        line.a.emplace();
        for (const json& value : values) {
            const auto n = integer(value);
            if (!n) return std::nullopt;
            line.a->push_back(*n);
        }
    }
    return line;
}

void SessionRecorder::append(const std::optional<std::string>& encoded) {
    if (!encoded || !handle_) return;
    const std::string text = *encoded + "\n";
    handle_->write(text.data(), static_cast<std::streamsize>(text.size()));
    // Flushing each line keeps what was recorded so far if the program ends abruptly.
    handle_->flush();
    handle_->clear(); // a failed write loses its line, not the later ones
}

void SessionRecorder::write(const Header& header, bool create) {
    if (create) {
        // The old stream is closed before the file is truncated. If the new one fails to open,
        // handle_ stays empty and append() drops what follows.
        handle_.reset();
        auto out = std::make_unique<std::ofstream>(directory / "session.jsonl", std::ios::binary | std::ios::trunc);
        if (*out) handle_ = std::move(out);
    }
    append(encode(header));
}

void SessionRecorder::write(const Line& line) { append(encode(line)); }

void SessionRecorder::event(const World& world, const std::string& name, std::optional<std::vector<std::int64_t>> a,
                            std::optional<std::string> s) {
    Line line;
    line.t = world.frames;
    line.e = name;
    line.a = std::move(a);
    // Only s is converted; the name goes out as it is and has to be valid UTF-8 already.
    if (s) line.s = GameText::latin1ToUtf8(*s);
    write(line);
}

void SessionRecorder::checkpoint(const World& world) {
    Line line;
    line.t = world.frames;
    // A RecordedCall writes its event line on construction, so a checkpoint taken while it lives
    // comes after that line.
    line.digest = world.stateDigest();
    write(line);
}

// Only write() with create set opens a file again.
void SessionRecorder::close() { handle_.reset(); }

} // namespace tarnveil
