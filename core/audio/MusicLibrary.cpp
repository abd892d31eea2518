/*
 * Splits the music archive into song rows, a transition table and raw event payloads, and turns
 * payloads into playable sequences on demand. fromData reads the text table first, because the
 * position of a song row is the id that the transition rows, the archive entries and the caches
 * all share. Layout errors surface while loading, but a payload that cannot be converted throws
 * only when songSequence or transitionSequence asks for it. The caches fill on use without a lock.
 */
#include "core/audio/MusicLibrary.hpp"

#include <algorithm>
#include <string_view>

#include "core/data/DecimalText.hpp"
#include "core/data/Flex.hpp"
#include "core/data/GameText.hpp"
#include "core/data/IFF.hpp"

namespace tarnveil {

namespace {

// Entry numbers are fixed: song i sits at i and its AdLib form at 128 + i, so up to 48 and 176.
// The table is entry 261, the highest one read, which is why 262 entries are the least accepted.
constexpr std::size_t kSongs = 49;
constexpr std::size_t kEntries = 262;
constexpr std::size_t kGeneralMIDITransitions = 258;
constexpr std::size_t kAdLibTransitions = 260;
constexpr std::size_t kTable = 261;
constexpr std::size_t kAdLibSongs = 128;

// Empty lines are kept, since rows are found by position; the text after the last line feed counts
// as a line even when it is empty.
std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t lf = text.find('\n', start);
        lines.emplace_back(
            text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start));
        if (lf == std::string_view::npos) return lines;
        start = lf + 1;
    }
}

// Runs of white space separate once and yield no empty field, so fromData can read the first
// character of any field.
std::vector<std::string> splitFields(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && GameText::isSpace(line[at])) ++at;
        const std::size_t start = at;
        while (at < line.size() && !GameText::isSpace(line[at])) ++at;
        if (at > start) fields.emplace_back(line.substr(start, at - start));
    }
    return fields;
}

bool endsWithXmi(const std::string& name) {
    return name.size() >= 4 && name.compare(name.size() - 4, 4, ".xmi") == 0;
}

// Walks depth first. Inside a FORM XMID only the direct children are looked at; other containers
// are searched further down.
void collectEvnt(const std::vector<IFFNode>& nodes, ByteView file, std::vector<Bytes>& out) {
    for (const IFFNode& node : nodes) {
        if (node.id == "FORM" && node.type == "XMID") {
            for (const IFFNode& child : *node.children) {
                if (child.id != "EVNT") continue;
                const auto size = static_cast<std::int64_t>(file.size());
                const std::int64_t lo = std::clamp<std::int64_t>(child.offset, 0, size);
                // A chunk that claims more than the file holds is cut short: offset 90 and size 20
                // in 100 bytes give 90 to 100.
                const std::int64_t hi = std::clamp<std::int64_t>(child.offset + child.size, lo, size);
                out.emplace_back(file.begin() + lo, file.begin() + hi);
            }
        } else if (node.children) {
            collectEvnt(*node.children, file, out);
        }
    }
}

} // namespace

std::vector<Bytes> MusicLibrary::evntChunks(ByteView file) {
    std::vector<Bytes> out;
    collectEvnt(IFF::parse(file), file, out);
    return out;
}

std::shared_ptr<MusicLibrary> MusicLibrary::load(const GameFolder& game, MusicArrangement arrangement) {
    return fromData(game.read("MUSIC/MUSIC.FLX"), arrangement);
}

