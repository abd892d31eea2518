/*
 * Reads and writes saved .DEF blocks and reads the game's variable declarations. The two formats
 * are treated differently: a saved block must match its layout to the byte up to the end of the
 * file, while a declaration line may have loose spacing and lines that declare nothing are
 * skipped. The small readers take a position by reference and move it only when they succeed.
 */
#include "core/save/DefFile.hpp"

#include <optional>
#include <string_view>

#include "core/data/DecimalText.hpp"
#include "core/data/GameText.hpp"
#include "core/save/SaveText.hpp"

namespace tarnveil {

namespace {

// An optional "-" and one or more digits at `pos`, which moves past them; none when absent or beyond 64 bits.
std::optional<std::int64_t> readDecimal(std::string_view text, std::size_t& pos) {
    std::size_t at = pos;
    if (at < text.size() && text[at] == '-') ++at;
    while (at < text.size() && SaveText::isDigit(text[at])) ++at;
    const auto value = parseDecimalInteger(text.substr(pos, at - pos));
    if (value) pos = at;
    return value;
}

bool expect(std::string_view text, std::size_t& pos, std::string_view what) {
    if (text.substr(pos, what.size()) != what) return false;
    pos += what.size();
    return true;
}

// The block whose "{ " ends just before `pos`, read to the very end of the file.
std::optional<DefFile> readBlock(std::string_view text, std::size_t pos) {
    DefFile def;
    const std::size_t kindStart = pos;
    while (pos < text.size() && GameText::isAsciiWordChar(text[pos])) ++pos;
    if (pos == kindStart) return std::nullopt;
    def.kind = text.substr(kindStart, pos - kindStart);
    if (!expect(text, pos, "\r\n")) return std::nullopt;
    // Each item is one line such as "\t_HP = -5\r\n"; the name runs to the first space character
    // and may not be empty.
    while (pos < text.size() && text[pos] == '\t') {
        const std::size_t nameStart = ++pos;
        while (pos < text.size() && !SaveText::isSpace(text[pos])) ++pos;
        if (pos == nameStart) return std::nullopt;
        DefItem item;
        item.name = text.substr(nameStart, pos - nameStart);
        if (!expect(text, pos, " = ")) return std::nullopt;
        const auto value = readDecimal(text, pos);
        if (!value || !expect(text, pos, "\r\n")) return std::nullopt;
        item.value = *value;
        def.items.push_back(std::move(item));
    }
    // Requiring the end of the file here is what rules out a "{ " that merely occurs in the bytes
    // before the real block.
    if (!expect(text, pos, "}\r\n") || pos != text.size()) return std::nullopt;
    return def;
}

void appendChars(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

bool isVarsLineBreak(char c) { return GameText::isLineBreak(c) || c == '\x1C' || c == '\x1D' || c == '\x1E'; }

// One line of the game's variable declarations: "_NAME", then optionally "=" and a number.
std::optional<DefItem> declaration(std::string_view line) {
    std::size_t pos = 0;
    while (pos < line.size() && SaveText::isSpace(line[pos])) ++pos;
    if (pos >= line.size() || line[pos] != '_') return std::nullopt;
    const std::size_t nameStart = pos;
    while (pos < line.size() && GameText::isWordChar(line[pos])) ++pos;
    DefItem item{GameText::upper(line.substr(nameStart, pos - nameStart)), 0};
    while (pos < line.size() && SaveText::isSpace(line[pos])) ++pos;
    if (pos < line.size() && line[pos] == '=') {
        ++pos;
        while (pos < line.size() && SaveText::isSpace(line[pos])) ++pos;
        // A missing or unreadable number leaves the value at 0, and text after the number is
        // ignored: "_hp = 12 x" gives _HP with 12.
        if (const auto value = readDecimal(line, pos)) item.value = *value;
    }
    return item;
}

} // namespace

DefFile DefFile::parse(ByteView bytes) {
    const std::string text = decodeLatin1(bytes);
    // The head may itself contain "{ ", so each occurrence is tried in turn and the first that
    // reads cleanly to the end is taken.
    for (std::size_t at = text.find("{ "); at != std::string::npos; at = text.find("{ ", at + 1)) {
        if (auto def = readBlock(text, at + 2)) {
            // The position in the text is used as a byte count, which relies on the decoded text
            // having one character per byte.
            def->head.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
            return std::move(*def);
        }
    }
    throw FormatError("not a saved .DEF file");
}

// The tab, the " = " and the CR LF endings must stay in step with readBlock, which accepts no
// other spacing. The head goes out unchanged in front.
Bytes DefFile::encode() const {
    Bytes out = head;
    appendChars(out, "{ ");
    appendChars(out, kind);
    appendChars(out, "\r\n");
    for (const DefItem& item : items) {
        appendChars(out, "\t");
        appendChars(out, item.name);
        appendChars(out, " = ");
        appendChars(out, std::to_string(item.value));
        appendChars(out, "\r\n");
    }
    appendChars(out, "}\r\n");
    return out;
}

std::map<std::string, std::int64_t> DefFile::values() const {
    std::map<std::string, std::int64_t> out;
    for (const DefItem& item : items) out[item.name] = item.value;
    return out;
}

std::vector<DefItem> defaultVars(const GameFolder& game) {
    const std::string text = decodeLatin1(game.read("SCRIPT/VARS.DEF"));
    std::vector<DefItem> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && !isVarsLineBreak(text[end])) ++end;
        if (auto item = declaration(std::string_view(text).substr(start, end - start))) out.push_back(std::move(*item));
        // Steps over the break. When the last line has no break, start ends up one past the size
        // and the loop stops.
        start = end + 1;
        // CR LF counts as one break, so the LF does not begin an empty line of its own.
        if (end < text.size() && text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
    return out;
}

} // namespace tarnveil
