#pragma once

struct SDL_Window;

namespace tarnveil::X11WindowHints {

// Asks the X window manager to keep the window's width to height at exactly width:height, keeping the other size
// hints SDL has set. False, and nothing done, when the window is not an X11 window.
bool setAspect(SDL_Window* window, int width, int height);

} // namespace tarnveil::X11WindowHints
