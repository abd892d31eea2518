#include "core/save/Lists.hpp"

#include <optional>

#include "core/data/DecimalText.hpp"
#include "core/save/SaveBytes.hpp"
#include "core/save/SaveText.hpp"

namespace tarnveil {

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
            if (at == start) continue;
            const std::string piece = text.substr(start, at - start);
            const auto comma = piece.rfind(',');
            const auto stamp =
                comma == std::string::npos ? std::nullopt : parseDecimalInteger(std::string_view(piece).substr(comma + 1));
            if (!stamp) throw FormatError("bad list item " + piece);
            list.items.push_back({piece.substr(0, comma), *stamp});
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
            const std::string text = item.key + "," + std::to_string(item.stamp) + " ";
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
