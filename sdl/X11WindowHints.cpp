// Xlib's macros (None, Bool, Status…) would clash with other sources: the build compiles this file on its own.
#include "sdl/X11WindowHints.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string_view>

namespace tarnveil::X11WindowHints {

bool setAspect(SDL_Window* window, int width, int height) {
    // Asked of another driver, SDL would leave an error text behind for whoever reads it next.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!window || !driver || std::string_view(driver) != "x11") return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    const ::Window xwindow = info.info.x11.window;
    XSizeHints* hints = XAllocSizeHints();
    if (!hints) return false;
    long supplied = 0;
    // SDL's minimum size lives in the same property.
    if (!XGetWMNormalHints(display, xwindow, hints, &supplied)) hints->flags = 0;
    hints->flags |= PAspect;
    hints->min_aspect.x = hints->max_aspect.x = width;
    hints->min_aspect.y = hints->max_aspect.y = height;
    XSetWMNormalHints(display, xwindow, hints);
    XFree(hints);
    // SDL may not talk to the server again until the next event poll; the window manager should know now.
    XFlush(display);
    return true;
}

} // namespace tarnveil::X11WindowHints
