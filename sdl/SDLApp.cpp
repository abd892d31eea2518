#include "sdl/SDLApp.hpp"

#include <SDL.h>
#include <pwd.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "host/FileSettingsStore.hpp"
#include "sdl/SDLAudio.hpp"
#include "sdl/SDLLog.hpp"
#include "sdl/SDLShell.hpp"
#include "sdl/SmokeTest.hpp"

extern char** environ;

namespace tarnveil::SDLApp {

namespace {

HostPaths::Environment processEnvironment() {
    HostPaths::Environment env;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text = *entry;
        const auto eq = text.find('=');
        if (eq != std::string::npos) env.emplace(text.substr(0, eq), text.substr(eq + 1));
    }
    return env;
}

std::filesystem::path homeFolder(const HostPaths::Environment& env) {
    const auto it = env.find("HOME");
    if (it != env.end() && !it->second.empty()) return it->second;
    if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir) return user->pw_dir;
    return "/";
}

// SDL falls back on a driver that shows nothing when it reaches no display; unless that was asked for, by
// naming the driver or by the smoke-test mode, the game would play unseen until killed.
bool unseenWithoutAsking(const HostPaths::Environment& env) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || (std::string_view(driver) != "offscreen" && std::string_view(driver) != "dummy")) return false;
    const auto named = env.find("SDL_VIDEODRIVER");
    if (named != env.end() && !named->second.empty()) return false;
    const auto smoke = env.find("TARNVEIL_SDL_SMOKE");
    return smoke == env.end() || !SmokeTest::parseFrames(smoke->second);
}

} // namespace

std::string useEnvironmentCharacterType() {
    const char* chosen = std::setlocale(LC_CTYPE, "");
    const std::string name = chosen ? chosen : "";
    // The plain C locale is ASCII: the em dash of the title would not reach the window manager.
    if (name.empty() || name == "C" || name == "POSIX") chosen = std::setlocale(LC_CTYPE, "C.UTF-8");
    if (!chosen) chosen = std::setlocale(LC_CTYPE, nullptr);
    return chosen ? chosen : "";
}

std::int32_t run() {
    useEnvironmentCharacterType();
    // Buttons by position, whatever their printed labels.
    SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
    SDL_SetHint(SDL_HINT_APP_NAME, "Tarnveil");
    if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "SDL_Init failed: %s\n", SDL_GetError());
        return 1;
    }
    const HostPaths::Environment env = processEnvironment();
    if (unseenWithoutAsking(env)) {
        std::fprintf(stderr, "no display is available\n");
        SDL_Quit();
        return 1;
    }
    const HostPaths paths = HostPaths::linux(env, homeFolder(env));
    auto store = std::make_shared<FileSettingsStore>(paths.settingsFile(), std::make_shared<SDLLog>());
    auto folders = SDLAudio::soundFontFolders(env);
    auto files = SDLAudio::soundFontFiles();
    std::int32_t status = 0;
    {
        const auto shell = SDLShell::create(paths, store, processEnvironment(), "dev", std::move(folders),
                                            std::move(files));
        shell->start();
        status = shell->run();
    }
    SDL_Quit();
    return status;
}

} // namespace tarnveil::SDLApp
