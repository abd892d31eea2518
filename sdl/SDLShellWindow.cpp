// The shell's window: event dispatch, keys and mouse, suspension, full screen, drawing, the title and message
// boxes, and the host's platform operations.
#include <SDL.h>

#include <string_view>

#include "core/data/GameText.hpp"
#include "core/screens/Options.hpp"
#include "core/world/GameSession.hpp"
#include "core/world/PlayLog.hpp"
#include "core/world/SettingsStore.hpp"
#include "core/world/World.hpp"
#include "host/FrameRGBA.hpp"
#include "host/GameHost.hpp"
#include "host/HostLog.hpp"
#include "host/HostText.hpp"
#include "host/InputRouter.hpp"
#include "sdl/SDLMessageBox.hpp"
#include "sdl/SDLShell.hpp"
#include "sdl/X11WindowHints.hpp"

namespace tarnveil {

namespace {

// SDL scancodes use the USB HID keyboard numbers, so handleKey() compares them directly. F1 and
// F11 are 58 and 68 in decimal, the two entries of shellKeys.
constexpr std::uint16_t returnUsage = 0x28;
constexpr std::uint16_t f1Usage = 0x3A;
constexpr std::uint16_t f11Usage = 0x44;

} // namespace

// Routes each SDL event to the part that handles it. Window events mostly set flags: needsRedraw
// asks for a later redraw, and focused and hidden feed updateSuspension().
void SDLShell::handle(const SDL_Event& event) {
    // The event number is only known at run time, so it cannot be a case label. Zero means that no
    // such event has been set up.
    if (folderEvent != 0 && event.type == folderEvent) {
        std::optional<std::string> path;
        if (event.user.data1) path = static_cast<const char*>(event.user.data1);
        // The event owns the path string. It is copied into path first and freed here exactly
        // once; a null pointer means no folder was chosen, and SDL_free accepts it.
        SDL_free(event.user.data1);
        if (dialog_) dialog_->answered();
        folderChosen(path);
        return;
    }
    switch (event.type) {
    case SDL_QUIT:
        quit = true;
        break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
            hidden = false;
            needsRedraw = true;
            updateSuspension();
            break;
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_MINIMIZED:
            hidden = true;
            updateSuspension();
            break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            needsRedraw = true;
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            focused = true;
            updateSuspension();
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            focused = false;
            updateSuspension();
            keyHidden = false;
            pointerHidden = false;
            // Forgetting the position makes the next applyMouseWarp() on a pointer screen report
            // the mouse even if it has not moved.
            lastMouse.reset();
            // The cursor must be visible again for other windows, so all reasons for hiding it are
            // dropped together with the hidden state.
            if (cursorHidden) {
                cursorHidden = false;
                SDL_ShowCursor(SDL_ENABLE);
            }
            break;
        default:
            break;
        }
        break;
    case SDL_KEYDOWN:
        handleKey(event.key, true);
        break;
    case SDL_KEYUP:
        handleKey(event.key, false);
        break;
    case SDL_MOUSEMOTION:
        handleMouse(PointerPhase::move, static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_LEFT)
            handleMouse(PointerPhase::down, static_cast<float>(event.button.x), static_cast<float>(event.button.y));
        else if (event.button.button == SDL_BUTTON_RIGHT)
            handleMouse(PointerPhase::rightDown, static_cast<float>(event.button.x),
                        static_cast<float>(event.button.y));
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT)
            handleMouse(PointerPhase::up, static_cast<float>(event.button.x), static_cast<float>(event.button.y));
        break;
    case SDL_CONTROLLERDEVICEADDED:
        pad.openFirstGamepad();
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        gamepadRemoved(event.cdevice.which);
        break;
    default:
        break;
    }
}

// The game waits while the window is unfocused or hidden. Minimizing can bring both a hide and a
// focus loss; the second leaves the wanted state unchanged and returns early.
void SDLShell::updateSuspension() {
    const bool wanted = !focused || hidden;
    if (wanted == suspended) return;
    suspended = wanted;
    if (suspended) {
        host->setSuspended(true, session() != nullptr);
        // A button released while the window is in the background may never be seen here, so the
        // pointer is let go now.
        input->releasePointer(currentWorld());
    } else if (!overlayOpen()) {
        host->setSuspended(false, session() != nullptr);
    }
}