std::shared_ptr<MusicLibrary> MusicLibrary::fromData(Bytes data, MusicArrangement arrangement) {
    std::shared_ptr<MusicLibrary> lib(new MusicLibrary());
    const Flex flex(std::move(data));
    const auto& entries = flex.entries();
    if (entries.size() < kEntries) throw FormatError("MUSIC.FLX is missing its music table");

    // The table must lie wholly inside the archive.
    const FlexEntry& tableEntry = entries[kTable];
    checkRange(tableEntry.offset, tableEntry.size, flex.data());
    const std::vector<std::string> lines = splitLines(decodeLatin1(flex.view(tableEntry)));
    if (lines.size() < kSongs)
        throw FormatError("MUSIC.FLX song table has " + std::to_string(lines.size()) + " rows");

    std::map<std::string, std::int64_t> songOfFile;
    for (std::size_t i = 0; i < kSongs; ++i) {
        const auto fields = splitFields(lines[i]);
        std::optional<std::int64_t> measures, loop;
        // The second field is not read; any other field count leaves both numbers unset and fails
        // below.
        if (fields.size() == 4) {
            measures = parseDecimalInteger(fields[2]);
            loop = parseDecimalInteger(fields[3]);
        }
        if (!measures || !loop) throw FormatError("bad MUSIC.FLX song row: " + lines[i]);
        lib->songs.push_back({fields[0], *measures, *loop});
        // If two rows name the same file, the later row's id wins.
        songOfFile[fields[0]] = std::int64_t(i);
    }

    for (std::size_t i = kSongs; i < lines.size(); ++i) {
        const auto fields = splitFields(lines[i]);
        // Rows that are not a pair of known songs with at least one value are skipped without an
        // error.
        if (fields.size() < 3 || !endsWithXmi(fields[0]) || !endsWithXmi(fields[1])) continue;
        const auto from = songOfFile.find(fields[0]), to = songOfFile.find(fields[1]);
        if (from == songOfFile.end() || to == songOfFile.end()) continue;
        std::vector<std::int64_t> values;
        for (std::size_t k = 2; k < fields.size(); ++k) {
            // A leading ! negates: !5 becomes -5. The smallest 64-bit value has no positive
            // counterpart, so it is refused rather than negated.
            const bool negative = fields[k][0] == '!';
            auto value = parseDecimalInteger(std::string_view(fields[k]).substr(negative ? 1 : 0));
            if (!value || (negative && *value == std::numeric_limits<std::int64_t>::min()))
                throw FormatError("bad MUSIC transition value: " + fields[k]);
            values.push_back(negative ? -*value : *value);
        }
        lib->table[{from->second, to->second}] = std::move(values);
    }

    for (std::size_t i = 0; i < kSongs; ++i) {
        // An AdLib entry of size 0 falls back to General MIDI: song 3 reads entry 131, or entry 3
        // if that is empty.
        const bool adlib = arrangement == MusicArrangement::adlib && entries[kAdLibSongs + i].size > 0;
        const auto chunks = evntChunks(flex.view(entries[adlib ? kAdLibSongs + i : i]));
        if (chunks.empty())
            throw FormatError("MUSIC.FLX song " + std::to_string(i) + " has no XMIDI sequence");
        // One payload per song, the first, keeps songData indexes equal to song ids.
        lib->songData.push_back(chunks.front());
    }
    lib->transitions = evntChunks(flex.view(
        entries[arrangement == MusicArrangement::adlib ? kAdLibTransitions : kGeneralMIDITransitions]));
    return lib;
}

std::shared_ptr<const Sequence> MusicLibrary::songSequence(std::int64_t song) {
    if (song < 0 || song >= static_cast<std::int64_t>(songData.size()))
        throw FormatError("MUSIC song id " + std::to_string(song) + " is outside 0...48");
    // If the conversion throws, the slot stays null and the next call tries again.
    auto& cached = songCache_[song];
    if (!cached) cached = std::make_shared<const Sequence>(songData[std::size_t(song)]);
    return cached;
}

std::shared_ptr<const Sequence> MusicLibrary::transitionSequence(std::int64_t number) {
    if (number < 1 || number > static_cast<std::int64_t>(transitions.size()))
        throw FormatError("MUSIC transition " + std::to_string(number) + " is missing");
    auto& cached = transitionCache_[number];
    if (!cached) cached = std::make_shared<const Sequence>(transitions[std::size_t(number - 1)]);
    return cached;
}

} // namespace tarnveil
