/*
 * Translates key, pad and pointer events into calls on the game, choosing the call by what is
 * open: options dialog, monitor screen, cut-scene, captured keyboard or plain play. The router's
 * own record of held keys, pad modifiers and pointer state changes first, and the modifier mask is
 * computed from it afterwards. Presses are filtered by mode, while releases are let through widely
 * so that nothing stays held across a change of mode. Pad buttons end up in the same key and
 * pointer calls as the keyboard and mouse.
 */
#include "host/InputRouter.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/world/GameInput.hpp"

namespace tarnveil {

namespace {

constexpr std::uint16_t escapeUsage = 41;
constexpr std::int64_t escapeScan = 1;
// The next three codes must match the options, load and exit entries of the control table, since
// handleKey compares against them or sends them directly.
constexpr std::int64_t optionsScan = 24;
constexpr std::int64_t loadScan = 38;
constexpr std::int64_t exitScan = 45;
constexpr double pointerSpeed = 4.0; // picture pixels a sample at full deflection

// Filters out modifier controls, whose value is a bit mask and could pass for a scan code: kick's
// mask 48 is also the code of the letter B.
std::optional<std::int64_t> scanOutput(const KeyBindings::Control* control) {
    if (!control || !control->output.isScan()) return std::nullopt;
    return control->output.value;
}

// A deflection beyond the stick's range is full deflection; one that is not a number is none.
double usableDeflection(double value) { return std::isfinite(value) ? std::clamp(value, -1.0, 1.0) : 0.0; }

} // namespace

// Keyboard and pad are joined with OR, so a modifier held on both stays set until both let go. Run
// on the keyboard (12) and kick on the pad (48) give 60.
std::int64_t InputRouter::pcMods() const { return bindings_.mods(heldKeys_) | padMods_; }

void InputRouter::releaseAll(GameInput* world) {
    heldKeys_.clear();
    padMods_ = 0;
    if (world) world->releaseKeys();
}

// Held keys are dropped because their later release would be looked up in the new bindings and
// could send a different scan code from the one pressed.
void InputRouter::setBindings(const KeyBindings& bindings, GameInput* world) {
    bindings_ = bindings;
    heldKeys_.clear();
    if (world) world->releaseKeys();
}

void InputRouter::setPadBindings(const PadBindings& padBindings, GameInput* world) {
    padBindings_ = padBindings;
    padMods_ = 0;
    if (world) world->releaseKeys();
}

// Applies to any held key that the map reports up, despite the name. The game hears of it only if
// something was removed.
void InputRouter::dropReleasedModifiers(const std::map<std::uint16_t, bool>& down, GameInput* world) {
    const auto removed = std::erase_if(heldKeys_, [&](std::uint16_t usage) {
        auto entry = down.find(usage);
        return entry != down.end() && !entry->second;
    });
    if (removed > 0 && world) world->setKeyMods(pcMods());
}

// Works in two passes: collect and erase first, then send the releases. Keys in modifierUsages are
// spared, as they may still be down as part of the shortcut.
void InputRouter::releaseStaleKeys(GameInput* world) {
    // Keys whose release the platform swallowed while a system shortcut was in progress.
    std::vector<std::uint16_t> stale;
    for (std::uint16_t usage : heldKeys_)
        if (!KeyBindings::modifierUsages().count(usage)) stale.push_back(usage);
    if (stale.empty()) return;
    for (std::uint16_t usage : stale) heldKeys_.erase(usage);
    if (!world) return;
    // Taken after the erasing, so that a stale letter bound to run, kick or punch no longer adds
    // its bits.
    const std::int64_t mods = pcMods();
    for (std::uint16_t usage : stale) {
        auto scan = scanOutput(bindings_.controlFor(usage));
        if (!scan && usage == escapeUsage) scan = escapeScan;
        if (scan) world->keyUp(*scan, mods);
    }
    world->setKeyMods(mods);
}

void InputRouter::handleKey(const KeyEvent& event, GameInput* world) {
    const std::uint16_t usage = event.usage;
    switch (event.kind) {
    case KeyEvent::Kind::down:
        // A key pressed with the command key belongs to the system shortcut, so it is neither
        // recorded as held nor passed to the game.
        if (event.command) return;
        heldKeys_.insert(usage);
        break;
    case KeyEvent::Kind::up:
        heldKeys_.erase(usage);
        break;
    case KeyEvent::Kind::modifiers:
        if (event.command) releaseStaleKeys(world);
        // An event without modifierDown matches neither test, because an empty optional equals
        // neither true nor false, and the held set stays as it is.
        if (event.modifierDown == true) heldKeys_.insert(usage);
        if (event.modifierDown == false) heldKeys_.erase(usage);
        break;
    }
    if (!world) return;

    const bool down = event.kind == KeyEvent::Kind::down;
    const bool up = event.kind == KeyEvent::Kind::up;
    const bool press = down && !event.isRepeat;
    // Read after the held set was updated, so a modifier's own press is already in the mask and
    // its own release already out of it.
    const std::int64_t mods = pcMods();
    const KeyBindings::Control* control = bindings_.controlFor(usage);
    const auto scan = scanOutput(control);
    const auto monitorScan = MonitorKeys::scan(usage);
    const bool optionsOpen = world->isOptionsOpen();
    const bool monitorOpen = world->isMonitorRunning();

    // Releases go through in every mode, so a key pressed in another mode cannot stay held.
    if (up) {
        if (scan) world->keyUp(*scan, mods);
        // The same key can have two codes. With forward bound to W, play sends 72 but a screen
        // sends 17, so both are released while a screen is open.
        if ((monitorOpen || optionsOpen) && monitorScan) world->keyUp(*monitorScan, mods);
    }

    // Capture comes before the cut-scene test below, so captured keys still arrive during one. An
    // open dialog or monitor takes precedence over capture.
    if (world->keyboardCaptured && !optionsOpen && !monitorOpen) {
        // Escape is reserved and has no control, so its code has to be supplied here.
        const auto captured = usage == escapeUsage ? std::optional<std::int64_t>(escapeScan) : scan;
        if (!captured) return;
        if (press) world->keyEvent(*captured, mods);
        else if (up) world->keyUp(*captured, mods);
        return;
    }
    if (optionsOpen) {
        // Releases were already sent above, and repeats are dropped, so one held key acts once in
        // the dialog.
        if (!press) return;
        if (usage == escapeUsage) {
            (void)world->optionKey("ESCAPE");
            if (onOptionsAction) onOptionsAction();
        } else if (monitorScan) {
            world->keyDown(*monitorScan, mods);
        }
        return;
    }
    // During a cut-scene presses stop here, Escape included; releases of bound keys have already
    // gone out.
    if (world->flicOpen()) return;
    if (monitorOpen) {
        // Load and exit keep their own codes over a monitor; letters and digits type.
        const bool gameKey = scan && (*scan == loadScan || *scan == exitScan);
        // The bound game code wins over the typed letter: with load bound to Q, Q sends 38 and not
        // its letter code 16.
        if (press) {
            if (gameKey) world->keyDown(*scan, mods);
            else if (monitorScan) world->keyDown(*monitorScan, mods);
            else if (usage == escapeUsage) world->monitorKey("ESCAPE");
        } else if (up && gameKey) {
            world->keyUp(*scan, mods);
        }
        return;
    }

    // Play.
    if (usage == escapeUsage) {
        // One tap of the game's options key, whatever the options control is bound to.
        if (press) {
            // Press and release are sent together because Escape's real release does nothing in
            // play. The zero mask keeps held modifiers out of the tap.
            world->keyDown(optionsScan, 0);
            world->keyUp(optionsScan, 0);
        }
        return;
    }
    // A modifier has no scan code to send; the game receives the complete new mask, not the single
    // change.
    if (event.kind == KeyEvent::Kind::modifiers || (control && control->output.isModifier())) {
        world->setKeyMods(mods);
        return;
    }
    if (!scan) return;
    if (up) {
        world->keyUp(*scan, mods);
    } else if (press) {
        world->keyDown(*scan, mods);
        if (onPlayKeyDown) onPlayKeyDown();
    }
}

bool InputRouter::padDrivesPointer(const GameInput& world) {
    if (world.flicOpen()) return false;
    if (world.isOptionsOpen()) return true;
    return world.isMonitorRunning();
}

// The pad's counterpart of the key dispatch above. Modifier controls change padMods_ bit by bit:
// with run and kick held (60), releasing run leaves 48. Other controls become scan code calls
// chosen by the current mode.
void InputRouter::applyControl(const KeyBindings::Control& control, bool down, GameInput& world) {
    const std::int64_t value = control.output.value;
    if (control.output.isModifier()) {
        if (down) padMods_ |= value;
        else padMods_ &= ~value;
        world.setKeyMods(pcMods());
        return;
    }
    if (world.keyboardCaptured) {
        if (down) world.keyEvent(value, pcMods());
        else world.keyUp(value, pcMods());
    } else if (world.flicOpen()) {
        // A press is dropped during a cut-scene, but a release passes, so a control held when it
        // began is let go.
        if (!down) world.keyUp(value, pcMods());
    } else {
        if (down) world.keyDown(value, pcMods());
        else world.keyUp(value, pcMods());
    }
}

void InputRouter::releaseBoundControl(PadButton button, GameInput& world) {
    auto id = padBindings_.controlFor(button);
    if (!id) return;
    if (const KeyBindings::Control* control = KeyBindings::control(*id)) applyControl(*control, false, world);
}

void InputRouter::handlePad(const PadTracker::Event& event, GameInput& world) {
    const bool drivesPointer = padDrivesPointer(world);
    if (const auto* change = std::get_if<PadTracker::DirectionChange>(&event)) {
        // The old direction is released before the new one is pressed, even over a screen, where
        // no new one is pressed. Going from forward to turnLeft sends the release of 72, then the
        // press of 75.
        if (change->from)
            if (const KeyBindings::Control* control = KeyBindings::control(*change->from))
                applyControl(*control, false, world);
        if (!drivesPointer && change->to)
            if (const KeyBindings::Control* control = KeyBindings::control(*change->to))
                applyControl(*control, true, world);
        return;
    }
    const auto& [button, down] = std::get<PadTracker::ButtonChange>(event);
    if (!drivesPointer) {
        auto id = padBindings_.controlFor(button);
        if (!id) return;
        if (const KeyBindings::Control* control = KeyBindings::control(*id)) applyControl(*control, down, world);
        return;
    }
    // Over a screen this button acts as the primary mouse button at the last known pointer
    // position.
    if (button == PadButton::a) {
        handlePointer(pointerPosition_.x, pointerPosition_.y, down ? PointerPhase::down : PointerPhase::up, &world);
        // The button may have been pressed in play before the screen opened, so its bound control
        // is released as well.
        if (!down) releaseBoundControl(button, world);
    } else if (button == PadButton::b && down) {
        if (world.isOptionsOpen()) {
            (void)world.optionKey("ESCAPE");
            if (onOptionsAction) onOptionsAction();
        } else {
            world.monitorKey("ESCAPE");
        }
    } else if (!down) {
        // Releases still go through, so a control pressed before a screen opened cannot stay held.
        releaseBoundControl(button, world);
    }
}

void InputRouter::handlePointer(std::optional<std::int64_t> x, std::optional<std::int64_t> y, PointerPhase phase,
                                GameInput* world) {
    // The held flag is updated even without a game, so releasePointer knows whether there is a
    // press to end.
    if (phase == PointerPhase::down) pointerHeld_ = true;
    if (phase == PointerPhase::up) pointerHeld_ = false;
    if (!world) return;
    const bool located = x && y;
    if (located) pointerPosition_ = {*x, *y};

    if (world->isOptionsOpen()) {
        switch (phase) {
        case PointerPhase::move:
            if (located) (void)world->optionPointerMove(*x, *y);
            break;
        case PointerPhase::down:
            // A press outside the picture is ignored. Inside it, the pointer is moved first so
            // that the press lands at the current position.
            if (!located) break;
            (void)world->optionPointerMove(*x, *y);
            world->optionMouseDown();
            break;
        case PointerPhase::up:
            // Needs no position, so a button let go outside the picture still ends the press.
            world->optionMouseUp();
            break;
        case PointerPhase::rightDown:
            (void)world->optionRightClick();
            if (onOptionsAction) onOptionsAction();
            break;
        }
    } else if (world->isMonitorRunning()) {
        switch (phase) {
        case PointerPhase::move:
            if (located) world->monitorPointerMove(*x, *y);
            break;
        case PointerPhase::down:
            if (!located) break;
            world->monitorPointerMove(*x, *y);
            world->monitorMouseDown();
            break;
        case PointerPhase::up:
            world->monitorMouseUp();
            break;
        case PointerPhase::rightDown:
            world->monitorRightClick();
            break;
        }
    }
}

void InputRouter::movePointerWithPad(double dx, double dy, GameInput& world) {
    if (world.flicOpen() || (!world.isOptionsOpen() && !world.isMonitorRunning())) return;
    // Must come before the dead zone test: a NaN would compare as not smaller, pass it and reach
    // the integer conversion.
    dx = usableDeflection(dx);
    dy = usableDeflection(dy);
    // Measured on the combined length, so a diagonal counts by both axes together. The saved
    // fraction is left untouched.
    if (std::hypot(dx, dy) < PadBindings::deadZone) return;
    const double rx = pointerSpeed * dx + pointerRemainder_.x;
    const double ry = pointerRemainder_.y - pointerSpeed * dy; // the picture's y grows downwards
    // Whole pixels move now and the fraction waits for the next sample. A dx of 0.875, if past the
    // dead zone, gives 3.5: 3 pixels with 0.5 kept, then 4 with nothing kept. Truncation treats
    // left and right alike.
    const double ix = std::trunc(rx);
    const double iy = std::trunc(ry);
    pointerRemainder_ = {rx - ix, ry - iy};
    // The position may have come from outside the picture; stepping from its edge cannot overflow.
    pointerPosition_ = {std::clamp<std::int64_t>(std::clamp<std::int64_t>(pointerPosition_.x, 0, 319) +
                                                     static_cast<std::int64_t>(ix), 0, 319),
                        std::clamp<std::int64_t>(std::clamp<std::int64_t>(pointerPosition_.y, 0, 199) +
                                                     static_cast<std::int64_t>(iy), 0, 199)};
    if (world.isOptionsOpen()) (void)world.optionPointerMove(pointerPosition_.x, pointerPosition_.y);
    else if (world.isMonitorRunning()) world.monitorPointerMove(pointerPosition_.x, pointerPosition_.y);
}

// Ends a press that will get no release event of its own. The flag is cleared first, so a second
// call does nothing.
void InputRouter::releasePointer(GameInput* world) {
    if (!pointerHeld_) return;
    pointerHeld_ = false;
    if (!world) return;
    if (world->isOptionsOpen()) world->optionMouseUp();
    else if (world->isMonitorRunning()) world->monitorMouseUp();
}

} // namespace tarnveil
