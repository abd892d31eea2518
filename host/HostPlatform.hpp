#pragma once

namespace tarnveil {

class World;

// The application shell as the game loop needs it. Implemented by a shared object; the host holds it weakly.
class HostPlatform {
public:
    virtual ~HostPlatform() = default;

    // The application ends after the current main-loop iteration.
    virtual void terminate() = 0;
    // A fresh session replaces the current one, then GameHost::gameStarted().
    virtual void startNewGame() = 0;
    // The World's pending restored session replaces the current one, then GameHost::gameStarted().
    virtual void startPendingLoad() = 0;
    // Shows the World's failed save or load, if any, and clears it.
    virtual void reportFileError(World& world) = 0;
    // Brings the desktop in line after the ticks: the keyboard modifier state, then the pointer warp.
    virtual void afterTicks(World& world) = 0;
    virtual void redrawGame() = 0;
    // A monotonic clock in seconds.
    virtual double now() = 0;
};

} // namespace tarnveil
