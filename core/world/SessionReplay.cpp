/*
 * Rebuilds a session from a recording folder and drives it with the inputs that were recorded. The
 * first record is the header, which decides how the session starts and with which settings, random
 * state and difficulty mode. The records after it are decoded up front and then taken in file
 * order. For each one the session ticks up to the record's frame, and then either the world's
 * digest is compared or an input is sent through a table from names to World methods. Start state,
 * settings and random state have to be in place before the first tick, or the digests would differ
 * from the start.
 */
#include "core/world/SessionReplay.hpp"

#include <functional>
#include <map>

#include <openssl/rand.h>

#include "core/data/GameFolder.hpp"
#include "core/data/GameText.hpp"
#include "core/world/GameSession.hpp"
#include "core/world/SessionRecorder.hpp"
#include "core/world/Settings.hpp"
#include "core/world/World.hpp"

namespace tarnveil::SessionReplay {

namespace fs = std::filesystem;

namespace {

using Ints = std::vector<std::int64_t>;

// An input entry point of the World with the number of integers it reads from `a`.
struct Entry {
    // The lambdas index `a` without a size check, so replay compares this with the line's integer
    // count before it calls them. Raise it whenever a lambda reads one more integer.
    std::size_t reads = 0;
    std::function<void(World&, const Ints&, const std::string&)> call;
};

// The table is built on the first call and shared by later ones. Names are matched exactly, so a
// key has to be spelled as the recording spells it.
const std::map<std::string, Entry, std::less<>>& entryPoints() {
    static const std::map<std::string, Entry, std::less<>> table{
        {"keyDown", {2, [](World& w, const Ints& a, const std::string&) { w.keyDown(a[0], a[1]); }}},
        {"keyUp",
         {1,
          [](World& w, const Ints& a, const std::string&) {
              // The second integer is optional, which is why only one is required: [30] passes no
              // second value, [30, 5] passes 5.
              w.keyUp(a[0], a.size() >= 2 ? std::optional<std::int64_t>(a[1]) : std::nullopt);
          }}},
        {"setKeyMods", {1, [](World& w, const Ints& a, const std::string&) { w.setKeyMods(a[0]); }}},
        {"releaseKeys", {0, [](World& w, const Ints&, const std::string&) { w.releaseKeys(); }}},
        {"setGodMode", {1, [](World& w, const Ints& a, const std::string&) { w.setGodMode(a[0] != 0); }}},
        {"refillHealth", {0, [](World& w, const Ints&, const std::string&) { w.refillHealth(); }}},
        {"keyEvent", {2, [](World& w, const Ints& a, const std::string&) { w.keyEvent(a[0], a[1]); }}},
        {"setPlayerInput",
         {4, [](World& w, const Ints& a, const std::string&) { w.setPlayerInput(a[0], a[1], a[2] != 0, a[3] != 0); }}},
        {"monitorPointerMove", {2, [](World& w, const Ints& a, const std::string&) { w.monitorPointerMove(a[0], a[1]); }}},
        {"monitorMouseDown", {0, [](World& w, const Ints&, const std::string&) { w.monitorMouseDown(); }}},
        {"monitorMouseUp", {0, [](World& w, const Ints&, const std::string&) { w.monitorMouseUp(); }}},
        {"monitorKey", {0, [](World& w, const Ints&, const std::string& s) { w.monitorKey(s); }}},
        {"monitorRightClick", {0, [](World& w, const Ints&, const std::string&) { w.monitorRightClick(); }}},
        {"optionRightClick", {0, [](World& w, const Ints&, const std::string&) { w.optionRightClick(); }}},
        {"optionMouseDown", {0, [](World& w, const Ints&, const std::string&) { w.optionMouseDown(); }}},
        {"optionMouseUp", {0, [](World& w, const Ints&, const std::string&) { w.optionMouseUp(); }}},
        {"optionKey", {0, [](World& w, const Ints&, const std::string& s) { w.optionKey(s); }}},
        {"optionActivate", {0, [](World& w, const Ints&, const std::string& s) { w.optionActivate(s); }}},
        {"optionClick", {2, [](World& w, const Ints& a, const std::string&) { w.optionClick(a[0], a[1]); }}},
        {"optionPointerMove", {2, [](World& w, const Ints& a, const std::string&) { w.optionPointerMove(a[0], a[1]); }}},
    };
    return table;
}

// Splits text at newlines and drops empty pieces, so blank lines and a final newline leave no
// record: "a\n\nb\n" gives "a" and "b". A last line without a newline is kept.
std::vector<std::string> pieces(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) out.push_back(text.substr(start, end - start));
        // After a last line without a newline this is one past the size, which ends the loop.
        start = end + 1;
    }
    return out;
}

} // namespace

