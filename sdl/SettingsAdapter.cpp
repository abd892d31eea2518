// The settings overlay as the shell serves it: the adapter behind its settings, and opening, closing and
// feeding the overlay while the game waits.
#include "sdl/SettingsAdapter.hpp"

#include <SDL.h>

#include <cstdio>

#include "core/world/GameSession.hpp"
#include "core/world/PlayLog.hpp"
#include "core/world/Settings.hpp"
#include "core/world/SettingsStore.hpp"
#include "core/world/World.hpp"
#include "host/BindingsMigration.hpp"
#include "host/GameHost.hpp"
#include "host/InputRouter.hpp"
#include "host/SettingsScreen.hpp"
#include "sdl/SDLAudio.hpp"
#include "sdl/SDLShell.hpp"

namespace tarnveil {

// --- The adapter ---

bool SettingsAdapter::fullScreen() const {
    return shell_.fullScreen;
}

void SettingsAdapter::setFullScreen(bool on) {
    shell_.setFullScreen(on);
}

// Each modify method runs the caller's change on a copy and passes the result to its setter, so
// the setter's effects happen once, even if the change left the value as it was.
void SettingsAdapter::modifyFullScreen(const Change<bool>& change) {
    bool value = fullScreen();
    change(value);
    setFullScreen(value);
}

bool SettingsAdapter::correctAspect() const {
    return shell_.correctAspect();
}

void SettingsAdapter::setCorrectAspect(bool on) {
    // The new value is stored before the window limits and the redraw, so both steps run with it
    // already in place.
    shell_.store->set(on, "CorrectAspect");
    shell_.applyWindowLimits();
    shell_.redrawGame();
}

void SettingsAdapter::modifyCorrectAspect(const Change<bool>& change) {
    bool value = correctAspect();
    change(value);
    setCorrectAspect(value);
}

std::optional<MusicArrangement> SettingsAdapter::musicDevice() const {
    return shell_.settings->musicDevice;
}

void SettingsAdapter::setMusicDevice(std::optional<MusicArrangement> device) {
    // The setting keeps the player's choice; the audio output plays AdLib for General MIDI without a
    // SoundFont.
    shell_.settings->musicDevice = device;
    // Assigning the field tells nobody by itself; the callback does, and it may be unset.
    if (shell_.settings->onChange) shell_.settings->onChange();
    const auto session = shell_.session();
    // The audio output is told even when no game runs; it then gets a null world.
    shell_.audio->setMusicDevice(device, session ? session->world.get() : nullptr);
}

void SettingsAdapter::modifyMusicDevice(const Change<std::optional<MusicArrangement>>& change) {
    auto value = musicDevice();
    change(value);
    setMusicDevice(value);
}

std::optional<std::string> SettingsAdapter::soundFontNotice() const {
    // A notice needs General MIDI chosen and the audio output not ready for it. A device that was
    // never chosen compares unequal here, so it gives no notice.
    if (shell_.settings->musicDevice != MusicArrangement::generalMIDI) return std::nullopt;
    if (shell_.audio->generalMIDIReady()) return std::nullopt;
    return std::string(noSoundFontNotice);
}

bool SettingsAdapter::muted() const {
    return shell_.audio->muted();
}

void SettingsAdapter::setMuted(bool on) {
    shell_.audio->setMuted(on);
    shell_.store->set(on, "Muted");
}

void SettingsAdapter::modifyMuted(const Change<bool>& change) {
    bool value = muted();
    change(value);
    setMuted(value);
}

std::string SettingsAdapter::language() const {
    return shell_.settings->language;
}

void SettingsAdapter::setLanguage(const std::string& code) {
    // A running game gets the language through its world. Without one, the setting is written here
    // and onChange has to be called by hand.
    if (const auto session = shell_.session()) {
        session->world->setLanguage(code);
    } else {
        shell_.settings->language = code;
        if (shell_.settings->onChange) shell_.settings->onChange();
    }
    shell_.playLog->note("language " + code);
}

void SettingsAdapter::modifyLanguage(const Change<std::string>& change) {
    std::string value = language();
    change(value);
    setLanguage(value);
}

bool SettingsAdapter::readableText() const {
    return shell_.store->boolean("ReadableText");
}

// The stored value is what readableText() reads back, so it is written with or without a game;
// only a running world needs telling as well.
void SettingsAdapter::setReadableText(bool on) {
    shell_.store->set(on, "ReadableText");
    if (const auto session = shell_.session()) session->world->setReadableText(on);
}

void SettingsAdapter::modifyReadableText(const Change<bool>& change) {
    bool value = readableText();
    change(value);
    setReadableText(value);
}

KeyBindings SettingsAdapter::keyBindings() const {
    return shell_.input->bindings();
}

void SettingsAdapter::setKeyBindings(const KeyBindings& bindings) {
    const auto session = shell_.session();
    shell_.input->setBindings(bindings, session ? session->world.get() : nullptr);
    // Starting from an explicit object keeps an empty set of bindings an object in the store; a
    // default-constructed json would be null.
    nlohmann::json stored = nlohmann::json::object();
    for (const auto& [id, list] : bindings.propertyList()) stored[id] = list;
    shell_.store->set(std::move(stored), BindingsMigration::key);
}

void SettingsAdapter::modifyKeyBindings(const Change<KeyBindings>& change) {
    KeyBindings value = keyBindings();
    change(value);
    setKeyBindings(value);
}

PadBindings SettingsAdapter::padBindings() const {
    return shell_.input->padBindings();
}

void SettingsAdapter::setPadBindings(const PadBindings& bindings) {
    const auto session = shell_.session();
    shell_.input->setPadBindings(bindings, session ? session->world.get() : nullptr);
    nlohmann::json stored = nlohmann::json::object();
    for (const auto& [id, button] : bindings.propertyList()) stored[id] = button;
    shell_.store->set(std::move(stored), PadBindings::storeKey);
}

void SettingsAdapter::modifyPadBindings(const Change<PadBindings>& change) {
    PadBindings value = padBindings();
    change(value);
    setPadBindings(value);
}

std::string SettingsAdapter::keyName(std::uint16_t usage) const {
    // SDL's scancodes are the HID usages; beyond its table it has no names.
    if (usage < SDL_NUM_SCANCODES) {
        const auto scancode = static_cast<SDL_Scancode>(usage);
        // The key name follows the current keyboard layout, the scancode name does not. SDL
        // returns an empty string for a missing name, hence the test of the first character.
        const char* name = SDL_GetKeyName(SDL_GetKeyFromScancode(scancode));
        if (name && *name) return name;
        name = SDL_GetScancodeName(scancode);
        if (name && *name) return name;
    }
    // The longest text is "Key 0xffff", ten characters and the terminator, so 16 bytes are enough.
    // Usage 600 gives "Key 0x258".
    char text[16];
    std::snprintf(text, sizeof text, "Key 0x%x", static_cast<unsigned>(usage));
    return text;
}

std::string SettingsAdapter::padButtonTitle(PadButton button) const {
    return shell_.pad.label(button);
}

// --- The shell's side ---

SettingsScreen& SDLShell::settingsScreen() {
    // F1 and F11 belong to the shell: the player can never bind them.
    if (!screen)
        screen = std::make_shared<SettingsScreen>(std::make_shared<SettingsAdapter>(*this), shellKeys);
    return *screen;
}

// Asks the pointer directly instead of going through settingsScreen(), so a mere query never
// builds the screen.
bool SDLShell::overlayOpen() const {
    return screen && screen->isOpen();
}

void SDLShell::openSettings() {
    const auto s = session();
    // Without a session there is no game to suspend, and without a font renderOverlay() would draw
    // nothing while the game stood still.
    if (!s || !font) return;
    // Keys and pointer are let go before the overlay takes the input: settingsKey() drops key
    // releases, so a key held at this moment would otherwise stay down in the game.
    input->releaseAll(s->world.get());
    input->releasePointer(s->world.get());
    host->setSuspended(true, true);
    settingsScreen().open();
    redrawGame();
}

void SDLShell::closeSettings() {
    settingsScreen().close();
    // The game resumes only if the shell itself is not suspended; closing the overlay must not end
    // that other pause.
    if (!suspended) host->setSuspended(false, true);
    redrawGame();
}

void SDLShell::settingsKey(const KeyEvent& event) {
    if (event.kind != KeyEvent::Kind::down) return;
    SettingsScreen& overlay = settingsScreen();
    // Holding the key that began a capture sends repeats, and the first would be taken as the new
    // binding. Outside a capture repeats pass, so a held arrow keeps moving.
    if (event.isRepeat && overlay.capturing()) return;
    overlay.setLastInputWasPad(false);
    constexpr std::uint16_t f1 = 58;
    // During a pad capture F1 does not close the overlay: it reaches the switch below, matches no
    // case and is ignored.
    if (event.usage == f1 && !overlay.capturing()) {
        closeSettings();
        return;
    }
    // Only a key capture swallows the key. While a pad button is awaited, keys keep their menu
    // actions, so the player can still go back from the keyboard.
    if (overlay.capturing() && overlay.capturing()->isKey()) {
        overlay.captureKey(event.usage);
    } else {
        using Action = SettingsScreen::Action;
        std::optional<Action> action;
        // These are HID keyboard usages: Return, Space and keypad Enter activate, Escape goes
        // back, Backspace and Delete clear, and 79 to 82 are the arrows.
        switch (event.usage) {
        case 40:
        case 44:
        case 88:
            action = Action::activate;
            break;
        case 41:
            action = Action::back;
            break;
        case 42:
        case 76:
            action = Action::clear;
            break;
        case 79:
            action = Action::right;
            break;
        case 80:
            action = Action::left;
            break;
        case 81:
            action = Action::down;
            break;
        case 82:
            action = Action::up;
            break;
        default:
            break;
        }
        // An unmapped key changes nothing, so it leaves before the redraw.
        if (!action) return;
        overlay.handle(*action);
    }
    settingsChanged();
}

void SDLShell::settingsPad(const PadTracker::Event& event) {
    using Action = SettingsScreen::Action;
    SettingsScreen& overlay = settingsScreen();
    overlay.setLastInputWasPad(true);
    if (const auto* change = std::get_if<PadTracker::DirectionChange>(&event)) {
        static const std::map<std::string, Action> actions{{"forward", Action::up},
                                                           {"back", Action::down},
                                                           {"turnLeft", Action::left},
                                                           {"turnRight", Action::right}};
        // A direction let go has no new value and ends up like an unknown name: nothing is
        // handled, so one push gives one step.
        const auto found = change->to ? actions.find(*change->to) : actions.end();
        if (found == actions.end()) return;
        overlay.handle(found->second);
        settingsChanged();
        return;
    }
    // std::get throws for any other alternative, so a new kind of pad event needs its own branch
    // above.
    const auto& button = std::get<PadTracker::ButtonChange>(event);
    if (!button.down) return;
    // Capture is tested first so that the options, a and b buttons can be bound too. During a key
    // capture they keep their menu roles.
    if (overlay.capturing() && overlay.capturing()->isPad()) {
        overlay.capturePad(button.button);
    } else if (button.button == PadButton::options) {
        closeSettings();
        return;
    } else if (button.button == PadButton::b) {
        overlay.handle(Action::back);
    } else if (button.button == PadButton::a) {
        overlay.handle(Action::activate);
    } else {
        return;
    }
    settingsChanged();
}

// An action may have closed the screen itself. Then closeSettings() still has to run, since it is
// what resumes the game; it calls close() again on the closed screen.
void SDLShell::settingsChanged() {
    if (overlayOpen())
        redrawGame();
    else
        closeSettings();
}

void SDLShell::renderOverlay(std::vector<std::uint8_t>& rgba) {
    // overlayOpen() also proves that screen is not null, so it can be dereferenced here.
    if (overlayOpen() && font) screen->render(rgba, *font);
}

} // namespace tarnveil