// Offers a key to the overlay first, then to the shell's own shortcuts, and last to the input
// router. While the overlay is open it gets everything, so full screen and F1 are not handled here
// then.
void SDLShell::handleKey(const SDL_KeyboardEvent& key, bool down) {
    const auto scancode = static_cast<std::uint32_t>(key.keysym.scancode);
    // Larger scancodes become 0 instead of being cut to 16 bits, where 0x10028 would turn into
    // 0x28 and pass for Return.
    const std::uint16_t usage = scancode < 0x10000 ? static_cast<std::uint16_t>(scancode) : 0;
    const bool isRepeat = key.repeat != 0;
    const bool command = (key.keysym.mod & KMOD_GUI) != 0;
    if (overlayOpen()) {
        settingsKey(KeyEvent(usage, down ? KeyEvent::Kind::down : KeyEvent::Kind::up, isRepeat, command));
        return;
    }
    // Repeats are left out so that holding F11 or Alt+Return does not flip full screen back and
    // forth.
    if (down && !isRepeat) {
        if ((usage == returnUsage && (key.keysym.mod & KMOD_ALT) != 0) || usage == f11Usage) {
            fullScreen = !fullScreen;
            SDL_SetWindowFullscreen(window, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
            store->set(fullScreen, "FullScreen");
            return;
        }
        if (usage == f1Usage && session()) {
            openSettings();
            return;
        }
    }
    // Typing in a game hides the cursor until the mouse moves. Presses with the GUI modifier held
    // do not count as typing.
    if (down && !command && session()) {
        keyHidden = true;
        if (!cursorHidden) {
            cursorHidden = true;
            SDL_ShowCursor(SDL_DISABLE);
        }
    }
    KeyEvent event;
    event.usage = usage;
    event.kind = down ? KeyEvent::Kind::down : KeyEvent::Kind::up;
    event.isRepeat = isRepeat;
    event.command = command;
    input->handleKey(event, currentWorld());
}

void SDLShell::showCursor(bool hiddenWanted) {
    // cursorHidden mirrors what SDL was last told, so SDL is called only on a change. Code that
    // calls SDL_ShowCursor itself must keep the flag in step.
    if (hiddenWanted == cursorHidden) return;
    cursorHidden = hiddenWanted;
    SDL_ShowCursor(hiddenWanted ? SDL_DISABLE : SDL_ENABLE);
}

// Window coordinates to renderer pixels and back: the output size over the window size.
namespace {

std::pair<double, double> pixelRatio(SDL_Window* window, SDL_Renderer* renderer) {
    int ww = 0, wh = 0, pw = 0, ph = 0;
    if (window) SDL_GetWindowSize(window, &ww, &wh);
    if (renderer) SDL_GetRendererOutputSize(renderer, &pw, &ph);
    // A missing window or renderer, or a size of zero, gives a ratio of 1, which also keeps
    // callers that divide by it from dividing by zero.
    if (ww <= 0 || wh <= 0 || pw <= 0 || ph <= 0) return {1.0, 1.0};
    // On a high-density display a 640 × 480 window may have 1280 × 960 pixels: the ratio is 2, and
    // window x 100 is pixel 200.
    return {static_cast<double>(pw) / ww, static_cast<double>(ph) / wh};
}

} // namespace

// Translates a mouse event into game coordinates and passes it to the router. The cursor state is
// updated even under the overlay, but the game hears nothing then.
void SDLShell::handleMouse(PointerPhase phase, float x, float y) {
    mouseSeen = true;
    if (phase == PointerPhase::move) {
        keyHidden = false;
        // Movement cancels only the hiding caused by typing; the cursor stays hidden while the
        // game draws its own pointer.
        showCursor(pointerHidden);
    }
    if (overlayOpen()) return;
    const auto [rx, ry] = pixelRatio(window, renderer);
    const auto point = layout().gamePoint(x * rx, y * ry);
    // Outside the picture both coordinates stay empty, but the phase is still delivered, so
    // releasing the button over the black border reaches the router.
    std::optional<std::int64_t> gx, gy;
    if (point) {
        gx = point->x;
        gy = point->y;
    }
    input->handlePointer(gx, gy, phase, currentWorld());
}

void SDLShell::syncModifiers(World& world) {
    const SDL_Keymod mods = SDL_GetModState();
    // Keyed by HID usage, 224 to 230 here. The state comes from SDL rather than from key events,
    // so a modifier whose release was missed can still be dropped.
    const std::map<std::uint16_t, bool> down = {
        {225, (mods & KMOD_LSHIFT) != 0}, {229, (mods & KMOD_RSHIFT) != 0}, {224, (mods & KMOD_LCTRL) != 0},
        {228, (mods & KMOD_RCTRL) != 0},  {226, (mods & KMOD_LALT) != 0},   {230, (mods & KMOD_RALT) != 0},
    };
    input->dropReleasedModifiers(down, &world);
}

// Keeps the system mouse and the game's pointer together after the ticks. It carries out a warp
// the game asked for, hides the system cursor over the picture and reports a changed position to
// the router.
void SDLShell::applyMouseWarp(World& world) {
    // Taken before the early returns, so a warp requested while no pointer screen is up is
    // discarded, not carried out later.
    const auto warp = world.takeMouseWarp();
    // The game shows a pointer only with its options open or a monitor up, and not during a flic.
    // Without focus the mouse belongs to other windows.
    const bool pointerScreen =
        focused && !world.flicOpen() && ((world.options() && !world.options()->closed) || world.monitor());
    if (!pointerScreen) {
        lastMouse.reset();
        pointerHidden = false;
        showCursor(keyHidden);
        return;
    }
    // Until a mouse event has arrived, SDL's reported position says nothing about where the mouse
    // is.
    if (!mouseSeen) return;
    int mx = 0, my = 0;
    SDL_GetMouseState(&mx, &my);
    MousePoint current{static_cast<float>(mx), static_cast<float>(my)};
    const PictureLayout picture = layout();
    const auto [rx, ry] = pixelRatio(window, renderer);
    // A warp is followed only while the mouse is over the picture, so a mouse resting on the
    // border is not pulled in.
    if (warp && picture.gamePoint(current.x * rx, current.y * ry)) {
        if (const auto target = picture.windowPoint(warp->first, warp->second)) {
            // windowPoint() answers in renderer pixels, while SDL warps in window coordinates, so
            // the ratio is divided out: pixel 200 at ratio 2 is window x 100.
            const MousePoint moved{static_cast<float>(target->x / rx), static_cast<float>(target->y / ry)};
            SDL_WarpMouseInWindow(window, static_cast<int>(moved.x), static_cast<int>(moved.y));
            lastMouse = moved;
            current = moved;
        }
    }
    // Computed again because a warp may just have changed current.
    const auto point = picture.gamePoint(current.x * rx, current.y * ry);
    pointerHidden = point.has_value();
    showCursor(pointerHidden || keyHidden);
    // Position is compared with the last one so that a resting mouse sends no move on every call.
    if (!lastMouse || *lastMouse != current) {
        lastMouse = current;
        if (point) input->handlePointer(point->x, point->y, PointerPhase::move, &world);
    }
}

void SDLShell::setFullScreen(bool on) {
    SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    fullScreen = on;
    store->set(on, "FullScreen");
}

// A setting that was never stored counts as true; only a stored value can turn the correction off.
bool SDLShell::correctAspect() const { return store->object("CorrectAspect") ? store->boolean("CorrectAspect") : true; }

void SDLShell::applyWindowLimits() {
    const bool corrected = correctAspect();
    // Twice the 320 × 200 picture: 640 × 400 with square pixels (8:5), or 640 × 480 when stretched
    // to 4:3. The aspect passed below must match the same choice.
    SDL_SetWindowMinimumSize(window, 640, corrected ? 480 : 400);
    // SDL2 has no aspect-ratio lock; an X window manager keeps one from the size hints. Elsewhere the minimum
    // size is the only limit.
    X11WindowHints::setAspect(window, corrected ? 4 : 8, corrected ? 3 : 5);
}

// Computed afresh on each call from the renderer's output size, so its rectangles and points are
// in renderer pixels, not window coordinates. Without a renderer the size is 0 × 0.
PictureLayout SDLShell::layout() const {
    int w = 0, h = 0;
    if (renderer) SDL_GetRendererOutputSize(renderer, &w, &h);
    return PictureLayout(w, h, correctAspect());
}

// Builds the picture in stages and presents it. Without a session, renderer or texture nothing is
// drawn and needsRedraw keeps its value.
void SDLShell::redrawGame() {
    const auto s = session();
    if (!s || !renderer || !texture) return;
    World& world = *s->world;
    world.renderPresentation(framebuffer);
    // The presentation step works on a copy, so framebuffer keeps the picture as the world
    // rendered it.
    Framebuffer shown = framebuffer;
    world.applyPresentation(shown);
    FrameRGBA::convert(shown, rgba_);
    renderOverlay(rgba_);
    // The pitch is 320 pixels of 4 bytes, 1280 bytes a row. The overlay must already be in rgba_
    // at this point, or it would miss this frame.
    SDL_UpdateTexture(texture, nullptr, rgba_.data(), 1280);
    drawPicture();
    SDL_RenderPresent(renderer);
    needsRedraw = false;
    updateTitle(world);
}

// Draws the texture without presenting it, so that saveScreenshot() can read the pixels back.
// Clearing to black first paints the borders around the picture.
void SDLShell::drawPicture() {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    const PictureLayout::Rect r = layout().rect();
    // The scale is not rounded: the float copy keeps the letterbox exact.
    const SDL_FRect target{static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.w),
                           static_cast<float>(r.h)};
    SDL_RenderCopyF(renderer, texture, nullptr, &target);
}

