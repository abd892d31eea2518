/*
 * Runs the pointer: its moves, its press animation and the control events that result. A press
 * steps `pointerFrame` up to the last frame, runs the press action, holds, and steps back down on
 * release, with `pointerState` naming the phase. Time passes in `update` alone, which advances
 * `pointerClock` by 2, so without regular calls neither animation nor glide proceeds. Results
 * collect in `highlightPending`, `clickPending`, `pressed` and `released`, and `poll` hands them
 * out one label at a time.
 */
#include <algorithm>
#include <cstdlib>

#include "core/data/GameText.hpp"
#include "core/screens/MonitorScreen.hpp"
#include "core/script/ScriptMath.hpp"

namespace tarnveil {

namespace {

constexpr std::int64_t kReturnScan = 28;

// Rows 0 to 13 are out of reach for mouse moves and glide targets alike.
MonitorScreen::Point clampToScreen(std::int64_t x, std::int64_t y) {
    return {std::clamp<std::int64_t>(x, 0, 319), std::clamp<std::int64_t>(y, 14, 199)};
}

// Half of the divisor 100 with the sign of the distance, so that the truncating division in
// `stepGlide` rounds to the nearest pixel both ways.
std::int64_t sign50(std::int64_t v) { return v < 0 ? -50 : 50; }

} // namespace

void MonitorScreen::copyStateToLabel(const Element& button) {
    if (const auto label = companion(button); label && label->active) label->state = button.state;
}

// Spreads a phase's time over the pointer's frames, rounded to the nearest whole number: 14 over 5
// frames gives (2 + 14) / 5 = 3. The minimum count of 1 avoids a division by zero when no pointer
// is loaded.
std::int64_t MonitorScreen::phaseInterval(std::int64_t time) const {
    const auto count = std::max<std::int64_t>(1, static_cast<std::int64_t>(pointerFrames.size()));
    return (count / 2 + time) / count;
}

bool MonitorScreen::runPressAction() { return pressAction ? pressAction() : defaultPressAction(); }

bool MonitorScreen::runReleaseAction() { return releaseAction ? releaseAction() : defaultReleaseAction(); }

// The input handlers call this first, so a key that has gone up is settled before new input is
// handled. It does nothing while the held scan code is still in `keysDown`.
void MonitorScreen::releaseHeldKey() {
    if (heldKey == 0 || keysDown.count(heldKey)) return;
    if (heldKey == kReturnScan) {
        // Until the press shows, the release waits for the next input event.
        if (pointerFrame >= 2) {
            // Must be cleared before `mouseUp`, which calls this method again and would otherwise
            // recurse without end.
            heldKey = 0;
            mouseUp();
        }
        return;
    }
    released = "ESCAPE";
    heldKey = 0;
}

// With input on, a mouse move cancels a running glide even when the press animation then keeps the
// pointer in place.
void MonitorScreen::pointerMove(std::int64_t x, std::int64_t y) {
    releaseHeldKey();
    if (!inputEnabled) return;
    glide.reset();
    if (pointerState != 0) return;
    pointer = clampToScreen(x, y);
    updateHover();
}

void MonitorScreen::unhighlight(const std::string& elementName) {
    const auto e = element(elementName);
    if (!e) return;
    if (e->state == State::highlight)
        e->state = State::normal;
    else if (e->state == State::selectedHighlight)
        e->state = State::selected;
    else
        return;
    copyStateToLabel(*e);
}

void MonitorScreen::updateHover() {
    if (hoverOverride) {
        hoverOverride();
        return;
    }
    const auto button = buttonAt(pointer.x, pointer.y);
    if (!button) {
        if (hovered) unhighlight(*hovered);
        hovered.reset();
        return;
    }
    // Staying on the same button ends here, so its highlight label is posted on entry and not
    // again with every move.
    if (hovered == button->name) return;
    if (hovered) unhighlight(*hovered);
    hovered = button->name;
    focus = button->name;
    highlightPending = button->name;
    if (button->state == State::normal)
        button->state = State::highlight;
    else if (button->state == State::selected)
        button->state = State::selectedHighlight;
    copyStateToLabel(*button);
}

bool MonitorScreen::mouseDown() {
    releaseHeldKey();
    if (!inputEnabled) return false;
    return press();
}

// Starts the press animation, or runs the press action at once when there is nothing to animate:
// fewer than two frames, or the pointer already on its last frame. With two frames the resting
// frame 1 is the last, so such a pointer also acts at once. A hidden pointer or a running phase
// refuses the press.
bool MonitorScreen::press() {
    const auto count = static_cast<std::int64_t>(pointerFrames.size());
    if (count < 2) return runPressAction();
    if (pointerFrame <= 0 || pointerState != 0) return false;
    if (pointerFrame == count - 1) return runPressAction();
    pointerFrame = 1;
    pointerState = 1;
    pointerStart = pointerClock;
    pointerInterval = phaseInterval(pointerPressTime.press);
    // Input stays off until `startRelease` turns it on again. `mouseUp` does not test the flag, so
    // the release still gets through.
    inputEnabled = false;
    return buttonAt(pointer.x, pointer.y) != nullptr;
}

// Selectable text goes before a button at the same point, provided its style and font are
// available. A click on text returns false even when it changes the selection.
bool MonitorScreen::defaultPressAction() {
    if (const auto list = selectableTextAt(pointer.x, pointer.y)) {
        if (list->style) {
            if (const CaptionFont* f = font(list->style->font)) {
                // Rows are the font height plus one pixel apart: with height 7, the list at y 50
                // and the pointer at y 67, the row is 17 / 8 = 2, and with `top` 3 that is entry
                // 5.
                const std::int64_t row = (pointer.y - list->y) / std::max<std::int64_t>(f->height + 1, 1);
                const std::int64_t index = list->top + row;
                if (index >= 0 && index < static_cast<std::int64_t>(list->entries.size()) && index != list->selected) {
                    list->selected = index;
                    highlightPending = list->entries[static_cast<std::size_t>(index)].key;
                }
                return false;
            }
        }
    }
    const auto button = buttonAt(pointer.x, pointer.y);
    if (!button) return false;
    // Remembered so that the release goes to this button wherever the pointer is by then.
    captured = button->name;
    pressButton(button->name);
    return true;
}

void MonitorScreen::pressButton(const std::string& elementName) {
    const auto e = element(elementName);
    if (!e || !e->active || e->kind != 'B') return;
    // Forgetting the hovered button makes the next `updateHover` treat it as newly entered and
    // highlight its new state.
    if (e->state == State::highlight || e->state == State::selectedHighlight) hovered.reset();
    const bool on = e->state == State::selected || e->state == State::selectedHighlight;
    // A toggle that is on goes back to normal; in the other cases the button becomes selected. A
    // push button is reset by `defaultReleaseAction`.
    e->state = (e->mode != 0 && on) ? State::normal : State::selected;
    copyStateToLabel(*e);
    pressed = e->name;
    repeatState = 0;
}

void MonitorScreen::mouseUp() {
    releaseHeldKey();
    if (pointerFrames.size() < 2) {
        runReleaseAction();
        return;
    }
    if (pointerFrame <= 0) return;
    // A release during the press or the hold is noted, and `update` carries it out when the hold
    // runs out.
    if (pointerState != 0) {
        releasePending = true;
        return;
    }
    startRelease();
}

void MonitorScreen::startRelease() {
    // Turned on before the release action, so an action that turns input off has the last word.
    inputEnabled = true;
    mouseWarp = pointer;
    runReleaseAction();
    releasePending = false;
    pointerState = -1;
    pointerStart = pointerClock;
    pointerInterval = phaseInterval(pointerPressTime.release);
}

bool MonitorScreen::defaultReleaseAction() {
    const auto e = captured ? element(*captured) : nullptr;
    captured.reset();
    if (!e) return false;
    if (e->mode == 0 && (e->state == State::selected || e->state == State::selectedHighlight)) {
        e->state = State::normal;
        copyStateToLabel(*e);
    }
    released = e->name;
    // The press has not been polled yet. Without this flag `poll` would report the release first
    // and clear `pressed`, losing the click.
    if (!pressed.empty() && repeatState == 0) clickPending = true;
    return true;
}

void MonitorScreen::stepRelease() {
    // Frame 1 or below ends the release: a script may have hidden the pointer meanwhile.
    if (pointerFrame <= 1) {
        pointerState = 0;
    } else if (pointerClock - pointerStart >= pointerInterval) {
        pointerStart = pointerClock;
        --pointerFrame;
    }
}

void MonitorScreen::update() {
    pointerClock += 2;
    // A glide that arrives during this call still counts as gliding until the next one.
    if (!glide || pointer == glide->target) {
        gliding = false;
    } else {
        stepGlide(4);
        gliding = true;
    }
    const std::int64_t last = static_cast<std::int64_t>(pointerFrames.size()) - 1;
    if (pointerState == 1) {
        // The last frame or beyond ends the press: a script may have set the frame past the animation.
        if (pointerFrame >= last) {
            // When the pointer is still gliding at this moment, the phase changes to the hold
            // without the press action.
            if (!gliding) runPressAction();
            pointerState = 2;
            pointerStart = pointerClock;
            pointerInterval = phaseInterval(pointerPressTime.hold);
        } else if (pointerClock - pointerStart >= pointerInterval) {
            pointerStart = pointerClock;
            ++pointerFrame;
        }
    }
    // Not an else branch: a hold begun just above is tested in the same call. With 11 frames the
    // hold of 5 gives (5 + 5) / 11 = 0 and ends at once; with 5 frames it gives 1 and lasts until
    // the next call.
    if (pointerState == 2) {
        if (pointerClock - pointerStart >= pointerInterval) {
            pointerState = 0;
            // With no release pending the pointer rests on its last frame in state 0 until
            // `mouseUp` starts the release.
            if (releasePending) {
                startRelease();
                // Coming from a hold, the first step back is taken at once.
                if (pointerFrame <= 1) {
                    pointerState = 0;
                } else {
                    pointerStart = pointerClock;
                    --pointerFrame;
                }
            }
        }
    } else if (pointerState == -1) {
        stepRelease();
    }
}

void MonitorScreen::rightClick() {
    releaseHeldKey();
    if (!inputEnabled) return;
    pressed = "ESCAPE";
    repeatState = 0;
}

void MonitorScreen::key(const std::string& controlName) {
    if (!inputEnabled) return;
    pressed = GameText::upper(controlName);
    repeatState = 0;
}

void MonitorScreen::keyRelease(std::int64_t scan) {
    // Removed first, since `releaseHeldKey` would otherwise take the key to be still down.
    keysDown.erase(scan);
    releaseHeldKey();
}

// Returns at most one label, in the order highlight, finished click, release, press, repeat. A
// button X held down gives X_BUTTON with wait 1, then no label with wait 10, then X_REPEAT with
// wait 1 until the release clears `pressed`.
MonitorScreen::PollResult MonitorScreen::poll() {
    if (!highlightPending.empty()) {
        std::string label = highlightPending + "_HIGHLIGHT";
        highlightPending.clear();
        return {label, 0};
    }
    if (clickPending) {
        clickPending = false;
        repeatState = 1;
        return {pressed + "_BUTTON", 1};
    }
    if (!released.empty()) {
        std::string label = released + "_RELEASED";
        released.clear();
        pressed.clear();
        repeatState = 0;
        return {label, 0};
    }
    if (repeatState <= 0) {
        if (pressed.empty()) return {std::nullopt, 0};
        repeatState = 1;
        return {pressed + "_BUTTON", 1};
    }
    if (repeatState == 1) {
        repeatState = 2;
        return {std::nullopt, 10};
    }
    return {pressed + "_REPEAT", 1};
}

void MonitorScreen::setFrameAndState(const std::string& elementName, std::int64_t value) {
    const auto e = element(elementName);
    if (!e) return;
    e->frame = value;
    // The one number serves as both frame and state; 7 selects frame 7 and, being no state, leaves
    // the element normal.
    e->state = Element::stateFromRaw(value).value_or(State::normal);
    copyStateToLabel(*e);
}

// Prepares a glide from the current position; `update` does the moving. A straight glide takes its
// pixel distance as the length, a diagonal one a root of the product of both distances.
void MonitorScreen::startGlide(std::int64_t x, std::int64_t y) {
    Glide g;
    g.start = pointer;
    g.target = clampToScreen(x, y);
    g.delta = {g.target.x - pointer.x, g.target.y - pointer.y};
    if (g.delta.x == 0) {
        g.dist = std::abs(g.delta.y);
        g.rounding = {50, sign50(g.delta.y)};
    } else if (g.delta.y == 0) {
        g.dist = std::abs(g.delta.x);
        g.rounding = {sign50(g.delta.x), 50};
    } else {
        // The driver's square root works on a 16-bit product: long diagonal glides wrap and jump at once.
        std::int64_t product = ScriptMath::low16Signed(std::abs(g.delta.x) * std::abs(g.delta.y));
        std::int64_t odd = 1;
        g.dist = 0;
        // Subtracting 1, 3, 5 and so on counts out the square root, rounded up: 20 takes five
        // steps, giving 5. A product of 300 × 180 = 54000 wraps to -11536, skips the loop and
        // leaves the length 0.
        while (product > 0) {
            product -= odd;
            odd += 2;
            ++g.dist;
        }
        g.rounding = {sign50(g.delta.x), sign50(g.delta.y)};
    }
    g.half = g.dist / 2;
    glide = g;
}

void MonitorScreen::stepGlide(std::int64_t n) {
    Glide& g = *glide;
    // Speeds up by `p` until half the length is covered, coasts for one step with 0, then brakes
    // by `a` in each further step.
    const std::int64_t acc = g.p == 0 ? -g.a : ((g.t < g.half || g.p <= 0) ? g.p : 0);
    g.s += acc * n;
    const std::int64_t t = ScriptMath::low16Signed(g.t + (n * g.s + 30) / 60);
    // Reaching the length, or running out of speed while braking, puts the pointer exactly on the
    // target. A length of 0 does so on the first step.
    if (t < g.dist && g.dist > 0 && (acc >= 0 || g.s > 0)) {
        // Progress in whole percent: t 1 of 50 is 2, and a delta of 100 then moves (200 + 50) /
        // 100 = 2 pixels.
        const std::int64_t f = t * 100 / g.dist;
        pointer = {g.start.x + (g.delta.x * f + g.rounding.x) / 100, g.start.y + (g.delta.y * f + g.rounding.y) / 100};
    } else {
        pointer = g.target;
    }
    g.t = t;
    g.p = acc;
    afterGlideStep();
}

// Buttons under the gliding pointer highlight as under the mouse, even while input is off, because
// this does not go through `pointerMove`.
void MonitorScreen::afterGlideStep() { updateHover(); }

} // namespace tarnveil
