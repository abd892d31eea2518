// The frame-exact test mode: a fixed number of frames on a fixed clock, one result line, a screenshot.
#include <SDL.h>
#include <unistd.h>

#include <cerrno>

#include "core/script/ScriptVM.hpp"
#include "core/world/GameSession.hpp"
#include "core/world/World.hpp"
#include "host/GameHost.hpp"
#include "host/HostLog.hpp"
#include "sdl/SDLShell.hpp"
#include "sdl/SmokeTest.hpp"

namespace tarnveil {

std::optional<std::int64_t> SDLShell::smokeFrames() const {
    const auto text = environmentValue("TARNVEIL_SDL_SMOKE");
    if (!text) return std::nullopt;
    return SmokeTest::parseFrames(*text);
}

int SDLShell::runSmoke(std::int64_t frames) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(event);
    if (!session()) {
        log->error("smoke", "no game started");
        return 1;
    }
    virtualNow = 0.0;
    // A quit ends the run; a negative count runs no frame.
    for (std::int64_t i = 0; i < frames && !quit; ++i) {
        *virtualNow += smokeStep;
        pollGamepad(smokeAdvance);
        if (!suspended && !overlayOpen()) host->advance(smokeAdvance);
        if (needsRedraw) redrawGame();
    }
    // The line describes the session the picture belongs to: the one held at the end.
    const auto ended = session();
    const std::string text = SmokeTest::line(ended->world->level, ended->vm ? ended->vm->tick : 0,
                                             ended->world->currentCamera(), SmokeTest::digest(rgba()));
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    const auto shot = environmentValue("TARNVEIL_SDL_SHOT");
    if (shot && !shot->empty()) saveScreenshot(*shot);
    return 0;
}

void SDLShell::saveScreenshot(const std::string& path) {
    if (!renderer) return;
    drawPicture();
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0 || w <= 0 || h <= 0) return;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return;
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, surface->pixels, surface->pitch) != 0) {
        SDL_FreeSurface(surface);
        return;
    }
    if (SDL_SaveBMP(surface, path.c_str()) != 0)
        log->error("shot", "could not save " + path + ": " + SDL_GetError());
    SDL_FreeSurface(surface);
}

} // namespace tarnveil
