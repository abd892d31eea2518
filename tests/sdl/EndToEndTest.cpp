// The shipped program on the demo game, as a person would run it: under a virtual X server, then headless.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>
#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/script/ScriptVM.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/GameSession.hpp"
#include "core/world/SessionRecorder.hpp"
#include "core/world/SessionReplay.hpp"
#include "core/world/Settings.hpp"
#include "core/world/World.hpp"
#include "demo/DemoGame.hpp"
#include "host/FrameRGBA.hpp"
#include "host/PictureLayout.hpp"
#include "sdl/SmokeTest.hpp"
#include "tests/support/FileText.hpp"

extern char** environ;

namespace tarnveil {
namespace {

namespace fs = std::filesystem;
using fixtures::fileText;

// The program under test, which the build names.
#ifdef TARNVEIL_EXECUTABLE
constexpr const char* kProgram = TARNVEIL_EXECUTABLE;
#else
constexpr const char* kProgram = "";
#endif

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

struct ProgramRun {
    std::string out;
    std::string err;
    int status = -1;
};

// Starts the program with exactly this environment, its standard output into `out` and its standard error into
// `err` (files); its process id, or -1.
pid_t spawnProgram(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                   const fs::path& out, const fs::path& err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> envText;
    for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int failed = ::posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

// A program left running by a test is killed and reaped when the test ends, however it ends.
struct SpawnedProgram {
    pid_t pid;
    ~SpawnedProgram() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

int exitStatus(pid_t pid) {
    int status = 0;
    if (pid <= 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the program with exactly this environment to its end.
ProgramRun runProgram(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
    fixtures::TempGameFolder streams(false);
    const fs::path out = streams.path() / "out", err = streams.path() / "err";
    ProgramRun run;
    run.status = exitStatus(spawnProgram(args, env, out, err));
    run.out = fileText(out);
    run.err = fileText(err);
    return run;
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

// Key presses through the X server's test extension, as a keyboard gives them. The X libraries are loaded when
// needed: the test links none of them, and their allocations at connection time are theirs, not leaks of ours.
// Their few types and constants are spelled out here, since their header's macros would clash with ours.
class XKeyboard {
public:
    using Display = struct XDisplayHandle;
    // Key symbols of the arrow keys.
    static constexpr unsigned long up = 0xFF52, down = 0xFF54, left = 0xFF51, enter = 0xFF0D, f1 = 0xFFBE;
    static constexpr int revertToPointerRoot = 1;
    static constexpr unsigned long currentTime = 0;

    explicit XKeyboard(const std::string& display) {
#ifdef __SANITIZE_ADDRESS__
        __lsan::ScopedDisabler theirs;
#endif
        void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        void* xtst = ::dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!x11 || !xtst) return;
        openDisplay_ = reinterpret_cast<Display* (*)(const char*)>(::dlsym(x11, "XOpenDisplay"));
        closeDisplay_ = reinterpret_cast<int (*)(Display*)>(::dlsym(x11, "XCloseDisplay"));
        keycode_ = reinterpret_cast<unsigned char (*)(Display*, unsigned long)>(::dlsym(x11, "XKeysymToKeycode"));
        focus_ = reinterpret_cast<int (*)(Display*, unsigned long, int, unsigned long)>(::dlsym(x11, "XSetInputFocus"));
        sync_ = reinterpret_cast<int (*)(Display*, int)>(::dlsym(x11, "XSync"));
        fake_ = reinterpret_cast<int (*)(Display*, unsigned, int, unsigned long)>(::dlsym(xtst, "XTestFakeKeyEvent"));
        using Handler = int (*)(Display*, void*);
        const auto onError = reinterpret_cast<Handler (*)(Handler)>(::dlsym(x11, "XSetErrorHandler"));
        // A window that went away meanwhile fails the test by what it checks, not by the library ending it.
        if (onError) onError([](Display*, void*) { return 0; });
        if (openDisplay_ && closeDisplay_ && keycode_ && focus_ && sync_ && fake_)
            display_ = openDisplay_(display.c_str());
    }
    ~XKeyboard() {
#ifdef __SANITIZE_ADDRESS__
        __lsan::ScopedDisabler theirs;
#endif
        if (display_) closeDisplay_(display_);
    }
    XKeyboard(const XKeyboard&) = delete;
    XKeyboard& operator=(const XKeyboard&) = delete;

    bool ready() const { return display_ != nullptr; }
    // Gives the window the keyboard, then presses and releases the key.
    void tap(unsigned long window, unsigned long key) {
#ifdef __SANITIZE_ADDRESS__
        __lsan::ScopedDisabler theirs;
#endif
        focus_(display_, window, revertToPointerRoot, currentTime);
        const unsigned code = keycode_(display_, key);
        fake_(display_, code, 1, currentTime);
        sync_(display_, 0);
        fake_(display_, code, 0, currentTime);
        sync_(display_, 0);
    }

private:
    Display* display_ = nullptr;
    Display* (*openDisplay_)(const char*) = nullptr;
    int (*closeDisplay_)(Display*) = nullptr;
    unsigned char (*keycode_)(Display*, unsigned long) = nullptr;
    int (*focus_)(Display*, unsigned long, int, unsigned long) = nullptr;
    int (*sync_)(Display*, int) = nullptr;
    int (*fake_)(Display*, unsigned, int, unsigned long) = nullptr;
};

// The recording folder's lines.
std::vector<std::string> recordLines(const fs::path& folder) {
    std::vector<std::string> lines;
    std::istringstream in(fileText(folder / "session.jsonl"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The 320x200 game picture inside a screenshot, as RGBA with the alpha left 0; empty when it cannot be read.
std::vector<std::uint8_t> gamePixels(const fs::path& shot) {
    std::vector<std::uint8_t> rgba;
    if (SDL_Init(0) != 0) return rgba;
    SDL_Surface* loaded = SDL_LoadBMP(shot.c_str());
    SDL_Surface* surface = loaded ? SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0) : nullptr;
    if (loaded) SDL_FreeSurface(loaded);
    if (surface) {
        const PictureLayout layout(surface->w, surface->h, true);
        const auto* pixels = static_cast<const std::uint8_t*>(surface->pixels);
        rgba.assign(320 * 200 * 4, 0);
        for (int gy = 0; gy < 200; ++gy)
            for (int gx = 0; gx < 320; ++gx) {
                const auto p = layout.windowPoint(gx, gy);
                const auto at = static_cast<std::size_t>(p->y) * surface->pitch + static_cast<std::size_t>(p->x) * 4;
                for (int k = 0; k < 3; ++k) rgba[(static_cast<std::size_t>(gy) * 320 + gx) * 4 + k] = pixels[at + k];
            }
        SDL_FreeSurface(surface);
    }
    SDL_Quit();
    return rgba;
}

// The frame digest of a smoke line ("smoke: level … frame <digest>").
std::string frameDigest(const std::string& line) {
    const auto at = line.find(" frame ");
    return at == std::string::npos ? std::string() : line.substr(at + 7, line.find_first_of(" \n", at + 7) - at - 7);
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_STRNE(kProgram, "") << "built without TARNVEIL_EXECUTABLE, the path of the program under test";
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
    const ProgramRun run = runProgram({kProgram}, env);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto [line, rgba] = expected(0);
    EXPECT_EQ(run.out, line);

    const auto shown = gamePixels(shot);
    ASSERT_EQ(shown.size(), rgba.size());
    int wrong = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) wrong += (i % 4 != 3) && shown[i] != rgba[i];
    EXPECT_EQ(wrong, 0);
}

TEST_F(EndToEnd, NinetyFramesGiveOneLineUnderXAndHeadless) {
    const auto [line, rgba] = expected(90);
    auto headless = base;
    headless["TARNVEIL_SDL_SMOKE"] = "90";
    headless["SDL_VIDEODRIVER"] = "dummy";
    EXPECT_EQ(runProgram({kProgram}, headless).out, line);

    const auto xvfb = onPath("Xvfb");
    if (!xvfb) GTEST_SKIP() << "Xvfb is not installed";
    VirtualDisplay x(*xvfb);
    ASSERT_FALSE(x.display().empty());
    auto env = base;
    env["DISPLAY"] = x.display();
    env["TARNVEIL_SDL_SMOKE"] = "90";
    EXPECT_EQ(runProgram({kProgram}, env).out, line);
    EXPECT_EQ(runProgram({kProgram}, env).out, line);
}

// Blocks until the file has grown to `size` bytes, the process has ended or nothing at all has happened for a
// minute (a device that never opened); whether it has grown.
bool waitForSize(const fs::path& file, std::uintmax_t size, pid_t pid) {
    const int watch = ::inotify_init1(IN_CLOEXEC);
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (watch < 0 || process < 0) return false;
    ::inotify_add_watch(watch, file.parent_path().c_str(), IN_MODIFY | IN_CREATE);
    std::error_code error;
    bool grown = false;
    for (;;) {
        const auto now = fs::file_size(file, error);
        if (!error && now >= size) {
            grown = true;
            break;
        }
        pollfd both[2] = {{watch, POLLIN, 0}, {process, POLLIN, 0}};
        const int ready = ::poll(both, 2, 60'000);
        if (ready == 0 || (ready < 0 && errno != EINTR) || both[1].revents) break;
        char events[4096];
        if (both[0].revents && ::read(watch, events, sizeof events) < 0 && errno != EINTR) break;
    }
    ::close(watch);
    ::close(process);
    return grown;
}

// The exit status of a program that should end by itself; one that is still running after two minutes is killed
// and counts as -2.
int exitStatusWithin(pid_t pid) {
    const int process = pid > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)) : -1;
    if (process < 0) return exitStatus(pid);
    pollfd ended{process, POLLIN, 0};
    int ready = 0;
    do ready = ::poll(&ended, 1, 120'000);
    while (ready < 0 && errno == EINTR);
    ::close(process);
    if (ready > 0) return exitStatus(pid);
    ::kill(pid, SIGKILL);
    exitStatus(pid);
    return -2;
}

// The id of the program's window as the X server lists it, once it is there; empty when the program ended first.
std::string programWindow(const fs::path& xwininfo, const std::map<std::string, std::string>& tools, pid_t pid) {
    for (int i = 0; i < 2000 && ::kill(pid, 0) == 0; ++i) {
        std::istringstream lines(runProgram({xwininfo.string(), "-root", "-tree"}, tools).out);
        for (std::string line; std::getline(lines, line);)
            if (line.find("\"Tarnveil") != std::string::npos) {
                std::string window;
                std::istringstream(line) >> window;
                return window;
            }
    }
    return {};
}

// The programs a test of the real window needs, or none when one is missing.
struct WindowTools {
    fs::path xvfb, xwininfo, xprop;
    static std::optional<WindowTools> find() {
        const auto xvfb = onPath("Xvfb"), xwininfo = onPath("xwininfo"), xprop = onPath("xprop");
        if (!xvfb || !xwininfo || !xprop) return std::nullopt;
        return WindowTools{*xvfb, *xwininfo, *xprop};
    }
};

// Asks xprop for the window's properties until `done` holds of its answer, the program ends or two minutes have
// passed (a busy machine can take a while to reach the first picture); the last answer. `window` follows the
// program's window when SDL replaces it.
std::string windowPropertiesUntil(const fs::path& xprop, const fs::path& xwininfo,
                               const std::map<std::string, std::string>& tools, std::string& window,
                               const std::vector<std::string>& names, pid_t pid,
                               const std::function<bool(const std::string&)>& done) {
    std::string answer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!done(answer) && std::chrono::steady_clock::now() < deadline && ::kill(pid, 0) == 0) {
        std::vector<std::string> args = {xprop.string(), "-id", window, "-notype"};
        args.insert(args.end(), names.begin(), names.end());
        const ProgramRun run = runProgram(args, tools);
        answer = run.out;
        // SDL can replace the window it made first when its renderer comes up: ask about the one there is now.
        if (run.status != 0) window = programWindow(xwininfo, tools, pid);
    }
    return answer;
}

// Without any display SDL would fall back on a driver that shows nothing, and the game would run unseen: the
// program refuses unless that driver or the smoke-test mode was asked for.
TEST_F(EndToEnd, ProgramWithoutADisplayRefusesToRunUnseen) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        std::optional<int> status;
        bool refused;
    };
    const std::string nothing = (home.path() / "nothing here").string();
    const Case cases[] = {
        {"nothing asked", {}, 1, true},
        {"no smoke-test mode", {{"TARNVEIL_SDL_SMOKE", "thirty"}}, 1, true},
        {"empty driver name", {{"SDL_VIDEODRIVER", ""}}, 1, true},
        {"smoke-test mode", {{"TARNVEIL_SDL_SMOKE", "3"}}, std::nullopt, false},
        {"dummy driver, smoke-test mode", {{"SDL_VIDEODRIVER", "dummy"}, {"TARNVEIL_SDL_SMOKE", "3"}}, 0, false},
        {"dummy driver, no game", {{"SDL_VIDEODRIVER", "dummy"}, {"TARNVEIL_DATA", nothing}}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto env = base;
        for (const auto& [name, value] : c.env) env[name] = value;
        fixtures::TempGameFolder streams(false);
        const fs::path out = streams.path() / "out", err = streams.path() / "err";
        const int status = exitStatusWithin(spawnProgram({kProgram}, env, out, err));
        ASSERT_NE(status, -2) << "still running unseen";
        if (c.status) {
            EXPECT_EQ(status, *c.status) << fileText(err);
        }
        EXPECT_EQ(fileText(err).find("no display is available") != std::string::npos, c.refused) << fileText(err);
        if (c.refused) {
            EXPECT_EQ(fileText(out), "");
        }
    }
}

// Without a display that can show the folder question the program says on standard error what it would have
// asked, and fails.
TEST_F(EndToEnd, ProgramThatCannotAskForTheGameSaysSoAndFails) {
    auto env = base;
    env["SDL_VIDEODRIVER"] = "dummy";
    env["TARNVEIL_DATA"] = (home.path() / "nothing here").string();
    const ProgramRun run = runProgram({kProgram}, env);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("sdl: Tarnveil: Tarnveil needs your own copy of the game."), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("\u201C" + env["TARNVEIL_DATA"] + "\u201D"), std::string::npos) << run.err;
}

// The program as a player runs it on a display: the window manager reads the title with its em dash, the music of
// the default settings is heard, and the session with its key presses is recorded and plays back the same.
// The program in a window of an X server of its own, with the X tools that read its window and a keyboard that
// presses its keys.
class EndToEndOnX : public EndToEnd {
protected:
    void SetUp() override {
        EndToEnd::SetUp();
        if (HasFatalFailure()) return;
        const auto found = WindowTools::find();
        if (!found) GTEST_SKIP() << "Xvfb or x11-utils (xprop, xwininfo) is not installed";
        xwininfo = found->xwininfo;
        xprop = found->xprop;
        x.emplace(found->xvfb);
        ASSERT_FALSE(x->display().empty());
        keyboard.emplace(x->display());
        ASSERT_TRUE(keyboard->ready());
        tools = {{"DISPLAY", x->display()}, {"LC_ALL", "C.UTF-8"}, {"PATH", base["PATH"]}};
    }

    fs::path xwininfo, xprop;
    std::optional<VirtualDisplay> x; // before the keyboard, which goes first
    std::optional<XKeyboard> keyboard;
    std::map<std::string, std::string> tools; // the environment of the X tools
};

TEST_F(EndToEndOnX, ProgramTitlesItsWindowPlaysMusicAndRecordsTheSession) {
    const fs::path capture = home.path() / "audio.raw", err = home.path() / "err";
    auto env = base;
    env["DISPLAY"] = x->display();
    env["SDL_AUDIODRIVER"] = "disk";
    env["SDL_DISKAUDIOFILE"] = capture.string();
    SpawnedProgram child{spawnProgram({kProgram}, env, home.path() / "out", err)};
    ASSERT_GT(child.pid, 0);

    // The window as the X server lists it, then its names once the first picture has set them.
    std::string window = programWindow(xwininfo, tools, child.pid);
    ASSERT_FALSE(window.empty()) << fileText(err);
    const std::string title = "\"Tarnveil \u2014 CAM1\"";
    const std::string expected = "WM_NAME = " + title + "\n_NET_WM_NAME = " + title + "\n";
    const std::string names = windowPropertiesUntil(xprop, xwininfo, tools, window, {"WM_NAME", "_NET_WM_NAME"}, child.pid,
                                                 [&](const std::string& answer) { return answer == expected; });
    EXPECT_EQ(names, expected);

    // Three different keys: one key pressed again at once would count as a held key's repeat.
    for (const unsigned long key : {XKeyboard::up, XKeyboard::down, XKeyboard::left})
        keyboard->tap(std::stoul(window, nullptr, 16), key);
    // Three seconds of 44100 Hz float stereo, the format the program asks the device for.
    ASSERT_TRUE(waitForSize(capture, 3 * 44100 * 2 * sizeof(float), child.pid)) << fileText(err);
    ::kill(child.pid, SIGTERM);
    const int status = exitStatus(child.pid);
    child.pid = -1;
    EXPECT_EQ(status, 0) << fileText(err);

    const std::string sound = fileText(capture);
    float peak = 0;
    for (std::size_t at = 0; at + sizeof(float) <= sound.size(); at += sizeof(float)) {
        float sample = 0;
        std::memcpy(&sample, sound.data() + at, sizeof sample);
        peak = std::max(peak, std::abs(sample));
    }
    EXPECT_GT(peak, 0.01f) << "silent: " << sound.size() << " bytes";
    if (fs::exists("/usr/share/sounds/sf2/TimGM6mb.sf2")) {
        EXPECT_NE(fileText(err).find("audio: General MIDI: SoundFont "), std::string::npos) << fileText(err);
    }

    const fs::path logs = home.path() / "state" / "Tarnveil";
    const auto lines = recordLines(logs / "Session");
    ASSERT_FALSE(lines.empty());
    const auto header = SessionRecorder::decodeHeader(lines[0]);
    ASSERT_TRUE(header) << lines[0];
    EXPECT_EQ(header->start, "new");
    std::vector<std::int64_t> pressed, released;
    int checkpoints = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto line = SessionRecorder::decodeLine(lines[i]);
        ASSERT_TRUE(line) << lines[i];
        if (line->e == "keyDown") pressed.push_back(line->a->at(0));
        if (line->e == "keyUp") released.push_back(line->a->at(0));
        checkpoints += line->digest.has_value();
    }
    // The game's scan codes of forward, back and turning left.
    EXPECT_EQ(pressed, (std::vector<std::int64_t>{72, 80, 75}));
    for (const std::int64_t scan : {72, 80, 75})
        EXPECT_NE(std::find(released.begin(), released.end(), scan), released.end()) << scan;
    EXPECT_EQ(checkpoints, 2);
    const auto resources = std::make_shared<GameResources>(game->folder());
    const auto replayed = SessionReplay::replay(logs / "Session", resources);
    EXPECT_TRUE(replayed.mismatches.empty()) << replayed.mismatches.front();

    // The next run, headless, keeps this recording as the previous one.
    const std::string first = fileText(logs / "Session" / "session.jsonl");
    auto headless = base;
    headless["SDL_VIDEODRIVER"] = "dummy";
    headless["TARNVEIL_SDL_SMOKE"] = "30";
    EXPECT_EQ(runProgram({kProgram}, headless).status, 0);
    EXPECT_EQ(fileText(logs / "Session.previous" / "session.jsonl"), first);
    EXPECT_TRUE(SessionReplay::replay(logs / "Session", resources).mismatches.empty());
}

// SDL2 cannot lock the window's aspect ratio; the program asks the X window manager for it through the size
// hints, beside the minimum size, and again whenever the settings overlay switches the aspect.
TEST_F(EndToEndOnX, ProgramAsksTheWindowManagerToKeepItsAspect) {
    const fs::path err = home.path() / "err";
    auto env = base;
    env["DISPLAY"] = x->display();
    SpawnedProgram child{spawnProgram({kProgram}, env, home.path() / "out", err)};
    ASSERT_GT(child.pid, 0);
    std::string window = programWindow(xwininfo, tools, child.pid);
    ASSERT_FALSE(window.empty()) << fileText(err);

    const auto limits = [](const std::string& minimum, const std::string& aspect) {
        return std::vector<std::string>{"program specified minimum size: " + minimum,
                                        "program specified minimum aspect ratio: " + aspect,
                                        "program specified maximum aspect ratio: " + aspect};
    };
    const auto hintsShow = [&](const std::vector<std::string>& lines) {
        const std::string hints = windowPropertiesUntil(
            xprop, xwininfo, tools, window, {"WM_NORMAL_HINTS"}, child.pid, [&](const std::string& answer) {
                return std::all_of(lines.begin(), lines.end(),
                                   [&](const std::string& line) { return answer.find(line) != std::string::npos; });
            });
        for (const std::string& line : lines) EXPECT_NE(hints.find(line), std::string::npos) << line << "\n" << hints;
    };
    hintsShow(limits("640 by 480", "4/3"));

    // The overlay opens only over a running game, which the title shows.
    const std::string started = windowPropertiesUntil(xprop, xwininfo, tools, window, {"WM_NAME"}, child.pid,
                                                   [](const std::string& answer) {
                                                       return answer.find("CAM1") != std::string::npos;
                                                   });
    ASSERT_NE(started.find("CAM1"), std::string::npos) << started << fileText(err);
    const unsigned long id = std::stoul(window, nullptr, 16);
    // F1 opens the overlay on its first row; the second is the aspect ratio, which Return switches.
    for (const unsigned long key : {XKeyboard::f1, XKeyboard::down, XKeyboard::enter}) keyboard->tap(id, key);
    hintsShow(limits("640 by 400", "8/5"));
    keyboard->tap(id, XKeyboard::enter);
    hintsShow(limits("640 by 480", "4/3"));

    ::kill(child.pid, SIGTERM);
    const int status = exitStatus(child.pid);
    child.pid = -1;
    EXPECT_EQ(status, 0) << fileText(err);
}

// The demo as a user sees it after the run command's 300 frames: a drawn room (flat shapes, so most neighbouring
// pixels agree, in many colours), something that has moved since frame 150 without any input, and a recording of
// the run that plays back the same.
TEST_F(EndToEnd, TheDemoShowsADrawnSceneThatMovesOnItsOwnAndItsRunReplays) {
    const auto xvfb = onPath("Xvfb");
    if (!xvfb) GTEST_SKIP() << "Xvfb is not installed";
    VirtualDisplay x(*xvfb);
    ASSERT_FALSE(x.display().empty());
    auto env = base;
    env["DISPLAY"] = x.display();
    std::map<int, std::string> digests;
    for (const int frames : {150, 300}) {
        env["TARNVEIL_SDL_SMOKE"] = std::to_string(frames);
        env["TARNVEIL_SDL_SHOT"] = (home.path() / ("shot" + std::to_string(frames) + ".bmp")).string();
        const ProgramRun run = runProgram({kProgram}, env);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out.rfind("smoke: level TITLE tick " + std::to_string(frames) + " camera CAM1 frame ", 0), 0u)
            << run.out;
        digests[frames] = frameDigest(run.out);
        ASSERT_FALSE(digests[frames].empty()) << run.out;
    }
    EXPECT_NE(digests[150], digests[300]) << "nothing moved between frames 150 and 300";

    const auto rgba = gamePixels(home.path() / "shot300.bmp");
    ASSERT_EQ(rgba.size(), 320u * 200u * 4u);
    const auto pixel = [&](int gx, int gy) {
        std::uint32_t v = 0;
        std::memcpy(&v, &rgba[(static_cast<std::size_t>(gy) * 320 + gx) * 4], 4);
        return v;
    };
    std::set<std::uint32_t> colours;
    int pairs = 0, equal = 0;
    for (int gy = 0; gy < 200; ++gy)
        for (int gx = 0; gx < 320; ++gx) {
            colours.insert(pixel(gx, gy));
            if (gx + 1 < 320) ++pairs, equal += pixel(gx, gy) == pixel(gx + 1, gy);
            if (gy + 1 < 200) ++pairs, equal += pixel(gx, gy) == pixel(gx, gy + 1);
        }
    EXPECT_GT(equal * 10, pairs * 8) << equal << " of " << pairs << " neighbouring pixels equal";
    EXPECT_GE(colours.size(), 16u);

    const fs::path session = home.path() / "state" / "Tarnveil" / "Session";
    ASSERT_GT(recordLines(session).size(), 1u);
    const auto replayed = SessionReplay::replay(session, std::make_shared<GameResources>(game->folder()));
    EXPECT_TRUE(replayed.mismatches.empty()) << replayed.mismatches.front();
}

} // namespace
} // namespace tarnveil