void SDLShell::updateTitle(World& world) {
    std::string text = "Tarnveil \u2014 ";
    if (const auto name = world.monitorName())
        text += GameText::latin1ToUtf8(*name);
    else if (const auto camera = world.currentCamera())
        text += GameText::latin1ToUtf8(*camera);
    else
        text += "\u2014";
    // Runs with each redraw, so an unchanged title is not sent to the window system again.
    if (text == titleShown) return;
    titleShown = text;
    SDL_SetWindowTitle(window, text.c_str());
}

// For callers that need no difference between a closed box and one that could not be shown: both
// give -1.
int SDLShell::showMessageBox(const std::string& message, const std::string& detail,
                             const std::vector<std::string>& buttons, bool warning) {
    return askMessageBox(message, detail, buttons, warning).value_or(-1);
}

std::optional<int> SDLShell::askMessageBox(const std::string& message, const std::string& detail,
                                           const std::vector<std::string>& buttons, bool warning) {
    if (smokeFrames()) {
        // A smoke run never waits for a person.
        log->error("smoke", detail.empty() ? message : message + " " + detail);
        // Answering -1 rather than none makes this count as a closed box, so the log line above is
        // the only trace.
        return -1;
    }
    std::optional<int> answer;
    const char* driver = SDL_GetCurrentVideoDriver();
    // The headless drivers show nobody a box, and SDL would then try one of another window system, whose failure
    // it reports as a box closed without an answer.
    const bool headless = driver && (std::string_view(driver) == "dummy" || std::string_view(driver) == "offscreen");
    // A test's handler comes before the headless check, so it can answer even under the dummy
    // driver.
    if (messageBoxes) {
        answer = messageBoxes(MessageBox{message, detail, buttons, warning});
    } else if (!headless) {
        answer = SDLMessageBox::show(window, detail.empty() ? message : message + "\n\n" + detail, buttons, warning);
    }
    if (!answer) {
        // Without a display that can show boxes, the player still learns what went wrong from the terminal and
        // the play log.
        const std::string text = "Tarnveil: " + (detail.empty() ? message : message + " " + detail);
        log->error("sdl", text);
        playLog->note(text);
    }
    return answer;
}

void SDLShell::reportFileError(World& world) {
    // Taking the error removes it from the world's hands before the box opens; with none waiting,
    // no box appears.
    const auto error = world.takeFileError();
    if (!error) return;
    const HostText::Alert alert = HostText::fileError(error->load, error->slot, GameText::latin1ToUtf8(error->reason));
    showMessageBox(alert.message, alert.info, {okButton}, true);
}

void SDLShell::afterTicks(World& world) {
    syncModifiers(world);
    applyMouseWarp(world);
}

} // namespace tarnveil
