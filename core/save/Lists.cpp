/*
 * Turns named log lists into container entries and back. One entry carries one list: the name sits
 * in the fixed-width tail, the items are text of the form "key,stamp " in the data. Opening the
 * container does not look at the items, so a malformed one surfaces when lists() is called, not in
 * parse. writtenKey and readKey mirror each other through kEscapes and have to change together.
 */
#include "core/save/Lists.hpp"

#include <optional>
#include <utility>

#include "core/data/DecimalText.hpp"
#include "core/save/SaveBytes.hpp"
#include "core/save/SaveText.hpp"

namespace tarnveil {

namespace {

// Items are split at white space, so a key that holds white space is written with it escaped: "%" and a
// lower-case letter stand for the character. Log keys are upper case, so the game's own keys never hold such a
// pair and read as they always did; a "%" is escaped itself only where a letter of the table follows it.
constexpr std::pair<char, char> kEscapes[] = {{' ', 's'}, {'\t', 't'}, {'\n', 'n'}, {'\v', 'v'},
                                              {'\f', 'f'}, {'\r', 'r'}, {'%', 'p'}};

// writtenKey dereferences this result untested, so the table has to hold every character that
// SaveText::isSpace accepts.
std::optional<char> escapeLetter(char c) {
    for (const auto& [plain, letter] : kEscapes)
        if (plain == c) return letter;
    return std::nullopt;
}

std::optional<char> unescaped(char letter) {
    for (const auto& [plain, l] : kEscapes)
        if (l == letter) return plain;
    return std::nullopt;
}

std::string writtenKey(const std::string& key) {
    std::string out;
    out.reserve(key.size());
    for (std::size_t i = 0; i < key.size(); ++i) {
        const char c = key[i];
        // A "%" is escaped only when the reader would otherwise take it for an escape: "%s" is
        // written "%ps", while "50%" stays as it is.
        const bool escape = c == '%' ? i + 1 < key.size() && unescaped(key[i + 1]) : SaveText::isSpace(c);
        if (escape) {
            out += '%';
            out += *escapeLetter(c);
        } else {
            out += c;
        }
    }
    return out;
}

std::string readKey(const std::string& written) {
    std::string out;
    out.reserve(written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        const auto plain = written[i] == '%' && i + 1 < written.size() ? unescaped(written[i + 1]) : std::nullopt;
        if (plain) {
            out += *plain;
            // The letter is consumed with its "%", so "%ps" reads as "%s" and is not unescaped a
            // second time.
            ++i;
        } else {
            out += written[i];
        }
    }
    return out;
}

} // namespace

Lists Lists::parse(ByteView bytes) { return Lists{SaveFlex::parse(bytes)}; }

std::vector<LogList> Lists::lists() const {
    std::vector<LogList> out;
    out.reserve(flex.entries.size());
    for (const SaveFlexEntry& entry : flex.entries) {
        LogList list;
        list.name = cString(0, nameWidth, entry.tail);
        const std::string text = decodeLatin1(entry.data);
        std::size_t at = 0;
        while (at < text.size()) {
            while (at < text.size() && SaveText::isSpace(text[at])) ++at;
            const std::size_t start = at;
            while (at < text.size() && !SaveText::isSpace(text[at])) ++at;
            // The space written behind the last item leads here: nothing follows it, so no item is
            // made and the loop ends.
            if (at == start) continue;
            const std::string piece = text.substr(start, at - start);
            // The last comma splits the item because a key may hold commas itself: "A,B,12" is key
            // "A,B" with stamp 12.
            const auto comma = piece.rfind(',');
            const auto stamp =
                comma == std::string::npos ? std::nullopt : parseDecimalInteger(std::string_view(piece).substr(comma + 1));
            if (!stamp) throw FormatError("bad list item " + piece);
            list.items.push_back({readKey(piece.substr(0, comma)), *stamp});
        }
        out.push_back(std::move(list));
    }
    return out;
}

Lists Lists::fromLists(const std::vector<LogList>& lists, const Lists* templ) {
    std::vector<SaveFlexEntry> entries;
    entries.reserve(lists.size());
    for (const LogList& list : lists) {
        SaveFlexEntry entry;
        for (const LogItem& item : list.items) {
            // The closing space is what separates this item from the next when the text is read.
            const std::string text = writtenKey(item.key) + "," + std::to_string(item.stamp) + " ";
            entry.data.insert(entry.data.end(), text.begin(), text.end());
        }
        entry.tail = zeroPadded(latin1Bytes(list.name), nameWidth);
        entries.push_back(std::move(entry));
    }
    SaveFlex flex = SaveFlex::create(byteView(SaveFlex::plainComment), 8 + nameWidth, std::move(entries));
    if (templ) flex.hdr = templ->flex.hdr;
    return Lists{std::move(flex)};
}

} // namespace tarnveil
