/*
 * Reads one game controller through SDL and turns its state into tracker events and a direction.
 * poll() gathers the pressed buttons, triggers and stick or D-pad into one snapshot, and the
 * tracker derives the events from it. The same call works with no controller open and then feeds
 * the tracker a state at rest. Opening goes by SDL's device index, removal by the joystick's
 * instance id, and the two must not be mixed up. label() picks the name to show for a face button
 * from the controller's type.
 */
#include "sdl/SDLGamepad.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <utility>

namespace tarnveil {

namespace {

// Buttons by position: with SDL's label hint off, A is the bottom face button whatever is printed on it.
constexpr std::array<std::pair<PadButton, SDL_GameControllerButton>, 10> buttonInputs{{
    {PadButton::a, SDL_CONTROLLER_BUTTON_A},
    {PadButton::b, SDL_CONTROLLER_BUTTON_B},
    {PadButton::x, SDL_CONTROLLER_BUTTON_X},
    {PadButton::y, SDL_CONTROLLER_BUTTON_Y},
    {PadButton::leftShoulder, SDL_CONTROLLER_BUTTON_LEFTSHOULDER},
    {PadButton::rightShoulder, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER},
    {PadButton::leftStick, SDL_CONTROLLER_BUTTON_LEFTSTICK},
    {PadButton::rightStick, SDL_CONTROLLER_BUTTON_RIGHTSTICK},
    {PadButton::menu, SDL_CONTROLLER_BUTTON_START},
    {PadButton::options, SDL_CONTROLLER_BUTTON_BACK},
}};

// The raw range is lopsided, -32768 to 32767: the lowest value divides to slightly under -1, and
// the clamp brings it back to -1.
double axis(SDL_GameController* pad, SDL_GameControllerAxis which) {
    return std::clamp(SDL_GameControllerGetAxis(pad, which) / 32767.0, -1.0, 1.0);
}

} // namespace

SDLGamepad::SDLGamepad() : mainThread_(std::this_thread::get_id()) {}

SDLGamepad::~SDLGamepad() { close(); }

// Checks against the thread that constructed the object; builds with NDEBUG leave the check out.
void SDLGamepad::assertMainThread() const { assert(std::this_thread::get_id() == mainThread_); }

void SDLGamepad::openFirstGamepad() {
    if (pad) return;
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index)
        if (SDL_IsGameController(index)) {
            // The first device SDL knows as a controller is the one tried; if it fails to open,
            // the search does not go on to the next.
            pad = SDL_GameControllerOpen(index); // a failure leaves none open
            return;
        }
}

bool SDLGamepad::gamepadRemoved(std::int32_t instanceId) {
    assertMainThread();
    // Removals of other joysticks leave the open pad alone.
    if (!pad || SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) != instanceId) return false;
    close();
    return true;
}

SDLGamepad::Sample SDLGamepad::poll() {
    assertMainThread();
    std::set<PadButton> pressed;
    double x = 0, y = 0;
    if (pad) {
        for (const auto& [button, input] : buttonInputs)
            if (SDL_GameControllerGetButton(pad, input)) pressed.insert(button);
        // Triggers are axes in SDL, so they become buttons by threshold: 16384 is about half of
        // the full 32767.
        if (SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > triggerPressed)
            pressed.insert(PadButton::leftTrigger);
        if (SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > triggerPressed)
            pressed.insert(PadButton::rightTrigger);
        const bool up = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_UP);
        const bool down = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
        const bool left = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
        const bool right = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
        // Any D-pad press overrides the stick for both axes. Opposite directions cancel, so left
        // and right together give x = 0 with the stick still ignored, and up with right gives (1,
        // 1), not scaled to length 1.
        if (up || down || left || right) {
            x = (right ? 1 : 0) - (left ? 1 : 0);
            y = (up ? 1 : 0) - (down ? 1 : 0);
        } else {
            x = axis(pad, SDL_CONTROLLER_AXIS_LEFTX);
            y = -axis(pad, SDL_CONTROLLER_AXIS_LEFTY); // SDL's vertical axis grows downwards
        }
    }
    Sample sample;
    sample.events = tracker.update(pressed, x, y);
    sample.x = x;
    sample.y = y;
    return sample;
}

std::string SDLGamepad::label(PadButton button) const {
    // The index into the three tables below, which share the order bottom, right, left, top.
    // Buttons other than the four face buttons get -1 and keep their own title.
    const int face = button == PadButton::a ? 0 : button == PadButton::b ? 1 : button == PadButton::x ? 2
                   : button == PadButton::y ? 3 : -1;
    if (!pad || face < 0) return std::string(title(button));
    static constexpr std::array<const char*, 4> symbols{"Cross", "Circle", "Square", "Triangle"};
    // Nintendo pads print A and B, and X and Y, the other way round. PadButton::x, the left
    // button, is index 2: "Y" here, "Square" on a PlayStation pad and "X" on the rest.
    static constexpr std::array<const char*, 4> nintendo{"B", "A", "Y", "X"};
    static constexpr std::array<const char*, 4> letters{"A", "B", "X", "Y"};
    switch (SDL_GameControllerGetType(pad)) {
    case SDL_CONTROLLER_TYPE_UNKNOWN:
        return std::string(title(button));
    case SDL_CONTROLLER_TYPE_PS3:
    case SDL_CONTROLLER_TYPE_PS4:
    case SDL_CONTROLLER_TYPE_PS5:
        return symbols[static_cast<std::size_t>(face)];
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_LEFT:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR:
        return nintendo[static_cast<std::size_t>(face)];
    default:
        return letters[static_cast<std::size_t>(face)];
    }
}

// Clearing the pointer makes a repeated call harmless and lets openFirstGamepad() open another
// pad.
void SDLGamepad::close() {
    if (pad) SDL_GameControllerClose(pad);
    pad = nullptr;
}

} // namespace tarnveil
