/*
 * Loads one language's sound archive into a list of samples and builds a map from script names to
 * sample numbers. The numbering from the first definition file must be complete before the second
 * is read, because that one can refer to names already in the map. Afterwards the bank answers
 * from its own copy of the archive, where the stored offsets point.
 */
#include "core/audio/SoundBank.hpp"

#include <algorithm>

#include "core/data/DecimalText.hpp"
#include "core/data/Flex.hpp"
#include "core/data/GameText.hpp"

namespace tarnveil {

namespace {

constexpr std::int64_t kSoundHeaderSize = 32;
constexpr std::size_t kNameField = 9;
constexpr std::size_t kSoundKeyLength = 24;

// Names are cut before they are stored or matched as aliases, so two names with the same first 24
// characters share one key.
std::string idKey(std::string_view name) { return GameText::lower(name.substr(0, kSoundKeyLength)); }

} // namespace

SoundBank::SoundBank(const GameFolder& game, const std::string& language) {
    const Flex flex(game.read("SOUND/" + language + "SAMPLES.FLX"));
    const ByteView d(flex.data());
    const auto& entries = flex.entries();

    std::vector<std::string> names;
    // The last entry is the table of names, which is why the sample loop below stops one entry
    // early. A trailing piece shorter than a whole name field is ignored.
    if (!entries.empty()) {
        const ByteView table = flex.view(entries.back());
        for (std::size_t at = 0; at + kNameField <= table.size(); at += kNameField)
            names.push_back(cString(std::int64_t(at), std::int64_t(at + kNameField), table));
    }

    for (std::size_t k = 0; k + 1 < entries.size(); ++k) {
        const std::int64_t o = entries[k].offset;
        SoundSample s;
        s.index = std::int64_t(k);
        // The stated length cannot run past the entry: 5000 claimed in an entry of 1032 bytes
        // becomes 1000 after the header.
        s.length = std::min<std::int64_t>(readU32LE(o, d), entries[k].size - kSoundHeaderSize);
        s.rate = readU16LE(o + 4, d);
        s.loopStart = readU32LE(o + 8, d);
        const std::int64_t loopLength = readU32LE(o + 12, d);
        s.loopEnd = loopLength == 0 ? 0 : s.loopStart + loopLength;
        if (k < names.size()) s.name = names[k];
        s.pcmOffset = o + kSoundHeaderSize;
        samples.push_back(std::move(s));
    }

    // The n-th named line of SOUNDS.DEF names sample n.
    std::int64_t n = 0;
    for (const std::string& line : readDefLines(game, "SOUNDS.DEF")) {
        // Lines without a name use up no number. A repeated name does, and its last number wins:
        // _a, _b, _a gives _a 2 and _b 1.
        if (auto token = defName(line)) ids[idKey(token->first)] = n++;
    }

    // SOUNDS2.DEF: "_name = other" aliases another sound (earlier lines included), "_name = 12" a sample.
    for (const std::string& line : readDefLines(game, "SOUNDS2.DEF")) {
        auto token = defName(line);
        if (!token) continue;
        const std::string_view rest = token->second;
        std::size_t at = GameText::skipBlanks(rest, 0);
        if (at >= rest.size() || rest[at] != '=') continue;
        at = GameText::skipBlanks(rest, at + 1);
        const std::size_t stop = std::min(rest.find_first_of(" \t\r", at), rest.size());
        const std::string_view value = rest.substr(at, stop - at);
        std::optional<std::int64_t> id;
        // Names are tried before numbers. The number is copied, so a later line that redefines the
        // other name leaves this alias as it was.
        if (auto alias = ids.find(idKey(value)); alias != ids.end())
            id = alias->second;
        else
            id = parseDecimalInteger(value);
        if (id) ids[idKey(token->first)] = *id;
    }

    const auto count = static_cast<std::int64_t>(samples.size());
    // SOUNDS.DEF counts on however many samples there are, so names numbered past the last one are
    // dropped here.
    std::erase_if(ids, [count](const auto& entry) { return entry.second >= count; });
    data = flex.data();
}

std::vector<std::int8_t> SoundBank::pcm(std::int64_t index) const {
    if (index < 0 || index >= static_cast<std::int64_t>(samples.size())) return {};
    const SoundSample& s = samples[static_cast<std::size_t>(index)];
    const auto size = static_cast<std::int64_t>(data.size());
    const std::int64_t lo = std::clamp<std::int64_t>(s.pcmOffset, 0, size);
    // Both ends are held inside the archive: offset 900 and length 300 in 1000 bytes give 100
    // frames, and a negative length gives none.
    const std::int64_t hi =
        std::clamp<std::int64_t>(s.pcmOffset + std::max<std::int64_t>(s.length, 0), lo, size);
    std::vector<std::int8_t> frames(static_cast<std::size_t>(hi - lo));
    std::transform(data.begin() + lo, data.begin() + hi, frames.begin(),
                   [](std::uint8_t b) { return static_cast<std::int8_t>(b); });
    return frames;
}

double SoundBank::duration(std::int64_t index, std::int64_t pitch) const {
    if (index < 0 || index >= static_cast<std::int64_t>(samples.size())) return 0.0;
    const SoundSample& s = samples[static_cast<std::size_t>(index)];
    return double(s.length) / std::max(1.0, double(s.rate) - double(pitch));
}

std::vector<std::string> SoundBank::readDefLines(const GameFolder& game, const std::string& name) {
    const Bytes bytes = game.read("SCRIPT/" + name);
    std::vector<std::string> lines;
    std::int64_t start = 0;
    const auto size = static_cast<std::int64_t>(bytes.size());
    // Runs one step past the last byte so that a final line without LF is kept. An empty file, or
    // one ending in LF, yields an empty last line.
    for (std::int64_t i = 0; i <= size; ++i) {
        if (i == size || bytes[static_cast<std::size_t>(i)] == '\n') {
            lines.push_back(decodeLatin1Slice(bytes, start, i));
            start = i + 1;
        }
    }
    return lines;
}

// Blanks before the name are skipped: "  _DOOR = 12" gives "_DOOR" and " = 12". A line whose first
// other character is not "_" has no name.
std::optional<std::pair<std::string, std::string>> SoundBank::defName(std::string_view line) {
    std::size_t at = 0;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) ++at;
    if (at >= line.size() || line[at] != '_') return std::nullopt;
    std::size_t end = at;
    while (end < line.size() && GameText::isAsciiWordChar(line[end])) ++end;
    return std::pair{std::string(line.substr(at, end - at)), std::string(line.substr(end))};
}

} // namespace tarnveil
