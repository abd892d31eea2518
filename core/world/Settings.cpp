/*
 * Builds the player's settings from the text of "INSTALL.OPT" and exchanges them with a key-value
 * store. The file's bytes are first repaired to valid UTF-8, then split into a map of lower-case
 * keys, from which each setting is picked with a default for a missing or unusable value. Values
 * from a store are laid over that result by apply, which leaves a setting alone when its key is
 * absent, and save writes the settings back under the same store keys. Numbers are taken as they
 * come, without limits on their range.
 */
#include "core/world/Settings.hpp"

#include <algorithm>
#include <filesystem>

#include "core/data/DecimalText.hpp"
#include "core/world/SettingsStore.hpp"

namespace tarnveil {

namespace {

// These store keys are shared by apply and save. Renaming one makes values stored under the old
// name go unread. They are separate from the lower-case keys looked up in the map of
// "INSTALL.OPT".
constexpr const char* soundKey = "Soundvol";
constexpr const char* musicKey = "Musicvol";
constexpr const char* gammaKey = "Gamma";
constexpr const char* subtitlesKey = "Subtitles";
constexpr const char* musicDeviceKey = "MusicDevice";
constexpr const char* languageKey = "Language";

// Valid UTF-8 as it is; each maximal invalid subpart becomes U+FFFD.
std::string repairUtf8(ByteView bytes) {
    static constexpr char replacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const std::uint8_t lead = bytes[i];
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        std::size_t length = 0;
        // The usual range of a continuation byte; four lead bytes narrow it below.
        std::uint8_t low = 0x80, high = 0xBF; // range of the second byte
        // Leads that match no branch, such as 0x80 to 0xC1 and 0xF5 upward, keep length 0 and are
        // replaced one byte at a time.
        if (lead >= 0xC2 && lead <= 0xDF) length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // A smaller second byte would be an overlong form of a character that fits in two
            // bytes.
            if (lead == 0xE0) low = 0xA0;
            // A larger second byte would encode a surrogate, which UTF-8 does not allow.
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            // A smaller second byte would be an overlong form of a three-byte character.
            if (lead == 0xF0) low = 0x90;
            // A larger second byte would go past U+10FFFF.
            if (lead == 0xF4) high = 0x8F;
        }
        // Starting one past the lead means each round consumes at least one byte, so the loop
        // always ends.
        std::size_t j = i + 1;
        if (length != 0) {
            // Stops at the first byte that does not fit and leaves it for the next round. For E2
            // 82 41, 82 fits and 41 does not, so E2 82 becomes one replacement and 41 is then
            // copied as "A".
            for (; j < i + length && j < n; ++j) {
                const std::uint8_t b = bytes[j];
                const bool fits = j == i + 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
                if (!fits) break;
            }
        }
        if (length != 0 && j == i + length) out.append(reinterpret_cast<const char*>(&bytes[i]), length);
        else out.append(replacement);
        i = j;
    }
    return out;
}

// Length of the line break at `i` of valid UTF-8 text, or 0.
std::size_t lineBreakAt(std::string_view s, std::size_t i) {
    // Reads past the end give 0, which matches none of the break bytes, so the look-ahead below
    // needs no length checks.
    const auto byte = [&](std::size_t k) { return k < s.size() ? static_cast<std::uint8_t>(s[k]) : 0; };
    switch (byte(i)) {
    // CR LF counts as one break of two bytes; otherwise it would yield an extra empty line.
    case '\r': return byte(i + 1) == '\n' ? 2 : 1;
    case '\n':
    case '\v':
    case '\f': return 1;
    case 0xC2: return byte(i + 1) == 0x85 ? 2 : 0;                                       // next line
    // The mask clears the lowest bit, so third bytes 0xA8 and 0xA9 both match.
    case 0xE2: return byte(i + 1) == 0x80 && (byte(i + 2) & 0xFE) == 0xA8 ? 3 : 0; // line, paragraph separator
    default: return 0;
    }
}

