#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "host/PadBindings.hpp"

namespace tarnveil {

// The first connected gamepad, sampled at 60 Hz by the shell's gamepad step into PadTracker events and a stick
// deflection (x to the right, y upwards, each in [-1, 1]). Main thread only.
class SDLGamepad {
public:
    struct Sample {
        std::vector<PadTracker::Event> events;
        double x = 0;
        double y = 0;
    };

    // A trigger counts as pressed beyond this.
    static constexpr int triggerPressed = 16384;

    SDLGamepad();
    ~SDLGamepad();
    SDLGamepad(const SDLGamepad&) = delete;
    SDLGamepad& operator=(const SDLGamepad&) = delete;

    // Opens the first connected pad unless one is open.
    void openFirstGamepad();
    // The pad with this joystick instance id went away: true when it was the open one, which is now closed.
    bool gamepadRemoved(std::int32_t instanceId);
    // The pad's state now, through the tracker; at rest without a pad.
    Sample poll();
    // The printed name of a face button on the open pad, else the button's own title.
    std::string label(PadButton button) const;
    void close();
    bool isOpen() const { return pad != nullptr; }

    SDL_GameController* pad = nullptr;
    PadTracker tracker;
    double owed = 0.0; // elapsed time not yet taken by samples, in seconds

private:
    void assertMainThread() const;

    std::thread::id mainThread_;
};

} // namespace tarnveil
