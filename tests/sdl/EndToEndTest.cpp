// The shipped program on the demo game, as a person would run it: under a virtual X server, then headless.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/script/ScriptVM.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/GameSession.hpp"
#include "core/world/Settings.hpp"
#include "core/world/World.hpp"
#include "demo/DemoGame.hpp"
#include "host/FrameRGBA.hpp"
#include "host/PictureLayout.hpp"
#include "sdl/SmokeTest.hpp"

extern char** environ;

namespace tarnveil {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const fs::path candidate = fs::path(rest.substr(0, colon)) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    }
    return std::nullopt;
}

std::string readAll(int fd) {
    std::string out;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

// Runs the program with exactly this environment; its standard output and exit status.
std::pair<std::string, int> runProgram(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<std::string> envText;
    for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (failed != 0) {
        ::close(fds[0]);
        return {"", -1};
    }
    std::string out = readAll(fds[0]);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// A virtual X server on a display it picks itself.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const fs::path& xvfb) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args = {xvfb.string(), "-displayfd", fd, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
        ::close(fds[1]);
        std::string number = readAll(fds[0]);
        ::close(fds[0]);
        while (!number.empty() && number.back() == '\n') number.pop_back();
        if (pid_ > 0 && !number.empty()) display_ = ":" + number;
    }
    ~VirtualDisplay() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        game = fixtures::demoGame().build();
        for (const char* name : {"config", "data", "state"}) fs::create_directories(home.path() / name);
        base = {{"HOME", home.path().string()},
                {"XDG_CONFIG_HOME", (home.path() / "config").string()},
                {"XDG_DATA_HOME", (home.path() / "data").string()},
                {"XDG_STATE_HOME", (home.path() / "state").string()},
                {"TARNVEIL_DATA", game->path().string()},
                {"SDL_AUDIODRIVER", "dummy"},
                // The GL stack of the X server's clients leaks at exit; only this child runs without leak checks.
                {"ASAN_OPTIONS", "detect_leaks=0"},
                {"PATH", std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"}};
    }

    // The line the game itself gives after `frames` ticks, computed without the shell.
    std::pair<std::string, std::vector<std::uint8_t>> expected(std::int64_t frames) {
        auto resources = std::make_shared<GameResources>(game->folder());
        auto session = GameSession::newGame(resources);
        session->autoDifficulty = false;
        session->world->configureSettings(std::make_shared<Settings>(Settings::load(game->folder())));
        for (std::int64_t i = 0; i < frames; ++i) session->tick();
        Framebuffer picture;
        session->world->renderPresentation(picture);
        session->world->applyPresentation(picture);
        std::vector<std::uint8_t> rgba;
        FrameRGBA::convert(picture, rgba);
        return {SmokeTest::line(session->world->level, session->vm->tick, session->world->currentCamera(),
                                SmokeTest::digest(rgba)),
                rgba};
    }

    fixtures::TempGameFolder home{false};
    std::unique_ptr<fixtures::TempGameFolder> game;
    std::map<std::string, std::string> base;
};

TEST_F(EndToEnd, ProgramOnTheDemoGameShowsThePictureTheGameDraws) {
    const auto xvfb = onPath("Xvfb");
    if (!xvfb) GTEST_SKIP() << "Xvfb is not installed";
    VirtualDisplay x(*xvfb);
    ASSERT_FALSE(x.display().empty());

    const fs::path shot = home.path() / "shot.bmp";
    auto env = base;
    env["DISPLAY"] = x.display();
    env["TARNVEIL_SDL_SMOKE"] = "0";
    env["TARNVEIL_SDL_SHOT"] = shot.string();
    const auto [out, status] = runProgram({TARNVEIL_EXECUTABLE}, env);
    ASSERT_EQ(status, 0);
    const auto [line, rgba] = expected(0);
    EXPECT_EQ(out, line);

    ASSERT_EQ(SDL_Init(0), 0);
    SDL_Surface* loaded = SDL_LoadBMP(shot.c_str());
    ASSERT_NE(loaded, nullptr) << SDL_GetError();
    SDL_Surface* surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(loaded);
    ASSERT_NE(surface, nullptr);
    const PictureLayout layout(surface->w, surface->h, true);
    int wrong = 0;
    const auto* pixels = static_cast<const std::uint8_t*>(surface->pixels);
    for (int gy = 0; gy < 200; ++gy)
        for (int gx = 0; gx < 320; ++gx) {
            const auto p = layout.windowPoint(gx, gy);
            const auto at = static_cast<std::size_t>(p->y) * surface->pitch + static_cast<std::size_t>(p->x) * 4;
            const auto from = (static_cast<std::size_t>(gy) * 320 + gx) * 4;
            for (int k = 0; k < 3; ++k) wrong += pixels[at + k] != rgba[from + k];
        }
    SDL_FreeSurface(surface);
    SDL_Quit();
    EXPECT_EQ(wrong, 0);
}

TEST_F(EndToEnd, NinetyFramesGiveOneLineUnderXAndHeadless) {
    const auto [line, rgba] = expected(90);
    auto headless = base;
    headless["TARNVEIL_SDL_SMOKE"] = "90";
    headless["SDL_VIDEODRIVER"] = "dummy";
    EXPECT_EQ(runProgram({TARNVEIL_EXECUTABLE}, headless).first, line);

    const auto xvfb = onPath("Xvfb");
    if (!xvfb) GTEST_SKIP() << "Xvfb is not installed";
    VirtualDisplay x(*xvfb);
    ASSERT_FALSE(x.display().empty());
    auto env = base;
    env["DISPLAY"] = x.display();
    env["TARNVEIL_SDL_SMOKE"] = "90";
    EXPECT_EQ(runProgram({TARNVEIL_EXECUTABLE}, env).first, line);
    EXPECT_EQ(runProgram({TARNVEIL_EXECUTABLE}, env).first, line);
}

} // namespace
} // namespace tarnveil
