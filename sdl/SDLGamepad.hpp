#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "host/PadBindings.hpp"

namespace tarnveil {

// The first connected gamepad, sampled at 60 Hz by the shell's gamepad step into PadTracker events and a stick
// deflection (x to the right, y upwards, each in [-1, 1]).
class SDLGamepad {
public:
    struct Sample {
        std::vector<PadTracker::Event> events;
        double x = 0;
        double y = 0;
    };

    SDLGamepad() = default;
    SDLGamepad(const SDLGamepad&) = delete;
    SDLGamepad& operator=(const SDLGamepad&) = delete;

    // Opens the first connected pad unless one is open.
    void openFirstGamepad();
    // The pad with this joystick instance id went away.
    void gamepadRemoved(std::int32_t instanceId);
    Sample poll();
    void close();
    bool isOpen() const { return pad != nullptr; }

    SDL_GameController* pad = nullptr;
    PadTracker tracker;
    double owed = 0.0; // elapsed time not yet taken by samples, in seconds
};

} // namespace tarnveil