std::string randomUUID() {
    unsigned char bytes[16];
    // A failed generator throws instead of leaving the bytes unset, so a predictable name is not
    // returned.
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for a folder name");
    // The high four bits are replaced and the low four stay random: 0xAB becomes 0x4B.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40); // version 4
    // Only the top two bits are fixed here, so 0xFF becomes 0xBF and the digit after the third
    // dash is 8, 9, A or B.
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // variant 1
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (int i = 0; i < 16; ++i) {
        // A dash before bytes 4, 6, 8 and 10 gives groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

Result replay(const fs::path& folder, std::shared_ptr<GameResources> resources, std::optional<std::int64_t> until) {
    const Bytes bytes = readWholeFile(folder / "session.jsonl");
    const auto records = pieces(std::string(bytes.begin(), bytes.end()));
    // The header is the first record that is not blank. An empty file and a header that does not
    // decode end in the same failure.
    const auto header = records.empty() ? std::nullopt : SessionRecorder::decodeHeader(records.front());
    if (!header) throw Failure::unreadable("no header");
    // The version is checked before a session is made, so an unsupported recording costs no game
    // start and no temporary folder.
    if (header->version != SessionRecorder::version) throw Failure::unsupported(header->version);

    Result result;
    // Only the exact text "save" restores the state stored beside the recording; other values
    // begin a new game.
    result.session = header->start == "save" ? GameSession::restoreNative(resources, folder / "start.d")
                                             : GameSession::newGame(resources);
    GameSession& session = *result.session;
    World& world = *session.world;
    world.recordLog = false;

    // The replay's own saves folder goes with the replay, however it ends.
    const fs::path savesFolder = fs::temp_directory_path() / ("TarnveilReplay-" + randomUUID());
    fs::create_directories(savesFolder);
    const ScopedFolder saves(savesFolder);
    world.savesDir = saves.path();

    // The settings come from the header and not from the player's own, so the replay does not
    // depend on the machine's present options. A header without a language plays as "E".
    world.configureSettings(std::make_shared<Settings>(header->sound, header->music, header->gamma, header->subtitles,
                                                       MusicArrangement::generalMIDI,
                                                       GameText::utf8ToLatin1(header->language.value_or("E"))));
    // Set after the session is made and configured, so whatever those steps did to the generator
    // is overwritten by the recorded state.
    world.rng.setState(header->rng);
    session.autoDifficulty = header->autoDifficulty;

    std::vector<SessionRecorder::Line> lines;
    lines.reserve(records.size());
    // Starts at 1 because record 0 is the header. Lines that do not decode are dropped and do not
    // stop the replay.
    for (std::size_t i = 1; i < records.size(); ++i) {
        if (auto line = SessionRecorder::decodeLine(records[i])) lines.push_back(std::move(*line));
    }

    for (const auto& line : lines) {
        if (!line.t) continue;
        // Relies on lines being in frame order, since the first one past the limit ends the loop.
        // With `until` 500, a line at 500 is still played and one at 501 is not.
        if (until && *line.t > *until) break;
        while (world.frames < *line.t) session.tick();
        // A line with a digest is a checkpoint only: an input name on the same line is not looked
        // at.
        if (line.digest) {
            const std::string replayed = world.stateDigest();
            // A difference is noted and the replay goes on, so one run can list several
            // checkpoints.
            if (replayed != *line.digest) {
                result.mismatches.push_back("frame " + std::to_string(*line.t) + ": recorded " + *line.digest +
                                            ", replayed " + replayed);
            }
            continue;
        }
        if (!line.e) continue;
        const auto entry = entryPoints().find(*line.e);
        // Input names that are not in the table are skipped without a report.
        if (entry == entryPoints().end()) continue;
        // Stands in for a line without integers, so entries that read none can still be called.
        static const Ints none;
        const Ints& a = line.a ? *line.a : none;
        // A line holding fewer integers than its entry point reads is not one the recorder wrote.
        if (a.size() < entry->second.reads) continue;
        entry->second.call(world, a, GameText::utf8ToLatin1(line.s.value_or("")));
    }
    // Covers the stretch after the last played line: with `until` 100 and a last line at 80,
    // ticking goes on until the frame count reaches 100.
    if (until) {
        while (world.frames < *until) session.tick();
    }
    // The folder goes with the replay; a later save of the session is refused instead of making it again.
    world.savesDir.reset();
    return result;
}

} // namespace tarnveil::SessionReplay