// Returns a view into `s`, valid only as long as the text behind it. Text of nothing but spaces
// and tabs gives an empty view.
std::string_view trimSpacesAndTabs(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Changes ASCII letters only, whatever the locale, so the bytes of multi-byte characters pass
// through unchanged.
std::string asciiCase(std::string_view s, bool upper) {
    std::string out(s);
    for (char& c : out) {
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The pointer refers into the map and must not outlive it. Null means the key is absent, which
// differs from a key with an empty value.
const std::string* lookup(const std::map<std::string, std::string>& options, const std::string& key) {
    auto it = options.find(key);
    return it == options.end() ? nullptr : &it->second;
}

// The fallback serves both a missing key and a value that does not parse as an integer.
std::int64_t integerOption(const std::map<std::string, std::string>& options, const std::string& key,
                           std::int64_t fallback) {
    const std::string* value = lookup(options, key);
    if (!value) return fallback;
    return parseDecimalInteger(*value).value_or(fallback);
}

} // namespace

Settings::Settings(std::int64_t sound, std::int64_t music, std::int64_t gamma, bool subtitles,
                   std::optional<MusicArrangement> musicDevice, std::string language)
    : sound(sound), music(music), gamma(gamma), subtitles(subtitles), musicDevice(musicDevice),
      language(std::move(language)) {}

// Only the two error types caught here turn into the defaults; other exceptions reach the caller.
Settings Settings::load(const GameFolder& game) {
    Bytes bytes;
    try {
        bytes = game.read("INSTALL.OPT");
    } catch (const FormatError&) {
        return Settings();
    } catch (const std::filesystem::filesystem_error&) {
        return Settings();
    }
    // The repair comes before the parsing because lineBreakAt expects valid UTF-8.
    return fromInstallOpt(repairUtf8(bytes));
}

Settings Settings::fromInstallOpt(std::string_view text) {
    const auto options = parseInstallOpt(text);
    Settings settings;
    settings.sound = integerOption(options, "soundvol", 100);
    settings.music = integerOption(options, "musicvol", 100);
    settings.gamma = integerOption(options, "gamma", 30);
    // Any integer other than 0 turns subtitles on, and so does a missing or unreadable value.
    settings.subtitles = integerOption(options, "subtitles", 1) != 0;
    settings.musicDevice = musicDeviceOf(options);
    settings.language = languageOf(options);
    return settings;
}

std::map<std::string, std::string> Settings::parseInstallOpt(std::string_view text) {
    std::map<std::string, std::string> options;
    const auto addLine = [&](std::string_view line) {
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) return;
        // Only the first equals sign divides the line: "Path = A=B" gives key "path" with value
        // "A=B".
        options[asciiCase(trimSpacesAndTabs(line.substr(0, equals)), false)] =
            std::string(trimSpacesAndTabs(line.substr(equals + 1)));
    };
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t length = lineBreakAt(text, i)) {
            addLine(text.substr(start, i - start));
            i += length;
            start = i;
        } else {
            ++i;
        }
    }
    // The text after the last break has no break to trigger it, so it is added here. If it is
    // empty it holds no equals sign and is ignored.
    addLine(text.substr(start));
    return options;
}

std::string Settings::languageOf(const std::map<std::string, std::string>& options) {
    const std::string* value = lookup(options, "language");
    if (value && !value->empty()) {
        // Only the first character counts, in either case: "german" gives "G", while "x" is not in
        // the list and falls back to "E".
        const std::string code = asciiCase(value->substr(0, 1), true);
        if (std::find(languages.begin(), languages.end(), code) != languages.end()) return code;
    }
    return "E";
}

std::optional<MusicArrangement> Settings::musicDeviceOf(const std::map<std::string, std::string>& options) {
    if (options.empty()) return MusicArrangement::generalMIDI;
    // Checked before the card number, so music switched off wins over any card given.
    if (const std::string* music = lookup(options, "music"); music && asciiCase(*music, true) == "OFF")
        return std::nullopt;
    if (const std::string* card = lookup(options, "musiccardid"); card && !card->empty()) {
        const auto id = parseDecimalInteger(*card);
        if (!id) return MusicArrangement::generalMIDI;
        // The number 0 means no music, 1 to 3 choose adlib, and other numbers, negative ones
        // included, choose general MIDI, as does text that is not a number.
        if (*id == 0) return std::nullopt;
        if (*id >= 1 && *id <= 3) return MusicArrangement::adlib;
        return MusicArrangement::generalMIDI;
    }
    return MusicArrangement::generalMIDI;
}

void Settings::apply(const SettingsStore& store) {
    // Presence is tested with object() first, because integer() returns a plain number and cannot
    // report a missing key. Without the test, an absent key would overwrite the value read from
    // the file.
    if (store.object(soundKey)) sound = store.integer(soundKey);
    if (store.object(musicKey)) music = store.integer(musicKey);
    if (store.object(gammaKey)) gamma = store.integer(gammaKey);
    if (store.object(subtitlesKey)) subtitles = store.boolean(subtitlesKey);
    // A missing value or one that is not text keeps the present device; stored text is handed to
    // musicArrangementFromRawValue and its result assigned.
    if (const auto device = store.string(musicDeviceKey)) musicDevice = musicArrangementFromRawValue(*device);
    // The stored code must equal a list entry exactly; unlike in languageOf, a lower-case "g" is
    // not accepted.
    if (const auto code = store.string(languageKey);
        code && std::find(languages.begin(), languages.end(), *code) != languages.end())
        language = *code;
}

void Settings::save(SettingsStore& store) const {
    store.set(sound, soundKey);
    store.set(music, musicKey);
    store.set(gamma, gammaKey);
    store.set(subtitles, subtitlesKey);
    // No music is written as the text "off". Passing none would remove the key, and the next apply
    // would then keep the device chosen from "INSTALL.OPT".
    store.set(musicDevice ? std::string(rawValue(*musicDevice)) : std::string("off"), musicDeviceKey);
    store.set(language, languageKey);
}

// Writes nothing itself: storing is left to the onChange callback, and without one the call has no
// effect.
void Settings::persist() const {
    if (onChange) onChange();
}

} // namespace tarnveil
