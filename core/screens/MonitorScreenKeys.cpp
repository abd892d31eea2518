/*
 * Turns key presses into pointer presses, control events and moves between buttons. `keyCode` maps
 * a scan code to a key code, and `keyEvent` acts on it. Return and Space press at the pointer's
 * position; Tab and the direction keys choose a button from `focusOrder` and hand it to
 * `moveFocus`, which starts a glide to its centre. The focus is a button name shared with the
 * hover code, so mouse and keyboard carry on from the same button.
 */
#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>

#include "core/data/GameText.hpp"
#include "core/screens/MonitorScreen.hpp"

namespace tarnveil {

namespace {

// The values are stored as plain ints in the table and switched on in `nearestInDirection`, where
// `diagonal` takes the default branch: any element that overlaps the focus centre neither by row
// nor by column.
enum NavDirection { up, down, right, left, upRight, downRight, downLeft, upLeft, diagonal };

// The directions are tried in order, and the first that finds another button wins. If none does,
// `fallback` is the step given to `cycleFocus`.
struct Navigation {
    std::vector<int> directions;
    std::int64_t fallback;
};

// The keys are scan codes with the high bit set, as `keyCode` returns them: scan 72 gives 72 |
// 0x80 = 200, which looks up, then up-left, then up-right, and finally steps back one button.
const std::map<std::int64_t, Navigation>& navigationTable() {
    static const std::map<std::int64_t, Navigation> table = {
        {199, {{upLeft, left, up}, -1}},         {200, {{up, upLeft, upRight}, -1}},
        {201, {{upRight, right, up}, +1}},       {203, {{left, downLeft, upLeft}, -1}},
        {204, {{diagonal}, -1}},                 {205, {{right, downRight, upRight}, +1}},
        {207, {{downLeft, left, down}, -1}},     {208, {{down, downLeft, downRight}, +1}},
        {209, {{downRight, right, down}, +1}},
    };
    return table;
}

// Scan codes of the letter and digit rows to their characters.
const std::array<char, 128>& scanCharacters() {
    // Built once, on first use. Positions no row fills stay 0, which `keyCode` reads as "no
    // character".
    static const std::array<char, 128> table = [] {
        std::array<char, 128> t{};
        const auto row = [&t](int first, const char* chars) {
            for (int i = 0; chars[i]; ++i) t[static_cast<std::size_t>(first + i)] = chars[i];
        };
        row(2, "1234567890");
        row(16, "qwertyuiop");
        row(30, "asdfghjkl");
        row(44, "zxcvbnm");
        return t;
    }();
    return table;
}

} // namespace

// Shift matters for Tab alone; letters come out in lower case either way. Scan codes with neither
// a case here nor a character give nullopt.
std::optional<std::int64_t> MonitorScreen::keyCode(std::int64_t scan, bool shift) {
    switch (scan) {
    case 1: return keyEscape;
    case 15: return shift ? keyBackTab : keyTab;
    case 28: return keyReturn;
    case 57: return keySpace;
    case 71: case 72: case 73: case 75: case 76: case 77: case 79: case 80: case 81: return scan | 0x80;
    default: break;
    }
    if (scan < 0 || scan >= 128) return std::nullopt;
    const char c = scanCharacters()[static_cast<std::size_t>(scan)];
    if (c == 0) return std::nullopt;
    return static_cast<std::int64_t>(c);
}

// A provider replaces the search altogether: its names are taken as they come, without the checks
// for kind, activity and state made below.
std::vector<std::string> MonitorScreen::focusableButtons() const {
    if (buttonsProvider) return buttonsProvider();
    std::vector<std::string> names;
    for (const std::string& n : order) {
        const auto it = elements.find(n);
        if (it == elements.end()) continue;
        const Element& e = *it->second;
        if (e.kind == 'B' && e.active && e.state != State::disabled) names.push_back(n);
    }
    return names;
}

// Returns the buttons the keyboard can reach and, as a side effect, makes sure the focus is one of
// them. A focus that is still listed is kept; otherwise a listed button takes it, without moving
// the pointer. An empty list leaves the focus as it was.
std::vector<std::string> MonitorScreen::focusOrder() {
    std::vector<std::string> list = focusableButtons();
    if (list.empty()) return list;
    const auto listed = [&list](const std::string& n) { return std::find(list.begin(), list.end(), n) != list.end(); };
    if (focus && listed(*focus)) return list;
    if (!focus && !buttonsProvider) {
        for (const std::string& n : order) {
            const auto it = elements.find(n);
            if (it != elements.end() && it->second->kind == 'B' && listed(n)) {
                focus = n;
                return list;
            }
        }
    }
    focus = list.front();
    return list;
}

// An unset or unknown name gives (0, 0). Halves round down: x 40 and width 15 give 47.
MonitorScreen::Point MonitorScreen::centreOf(const std::optional<std::string>& elementName) const {
    const auto e = elementName ? element(*elementName) : nullptr;
    if (!e) return {0, 0};
    return {e->x + e->width / 2, e->y + e->height / 2};
}

// The pointer travels during later calls of `update`, and its hover handling sets the focus to
// buttons it passes over, so `focus` can change on the way.
void MonitorScreen::moveFocus(const std::string& elementName) {
    focus = elementName;
    mouseMoved = false;
    const Point c = centreOf(elementName);
    startGlide(c.x, c.y);
}

// A focus that is unset or not in the list counts as position 0. The double remainder keeps
// negative steps in range: with 5 buttons, position 0 and step -1 give (-1 + 5) % 5 = 4, the last
// one.
std::string MonitorScreen::cycleFocus(const std::vector<std::string>& list, std::int64_t step) const {
    const auto n = static_cast<std::int64_t>(list.size());
    if (n == 0) return focus.value_or("");
    std::int64_t i = 0;
    if (focus) {
        const auto it = std::find(list.begin(), list.end(), *focus);
        if (it != list.end()) i = it - list.begin();
    }
    return list[static_cast<std::size_t>(((i + step) % n + n) % n)];
}

// Returns the focus itself when nothing lies in that direction, which is how `keyEvent` knows to
// try the next one. On equal distances the earlier name in the list stays.
std::string MonitorScreen::nearestInDirection(int direction, const std::vector<std::string>& list) const {
    if (!focus) return "";
    const Point f = centreOf(focus);
    if (list.empty()) return *focus;
    std::int64_t best = 32767;
    std::string result = *focus;
    for (const std::string& n : list) {
        if (n == *focus) continue;
        const auto e = element(n);
        if (!e) continue;
        const std::int64_t cx = e->x + e->width / 2, cy = e->y + e->height / 2;
        // `vertical` means that the focus centre lies within the element's rows, so it serves left
        // and right; `horizontal` does the same with columns for up and down. The bounds are
        // strict: an element that starts exactly at the centre line is outside the band.
        const bool vertical = e->y < f.y && f.y < e->y + e->height;
        const bool horizontal = e->x < f.x && f.x < e->x + e->width;
        const bool apart = !vertical && !horizontal;
        const std::int64_t manhattan = std::abs(cx - f.x) + std::abs(cy - f.y);
        bool eligible = false;
        std::int64_t distance = 0;
        switch (direction) {
        case up: eligible = horizontal; distance = f.y - cy; break;
        case down: eligible = horizontal; distance = cy - f.y; break;
        case right: eligible = vertical; distance = cx - f.x; break;
        case left: eligible = vertical; distance = f.x - cx; break;
        case upRight: eligible = apart && cx > f.x && cy <= f.y; distance = manhattan; break;
        case downRight: eligible = apart && cx > f.x && cy > f.y; distance = manhattan; break;
        case downLeft: eligible = apart && cx <= f.x && cy > f.y; distance = manhattan; break;
        case upLeft: eligible = apart && cx <= f.x && cy <= f.y; distance = manhattan; break;
        default: eligible = apart; distance = manhattan; break;
        }
        // For the four straight directions a distance of 0 or less means the element is level with
        // the focus or on the other side.
        if (!eligible || distance <= 0) continue;
        if (distance < best) {
            best = distance;
            result = n;
        }
    }
    return result;
}

bool MonitorScreen::shortcutKey(const std::string&) {
    // No element carries a shortcut letter; looking only settles an unset focus.
    focusOrder();
    return false;
}

// Returns whether the key was used up here. Escape returns false although it posts a press for
// `poll`.
bool MonitorScreen::keyEvent(std::int64_t code, std::optional<std::int64_t> scan, bool force) {
    releaseHeldKey();
    // Recorded before the input check, so a key pressed while input is off still counts as down in
    // `releaseHeldKey`.
    if (scan) keysDown.insert(*scan);
    if (!force && !inputEnabled) return false;
    if (code == keyReturn || code == keySpace) {
        heldKey = 28;
        press();
        return true;
    }
    if (code == keyEscape) {
        heldKey = 1;
        pressed = "ESCAPE";
        repeatState = 0;
        return false;
    }
    // Settles the focus before any move is worked out: with no focus yet, the first button takes
    // it and Tab then goes on to the second.
    const std::vector<std::string> list = focusOrder();
    if (code == keyTab || code == keyBackTab) {
        if (!list.empty()) moveFocus(cycleFocus(list, code == keyTab ? 1 : -1));
        return true;
    }
    Navigation nav;
    if (const auto it = navigationTable().find(code); it != navigationTable().end()) {
        nav = it->second;
    } else if (code < 0 || code > 127) {
        return false;
    } else if (GameText::upper(static_cast<char>(code)) == 'L') {
        nav = {{diagonal}, -1};
    } else {
        return shortcutKey(std::string(1, static_cast<char>(code)));
    }
    if (list.empty()) return true;
    std::optional<std::string> chosen;
    for (int d : nav.directions) {
        const std::string candidate = nearestInDirection(d, list);
        if (!focus || candidate != *focus) {
            chosen = candidate;
            break;
        }
    }
    // For code 208 with nothing below, below left or below right, this moves on to the next button
    // in the list.
    moveFocus(chosen ? *chosen : cycleFocus(list, nav.fallback));
    return true;
}

} // namespace tarnveil
