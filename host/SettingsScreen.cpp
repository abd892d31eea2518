/*
 * Runs the settings menu's state: page, cursor, scroll position, key slot and a pending capture.
 * Actions enter through handle(), which deals with captures and cursor movement itself and passes
 * the rest to the handler of the current page. Activating a control starts a capture, which
 * captureKey() or capturePad() then completes with the actual input. Settings are read from the
 * host and written back at once, so the menu keeps no copy of them.
 */
#include "host/SettingsScreen.hpp"

#include <algorithm>

#include "host/SettingsScreenHost.hpp"

namespace tarnveil {

namespace {

// These numbers follow the order of mainRows and the cases in changeMain() and mainValue(); moving
// a row means changing all of them.
constexpr std::int64_t mainRowCount = 9;
constexpr std::int64_t keysRowOnMain = 6;
constexpr std::int64_t padRowOnMain = 7;
constexpr std::int64_t doneRow = 8;

// Moves within a cycle of three, backwards for left and forwards for anything else, activate
// included. Adding 2 instead of subtracting 1 avoids a negative remainder: left from 0 gives 2.
std::int64_t stepped(std::int64_t position, SettingsScreen::Action action) {
    return action == SettingsScreen::Action::left ? (position + 2) % 3 : (position + 4) % 3;
}

} // namespace

// Built once on first use. The entries point into the table of KeyBindings::controls(), so that
// table must stay in place.
const std::vector<const KeyBindings::Control*>& SettingsScreen::padControls() {
    static const std::vector<const KeyBindings::Control*> table = [] {
        std::vector<const KeyBindings::Control*> list;
        for (const KeyBindings::Control& control : KeyBindings::controls())
            if (!PadBindings::isDirection(control.id)) list.push_back(&control);
        return list;
    }();
    return table;
}

const std::vector<std::pair<std::string, std::string>>& SettingsScreen::languageNames() {
    static const std::vector<std::pair<std::string, std::string>> table{
        {"E", "English"}, {"G", "Deutsch"}, {"F", "Fran\u00e7ais"}};
    return table;
}

SettingsScreen::SettingsScreen(std::shared_ptr<SettingsScreenHost> host, std::set<std::uint16_t> shellKeys)
    : host_(std::move(host)), shellKeys_(std::move(shellKeys)) {}

void SettingsScreen::open() {
    isOpen_ = true;
    go(Page::main, 0);
    // go() leaves a capture alone, so it is dropped here.
    capturing_.reset();
}

// Page and cursor are left as they are; open() sets them anew.
void SettingsScreen::close() {
    isOpen_ = false;
    capturing_.reset();
    message_.reset();
}

std::int64_t SettingsScreen::rowCount() const {
    switch (page_) {
    case Page::main:
        return mainRowCount;
    case Page::keys:
        // The two extra rows are reset and then back, which follow the controls on both binding
        // pages.
        return static_cast<std::int64_t>(KeyBindings::controls().size()) + 2;
    case Page::pad:
        return static_cast<std::int64_t>(padControls().size()) + 2;
    }
    return mainRowCount;
}

const KeyBindings::Control* SettingsScreen::control(std::int64_t row) const {
    if (row < 0) return nullptr;
    const auto index = static_cast<std::size_t>(row);
    if (page_ == Page::keys && index < KeyBindings::controls().size()) return &KeyBindings::controls()[index];
    if (page_ == Page::pad && index < padControls().size()) return padControls()[index];
    return nullptr;
}

// The page must be set before scrolling, since rowCount() depends on it.
void SettingsScreen::go(Page page, std::int64_t cursor) {
    page_ = page;
    cursor_ = cursor;
    top_ = 0;
    slot_ = 0;
    message_.reset();
    scrollToCursor();
}

// Moves the window just far enough to show the cursor: with capacity 12 and top 0, cursor 12 gives
// top 1. The last step stops the window running past the final row, and gives 0 when all rows fit.
// render() calls this again because it recomputes the capacity from the font.
void SettingsScreen::scrollToCursor() {
    if (cursor_ < top_) top_ = cursor_;
    if (cursor_ >= top_ + capacity_) top_ = cursor_ - capacity_ + 1;
    top_ = top_ < 0 ? 0 : std::min(top_, std::max<std::int64_t>(0, rowCount() - capacity_));
}

void SettingsScreen::handle(Action action) {
    if (!isOpen_) return;
    message_.reset();
    // While waiting for a pad button, activate and clear are swallowed and the capture goes on;
    // any other action cancels it without also moving the cursor.
    if (capturing_ && capturing_->isPad()) {
        if (action != Action::activate && action != Action::clear) capturing_.reset();
        return;
    }
    // A key capture is ended here only by back; other actions are swallowed, as the key itself
    // arrives through captureKey().
    if (capturing_) {
        if (action == Action::back) capturing_.reset();
        return;
    }
    const std::int64_t rows = rowCount();
    switch (action) {
    case Action::up:
        // Adding the row count first keeps the remainder from going negative: up from row 0 of 9
        // lands on 8.
        cursor_ = (cursor_ + rows - 1) % rows;
        scrollToCursor();
        return;
    case Action::down:
        cursor_ = (cursor_ + 1) % rows;
        scrollToCursor();
        return;
    // Returning from a binding page puts the cursor on the main row that opened it.
    case Action::back:
        if (page_ == Page::main)
            close();
        else
            go(Page::main, page_ == Page::keys ? keysRowOnMain : padRowOnMain);
        return;
    default:
        break;
    }
    switch (page_) {
    case Page::main:
        changeMain(action);
        return;
    case Page::keys:
        changeKey(action);
        return;
    case Page::pad:
        changePad(action);
        return;
    }
}

// On the first six rows left, right and activate all make a change; for a toggle the direction
// makes no difference.
void SettingsScreen::changeMain(Action action) {
    if (action == Action::clear) return;
    const auto toggle = [](bool& value) { value = !value; };
    switch (cursor_) {
    case 0:
        host_->modifyFullScreen(toggle);
        return;
    case 1:
        host_->modifyCorrectAspect(toggle);
        return;
    case 2: {
        const auto device = host_->musicDevice();
        const auto found = std::find(musicCycle.begin(), musicCycle.end(), device);
        // Music off is itself an entry of the cycle. A device not found there counts as the first,
        // so right would pick AdLib and left would turn music off.
        const std::int64_t position = found == musicCycle.end() ? 0 : found - musicCycle.begin();
        host_->setMusicDevice(musicCycle[static_cast<std::size_t>(stepped(position, action))]);
        return;
    }
    case 3:
        host_->modifyMuted(toggle);
        return;
    case 4: {
        const std::string code = host_->language();
        // An unknown code counts as "E", so right leads to "G" and left to "F".
        std::int64_t position = 0;
        for (std::size_t i = 0; i < languageCycle.size(); ++i)
            if (code == languageCycle[i]) position = static_cast<std::int64_t>(i);
        host_->setLanguage(languageCycle[static_cast<std::size_t>(stepped(position, action))]);
        return;
    }
    case 5:
        host_->modifyReadableText(toggle);
        return;
    default:
        break;
    }
    if (action != Action::activate) return;
    if (cursor_ == keysRowOnMain)
        go(Page::keys, 0);
    else if (cursor_ == padRowOnMain)
        go(Page::pad, 0);
    else if (cursor_ == doneRow)
        close();
}

// Left and right pick the slot and stop at the ends instead of wrapping. Activate only starts the
// capture; the old binding stays until captureKey() accepts a key.
void SettingsScreen::changeKey(Action action) {
    if (const KeyBindings::Control* c = control(cursor_)) {
        switch (action) {
        case Action::left:
            slot_ = std::max<std::int64_t>(0, slot_ - 1);
            return;
        case Action::right:
            slot_ = std::min<std::int64_t>(slot_ + 1, KeyBindings::slots - 1);
            return;
        case Action::activate:
            capturing_ = Capture::key(c->id, slot_);
            return;
        case Action::clear: {
            // Changes are made on a copy and reach the host only when the whole set is handed
            // back.
            KeyBindings bindings = host_->keyBindings();
            bindings.bind(std::nullopt, c->id, static_cast<int>(slot_));
            host_->setKeyBindings(bindings);
            return;
        }
        default:
            return;
        }
    }
    if (action != Action::activate) return;
    // Without a control the cursor is on one of the last two rows: reset is the second to last,
    // back the last.
    if (cursor_ == rowCount() - 2)
        host_->setKeyBindings(KeyBindings());
    else
        go(Page::main, keysRowOnMain);
}

// A control has just one pad button, so there is no slot to choose: left clears the binding as
// clear does, and right does nothing.
void SettingsScreen::changePad(Action action) {
    if (const KeyBindings::Control* c = control(cursor_)) {
        if (action == Action::left || action == Action::clear) {
            PadBindings bindings = host_->padBindings();
            bindings.bind(std::nullopt, c->id);
            host_->setPadBindings(bindings);
        } else if (action == Action::activate) {
            capturing_ = Capture::pad(c->id);
        }
        return;
    }
    if (action != Action::activate) return;
    if (cursor_ == rowCount() - 2)
        host_->setPadBindings(PadBindings());
    else
        go(Page::main, padRowOnMain);
}

// A refused key leaves the capture running, so another can be tried straight away; an accepted key
// or Escape ends it.
void SettingsScreen::captureKey(std::uint16_t usage) {
    if (!capturing_ || !capturing_->isKey()) return;
    constexpr std::uint16_t escape = 41;
    // Tested before the refused keys, so Escape cancels even if it is among them.
    if (usage == escape) {
        capturing_.reset();
        message_.reset();
        return;
    }
    if (usage == 0 || KeyBindings::reserved().count(usage) || shellKeys_.count(usage)) {
        message_ = refusedKey;
        return;
    }
    KeyBindings bindings = host_->keyBindings();
    bindings.bind(usage, capturing_->controlID, static_cast<int>(capturing_->slot));
    host_->setKeyBindings(bindings);
    capturing_.reset();
    message_.reset();
}

void SettingsScreen::capturePad(PadButton button) {
    if (!capturing_ || !capturing_->isPad()) return;
    PadBindings bindings = host_->padBindings();
    // A reference into the capture, so the reset below must come after its last use.
    const std::string& id = capturing_->controlID;
    if (KeyBindings::control(id) && !PadBindings::isDirection(id)) bindings.bind(button, id);
    host_->setPadBindings(bindings);
    capturing_.reset();
    message_.reset();
}

// Asks the host on each call. A language code without a known name is shown as it is.
std::string SettingsScreen::mainValue(std::int64_t row) const {
    const auto onOff = [](bool on) { return std::string(on ? "On" : "Off"); };
    switch (row) {
    case 0:
        return onOff(host_->fullScreen());
    case 1:
        return host_->correctAspect() ? "4:3" : "Square Pixels";
    case 2: {
        const auto device = host_->musicDevice();
        if (!device) return "Off";
        return *device == MusicArrangement::adlib ? "AdLib" : "General MIDI";
    }
    case 3:
        return onOff(host_->muted());
    case 4: {
        std::string code = host_->language();
        for (const auto& [known, name] : languageNames())
            if (known == code) return name;
        return code;
    }
    case 5:
        return onOff(host_->readableText());
    default:
        return {};
    }
}

} // namespace tarnveil
