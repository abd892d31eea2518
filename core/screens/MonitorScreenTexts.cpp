/*
 * Fills a screen's named elements with text, lists, frames and scales, and keeps their words in
 * step with the chosen language. Strings that carry several languages go through chooseVariant,
 * while list contents come from a text archive that is read at the first lookup and then kept
 * until the language changes. The setters find their element by name and do nothing when there is
 * none. A list has to be defined before entries are added or an inventory is built, because both
 * draw on the parsed source that defineList stores. The raw strings and source names left on the
 * elements let reloadTexts rebuild the wording later.
 */
#include <algorithm>
#include <filesystem>

#include "core/data/Flex.hpp"
#include "core/data/GameText.hpp"
#include "core/screens/MonitorScreen.hpp"

namespace tarnveil {

namespace {

// White space and line ends as the text archive's trimming knows them within Latin-1.
bool isArchiveSpace(char c) {
    // Where plain char is signed, 0x85 and 0xA0 would arrive as negative numbers and never match
    // without this cast.
    const auto u = static_cast<unsigned char>(c);
    return u == ' ' || (u >= 9 && u <= 13) || u == 0x85 || u == 0xA0;
}

std::string trim(const std::string& s) {
    // A string of nothing but spaces drives b up to e; the second loop then stops at once, so e -
    // b is 0 and cannot wrap.
    std::size_t b = 0, e = s.size();
    while (b < e && isArchiveSpace(s[b])) ++b;
    while (e > b && isArchiveSpace(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// The first non-empty piece between slashes.
std::string firstPiece(const std::string& s) {
    std::size_t b = 0;
    while (b < s.size() && s[b] == '/') ++b;
    // "//AB/CD" gives b = 2 and e = 4, hence "AB". With slashes only, b equals the size, for which
    // substr returns an empty string instead of throwing.
    const std::size_t e = s.find('/', b);
    return s.substr(b, e == std::string::npos ? std::string::npos : e - b);
}

} // namespace

// Positive script numbers lie one above the State values: 1 becomes value 0, 3 becomes 2, and 6 or
// more all become 5. Zero is an extra way to say normal.
MonitorScreen::State MonitorScreen::scriptState(std::int64_t number) {
    if (number == 0) return State::normal;
    if (number < 0) return State::invisible;
    return static_cast<State>(std::min<std::int64_t>(number - 1, 5));
}

// Looks for the current language's marker, then for "/E", anywhere in the string. With language
// "D", "/EYes/DJa" gives "Ja"; with language "F" it falls back to "/E" and the text ends at the
// next slash, giving "Yes".
std::string MonitorScreen::chooseVariant(const std::string& raw) const {
    for (const std::string& marker : {"/" + language_, std::string("/E")}) {
        const std::size_t at = raw.find(marker);
        if (at != std::string::npos) return firstPiece(raw.substr(at + marker.size()));
    }
    // With neither marker present, a leading slash and the one character after it are dropped:
    // "/DJa" read in language "F" still gives "Ja". Anything of two characters or less gives an
    // empty text.
    if (!raw.empty() && raw[0] == '/') return firstPiece(raw.size() > 2 ? raw.substr(2) : std::string());
    return firstPiece(raw);
}

// Keys are upper-cased both when stored and when looked up, so letter case does not matter to
// callers.
std::optional<std::string> MonitorScreen::lookupText(const std::string& key) {
    if (!texts) {
        // Engaged before the read, so a failed load also counts as done and the disk is not tried
        // again at each lookup.
        texts.emplace();
        const std::string path = language_ == "E" ? "MONITORS/TEXT.FLX" : "MONITORS/" + language_ + "TEXT.FLX";
        // A missing or unreadable archive leaves the screen without texts until the language changes.
        try {
            if (const auto found = game.resolve(path)) {
                const Flex flex(readWholeFile(*found));
                // Where two names differ only in case, emplace keeps the first one.
                for (const FlexEntry& entry : flex.entries())
                    texts->emplace(GameText::upper(entry.name), decodeLatin1(flex.view(entry)));
            }
        } catch (const FormatError&) {
            // Drops what was read before the failure, so a half-read archive is not used.
            texts->clear();
        } catch (const std::filesystem::filesystem_error&) {
            texts->clear();
        }
    }
    const auto it = texts->find(GameText::upper(key));
    if (it == texts->end()) return std::nullopt;
    return it->second;
}

// Splits "[a] one [] two" into {"A", "one"} and {"", "two"}. Text before the first bracket is
// ignored, and a bracket that is never closed ends the parsing with the entries found so far.
std::vector<MonitorScreen::Entry> MonitorScreen::parseEntries(const std::string& source) {
    std::vector<Entry> out;
    std::size_t open = source.find('[');
    while (open != std::string::npos) {
        const std::size_t close = source.find(']', open + 1);
        if (close == std::string::npos) break;
        // The search starts behind the closing bracket, so an opening bracket inside a key belongs
        // to that key, whereas one in the body starts the next entry.
        const std::size_t next = source.find('[', close + 1);
        const std::size_t end = next == std::string::npos ? source.size() : next;
        out.push_back({GameText::upper(trim(source.substr(open + 1, close - open - 1))),
                       trim(source.substr(close + 1, end - close - 1))});
        open = next;
    }
    return out;
}

// Clears what is shown but leaves source and sourceName, so a list can still be filled by addEntry
// or makeInventory after hiding, and reloadTexts still refreshes its source.
void MonitorScreen::hideAll() {
    for (auto& [key, e] : elements) {
        e->active = false;
        e->frame = 0;
        e->text.clear();
        // If this stayed, the next language change would put the old text back on the element.
        e->raw.reset();
        e->state = State::normal;
        e->entries.clear();
        e->entryTimes.clear();
        e->items.clear();
        e->scale.clear();
        e->selected = 0;
        e->top = 0;
        e->selectable = false;
    }
    hovered.reset();
    highlightPending.clear();
    viewport.reset();
}

void MonitorScreen::setGauge(const std::string& elementName, std::int64_t value) {
    if (const auto e = element(elementName)) {
        e->active = true;
        e->frame = value;
        // Unlike setFrame, this also marks the element as a gauge; neither setFrame nor hideAll
        // takes the mark away.
        e->gauge = true;
    }
}

void MonitorScreen::setFrame(const std::string& elementName, std::int64_t value) {
    if (const auto e = element(elementName)) {
        e->active = true;
        e->frame = value;
    }
}

void MonitorScreen::defineText(const std::string& elementName, const std::string& raw, std::int64_t state) {
    const auto e = element(elementName);
    if (!e) return;
    e->active = true;
    e->state = scriptState(state);
    e->text = chooseVariant(raw);
    // The whole string is kept, not just the chosen variant, so reloadTexts can choose again for
    // another language.
    e->raw = raw;
}

void MonitorScreen::defineButton(const std::string& elementName, const std::string& raw, std::int64_t state,
                                 std::int64_t mode) {
    const auto e = element(elementName);
    if (!e) return;
    e->active = true;
    e->state = scriptState(state);
    e->mode = mode;
    // An empty string means "keep the present text", which lets a caller change only the state and
    // mode of a button.
    if (!raw.empty()) {
        e->text = chooseVariant(raw);
        e->raw = raw;
    }
    // The label mirrors the button's state and text. It gets no raw string here, so reloadTexts
    // passes the new text on to it from the button.
    if (const auto label = companion(*e)) {
        label->active = e->state != State::invisible;
        label->state = e->state;
        label->text = e->text;
    }
}

// Rebuilds the list from its archive text: first the entries without a key, then those the given
// keys select, in the order of the keys. Row, selection and scroll position start afresh.
void MonitorScreen::defineList(const std::string& elementName, const std::string& sourceKey,
                               const std::vector<std::string>& keys, const std::vector<std::int64_t>& times) {
    const auto e = element(elementName);
    if (!e) return;
    e->active = true;
    e->sourceName = sourceKey;
    // An unknown key or a missing archive gives an empty source, so the list comes out empty
    // instead of keeping old rows.
    e->source = parseEntries(lookupText(sourceKey).value_or(""));
    e->entries.clear();
    e->entryTimes.clear();
    e->items.clear();
    e->selected = 0;
    e->top = 0;
    e->selectable = false;
    for (const Entry& entry : e->source) {
        if (!entry.key.empty()) continue;
        e->entries.push_back(entry);
        e->entryTimes.push_back(std::nullopt);
    }
    // A key with a leading '*' takes every entry of that name, a plain one just the first. Keys
    // {"*a", "b"} with times {10} give all A entries time 10 and then the first B entry without a
    // time.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        std::string k = keys[i];
        const bool all = !k.empty() && k[0] == '*';
        if (all) k.erase(0, 1);
        k = GameText::upper(k);
        const std::optional<std::int64_t> time = i < times.size() ? std::optional(times[i]) : std::nullopt;
        for (const Entry& entry : e->source) {
            if (entry.key != k) continue;
            e->entries.push_back(entry);
            e->entryTimes.push_back(time);
            if (!all) break;
        }
    }
}

// Shows only the entries without a key, and leaves the source ready for addEntry and
// makeInventory.
void MonitorScreen::defineList(const std::string& elementName, const std::string& sourceKey) {
    defineList(elementName, sourceKey, {}, {});
}

// Gives each carried item a row, using the source entry for its name or, failing that, for its
// type; an item with neither is left out. The list's source must already be defined, or no item
// finds a row.
void MonitorScreen::makeInventory(const std::string& elementName, const std::vector<InventoryItem>& carried) {
    const auto e = element(elementName);
    if (!e) return;
    std::set<std::string> keys;
    for (const Entry& entry : e->source) keys.insert(entry.key);
    e->entries.clear();
    e->entryTimes.clear();
    e->items.clear();
    e->selected = 0;
    e->top = 0;
    e->selectable = true;
    for (const InventoryItem& item : carried) {
        std::string lookup = GameText::upper(item.name);
        if (!keys.count(lookup)) lookup = GameText::upper(item.type);
        if (!keys.count(lookup)) continue;
        // The lookup is known to be in keys, which was built from this same source, so the search
        // cannot come back empty-handed.
        const auto first = std::find_if(e->source.begin(), e->source.end(),
                                        [&](const Entry& entry) { return entry.key == lookup; });
        e->entries.push_back(*first);
        e->entryTimes.push_back(std::nullopt);
        // Pushed together with the row, so that items[n] belongs to entries[n]; selectedItem
        // relies on this.
        e->items.push_back(item.key);
    }
    // An empty inventory highlights nothing.
    if (!e->entries.empty() && !e->entries.front().key.empty()) highlightPending = e->entries.front().key;
}

// Appends the first source entry with this key, even if the list already shows it. A key the
// source lacks changes nothing.
void MonitorScreen::addEntry(const std::string& elementName, const std::string& key) {
    const auto e = element(elementName);
    if (!e) return;
    const std::string k = GameText::upper(key);
    for (const Entry& entry : e->source) {
        if (entry.key != k) continue;
        e->entries.push_back(entry);
        e->entryTimes.push_back(std::nullopt);
        return;
    }
}

void MonitorScreen::removeEntry(const std::string& elementName, const std::string& key) {
    const auto e = element(elementName);
    if (!e) return;
    const std::string k = GameText::upper(key);
    if (!k.empty() && k[0] == '*') {
        e->entries.clear();
        e->entryTimes.clear();
        e->items.clear();
        e->selected = 0;
        e->top = 0;
        // "*+note" empties the list and then adds the first NOTE entry, replacing the contents in
        // one statement.
        if (k.size() >= 2 && k[1] == '+') addEntry(elementName, k.substr(2));
        return;
    }
    std::vector<Entry> keptEntries;
    std::vector<std::optional<std::int64_t>> keptTimes;
    for (std::size_t i = 0; i < e->entries.size(); ++i) {
        if (e->entries[i].key == k) continue;
        keptEntries.push_back(e->entries[i]);
        keptTimes.push_back(i < e->entryTimes.size() ? e->entryTimes[i] : std::nullopt);
    }
    e->entries = std::move(keptEntries);
    e->entryTimes = std::move(keptTimes);
    // Keeps the selection inside the shortened list. The size is made signed first, because for an
    // empty list 0 - 1 must be -1, which the outer max lifts to 0.
    e->selected = std::max<std::int64_t>(0, std::min<std::int64_t>(e->selected, std::int64_t(e->entries.size()) - 1));
}

// Codes 43 and 45 move the selection by one row; 208 and 200 scroll down and up by one line, 209
// and 201 by a page. Other codes do nothing.
void MonitorScreen::scrollList(const std::string& elementName, std::int64_t code) {
    const auto e = element(elementName);
    if (!e || e->entries.empty()) return;
    const auto count = static_cast<std::int64_t>(e->entries.size());
    if (code == 43 || code == 45) {
        const std::int64_t wanted = std::clamp<std::int64_t>(e->selected + (code == 43 ? 1 : -1), 0, count - 1);
        // At either end the clamp gives back the same row, and then no new highlight is requested.
        if (wanted != e->selected) {
            e->selected = wanted;
            highlightPending = e->entries[static_cast<std::size_t>(wanted)].key;
        }
        return;
    }
    if (code != 200 && code != 208 && code != 201 && code != 209) return;
    if (!e->style) return;
    std::int64_t step = 1;
    if (code == 201 || code == 209) {
        const CaptionFont* f = font(e->style->font);
        const std::int64_t h = f ? f->height : 0;
        // A page is one line less than fits, so a line of the previous page stays in view: height
        // 80 with a line height of 10 gives 7. The inner max prevents a division by zero when the
        // font is missing, the outer one a step of 0.
        step = std::max<std::int64_t>(1, e->height / std::max<std::int64_t>(1, h) - 1);
    }
    e->top = std::max<std::int64_t>(0, e->top + ((code == 208 || code == 209) ? step : -step));
}

void MonitorScreen::setScale(const std::string& elementName, std::int64_t percent, std::int64_t frameIndex) {
    if (const auto e = element(elementName)) {
        e->active = true;
        // Stored per frame index, so several frames of one element can each have their own
        // percentage.
        e->scale[frameIndex] = std::clamp<std::int64_t>(percent, 0, 100);
    }
}

void MonitorScreen::defineViewport(const std::string& elementName, const std::string& camera) {
    if (const auto e = element(elementName)) {
        e->active = true;
        // A screen has one viewport, so a later definition replaces the earlier one.
        viewport = Viewport{e->name, GameText::upper(camera)};
    }
}

void MonitorScreen::setVariableResolver(std::function<std::optional<std::string>(const std::string&)> resolve,
                                        std::function<std::string(std::int64_t)> format,
                                        std::function<std::string()> now) {
    resolveVariable = std::move(resolve);
    formatTime = std::move(format);
    currentTime = std::move(now);
}

// The bound is the number of items, not of rows, so a list made by defineList, which has rows but
// no items, yields nothing.
std::optional<std::string> MonitorScreen::selectedItem(const std::string& elementName) const {
    const auto e = element(elementName);
    if (!e || e->selected < 0 || e->selected >= static_cast<std::int64_t>(e->items.size())) return std::nullopt;
    return e->items[static_cast<std::size_t>(e->selected)];
}

// Gives 0 for an unknown element as well as for the first row.
std::int64_t MonitorScreen::selectedIndex(const std::string& elementName) const {
    const auto e = element(elementName);
    return e ? e->selected : 0;
}

// Lets inventory rows go on naming the right item after its key has changed, without rebuilding
// the lists.
void MonitorScreen::renameItem(const std::string& oldKey, const std::string& newKey) {
    for (auto& [key, e] : elements)
        for (std::string& item : e->items)
            if (item == oldKey) item = newKey;
}

void MonitorScreen::setLanguage(const std::string& code) {
    const bool changed = code != language_;
    language_ = code;
    if (!changed) return;
    // Must go before reloadTexts, which would otherwise look everything up in the previous
    // language's texts.
    texts.reset();
    reloadTexts();
}

void MonitorScreen::reloadTexts() {
    // Elements in name order, so a button's label that also has a text of its own ends with its own.
    for (auto& [key, e] : elements) {
        if (e->raw) {
            e->text = chooseVariant(*e->raw);
            if (e->kind == 'B')
                if (const auto label = companion(*e)) label->text = e->text;
        }
        if (!e->sourceName) continue;
        e->source = parseEntries(lookupText(*e->sourceName).value_or(""));
        // Rows are matched by key and occurrence: the second row with key A takes the second new
        // entry with key A. Times and items are not touched, so they still line up with the rows.
        std::map<std::string, std::size_t> seen; // entries met so far per key
        for (Entry& entry : e->entries) {
            const std::size_t n = seen[entry.key]++;
            std::vector<const Entry*> matches;
            for (const Entry& fresh : e->source)
                if (fresh.key == entry.key) matches.push_back(&fresh);
            // If the new language has fewer entries for the key, the last one is used again; if it
            // has none, the row keeps its old text.
            if (!matches.empty()) entry = *matches[std::min(n, matches.size() - 1)];
        }
    }
}

} // namespace tarnveil
