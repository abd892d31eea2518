#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "core/data/CaptionFont.hpp"
#include "core/data/Framebuffer.hpp"
#include "core/data/GameData.hpp"
#include "core/data/GameFolder.hpp"
#include "host/HostPaths.hpp"
#include "host/HostPlatform.hpp"
#include "host/PictureLayout.hpp"
#include "sdl/FolderDialog.hpp"
#include "sdl/SDLGamepad.hpp"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;
struct SDL_KeyboardEvent;

namespace tarnveil {

class GameHost;
struct KeyEvent;
class SettingsScreen;
class GameResources;
class GameSession;
class HostLog;
class InputRouter;
class PlayLog;
class SDLAudio;
class Settings;
class SettingsStore;
class World;
enum class PointerPhase;

// The desktop application: the window, renderer and 320 × 200 streaming texture, the game host with its input
// router, audio and play log, the settings store and the game folder. It is the host's platform.
class SDLShell : public HostPlatform, public std::enable_shared_from_this<SDLShell> {
public:
    using Environment = HostPaths::Environment;

    struct MousePoint {
        float x = 0;
        float y = 0;
        bool operator==(const MousePoint&) const = default;
    };
    // One modal message box: the answer is the index of the pressed button, or -1.
    struct MessageBox {
        std::string message;
        std::string detail;
        std::vector<std::string> buttons;
        bool warning = false;
    };
    // Shows a box: the pressed button's index, -1 when it was closed without one, none when it could not be shown.
    using MessageBoxes = std::function<std::optional<int>(const MessageBox&)>;

    static constexpr const char* question =
        "Tarnveil needs your own copy of the game. Choose the folder that contains TARNVEIL.EXE and a ROOMS folder. "
        "In a GOG installation it\u2019s the Tarnveil folder inside the app folder.";
    static constexpr const char* chooseFolderButton = "Choose Folder\u2026";
    static constexpr const char* quitButton = "Quit";
    static constexpr const char* okButton = "OK";
    static constexpr const char* newGameFailed = "A new game couldn\u2019t be started.";
    // Under the question when TARNVEIL_DATA names a folder that holds no game.
    static std::string rejectedDataFolder(const std::string& path) {
        return "TARNVEIL_DATA is set to \u201C" + path + "\u201D, which isn\u2019t a Tarnveil game folder.";
    }
    static constexpr double padPeriod = 1.0 / 60.0;
    static constexpr double padPeriodDue = 1.0 / 60.0 - 1e-9;
    static constexpr int padSamplesPerIteration = 4;
    static constexpr double longestStep = 0.25;
    static constexpr double smokeStep = 1.0 / 30.0;
    static constexpr double smokeAdvance = 1.0 / 30.0 + 1e-9;

    // Builds the shell and its parts; the host's platform is the shell. Nothing is shown before start().
    static std::shared_ptr<SDLShell> create(HostPaths paths, std::shared_ptr<SettingsStore> store,
                                            Environment environment, std::string buildStamp,
                                            std::vector<std::filesystem::path> soundFontFolders,
                                            std::vector<std::filesystem::path> soundFontFiles);
    ~SDLShell() override;
    SDLShell(const SDLShell&) = delete;
    SDLShell& operator=(const SDLShell&) = delete;

    // Opens the window and the renderer, restores stored settings and looks for the game. Once, before run().
    void start();
    // The smoke-test run when asked for, else the main loop; then shutdown(). The exit status.
    int run();
    // One loop iteration after its events: the gamepad step, the game's advance and a due redraw.
    void frame(double dt);
    void handle(const SDL_Event& event);
    void shutdown();

    // --- Window, events and redraw ---
    void handleKey(const SDL_KeyboardEvent& key, bool down);
    void handleMouse(PointerPhase phase, float x, float y);
    void syncModifiers(World& world);
    void applyMouseWarp(World& world);
    void updateSuspension();
    void setFullScreen(bool on);
    void applyWindowLimits();
    PictureLayout layout() const;
    void drawPicture();
    void updateTitle(World& world);
    int showMessageBox(const std::string& message, const std::string& detail, const std::vector<std::string>& buttons,
                       bool warning);
    // The same box; none when it could not be shown, its words then written to the logs instead.
    std::optional<int> askMessageBox(const std::string& message, const std::string& detail,
                                     const std::vector<std::string>& buttons, bool warning);

    // --- HostPlatform ---
    void terminate() override { quit = true; }
    void startNewGame() override;
    void startPendingLoad() override;
    void reportFileError(World& world) override;
    void afterTicks(World& world) override;
    void redrawGame() override;
    double now() override;

    // --- Game folder, data check and game start ---
    void chooseGameFolder(const std::optional<std::string>& message, const std::string& detail = "");
    void folderChosen(const std::optional<std::string>& path);
    bool loadGame(const GameFolder& folder);
    std::optional<std::filesystem::path> savesFolder();
    void startSession(const std::shared_ptr<GameSession>& session);
    void showUnknownDataNotice(const std::vector<std::string>& unknown, const GameFolder& folder);
    void restore(const std::string& path);

    // --- Smoke-test mode ---
    std::optional<std::int64_t> smokeFrames() const;
    int runSmoke(std::int64_t frames);
    void saveScreenshot(const std::string& path);

    // --- Gamepad step and the settings overlay ---
    // The number of samples taken.
    int pollGamepad(double dt);
    void applyPadSample(const SDLGamepad::Sample& sample);
    // The pad with this joystick instance id went away.
    void gamepadRemoved(std::int32_t instanceId);
    // The settings overlay, made on first use.
    SettingsScreen& settingsScreen();
    bool overlayOpen() const;
    // Only with a game and the overlay's font: the game's held input is let go and the game waits.
    void openSettings();
    void closeSettings();
    // Every key event and pad event while the overlay is open.
    void settingsKey(const KeyEvent& event);
    void settingsPad(const PadTracker::Event& event);
    // Draws the open overlay over the converted picture.
    void renderOverlay(std::vector<std::uint8_t>& rgba);
    // Whether the picture is shown at 4:3 rather than with square pixels.
    bool correctAspect() const;

    std::shared_ptr<GameSession> session() const;
    const std::vector<std::uint8_t>& rgba() const { return rgba_; }

    HostPaths paths;
    std::shared_ptr<SettingsStore> store;
    Environment environment;
    std::shared_ptr<HostLog> log;
    std::string buildStamp = "dev";
    std::shared_ptr<InputRouter> input;
    std::shared_ptr<PlayLog> playLog;
    std::shared_ptr<GameHost> host;
    std::shared_ptr<SDLAudio> audio;
    std::shared_ptr<Settings> settings;
    std::optional<GameFolder> game;
    std::optional<GameDataReport> dataReport;
    std::shared_ptr<GameResources> resources;
    Framebuffer framebuffer;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    bool vsync = false;
    bool quit = false;
    bool focused = true;
    bool hidden = false;
    bool suspended = false;
    bool needsRedraw = false;
    std::string titleShown;
    bool fullScreen = false;
    bool keyHidden = false;
    bool pointerHidden = false;
    bool cursorHidden = false;
    std::optional<CaptionFont> font;
    static inline const std::set<std::uint16_t> shellKeys{58, 68};
    std::shared_ptr<SettingsScreen> screen;
    SDLGamepad pad;
    std::optional<MousePoint> lastMouse;
    bool mouseSeen = false;
    std::optional<double> virtualNow;

    // The table the data check uses: the known release, or a small one in tests.
    std::span<const ReleaseRow> releaseTable;
    // Answers message boxes instead of SDL when set (tests).
    MessageBoxes messageBoxes;
    // What run() returns: 1 when the program ends on a question nobody could be asked, or without a window.
    int exitStatus = 0;
    // The user event that carries the folder dialog's answer.
    std::uint32_t folderEvent = 0;

private:
    SDLShell(HostPaths paths, std::shared_ptr<SettingsStore> store, Environment environment, std::string buildStamp);

    void showCursor(bool hiddenWanted);
    // After the overlay took an event: redrawn while open, else finished closing.
    void settingsChanged();
    std::optional<std::string> environmentValue(const std::string& name) const;
    World* currentWorld() const;
    // Ends the running session's recording with a checkpoint of the state it reached.
    void endRecording();
    // Quits after the folder question; with no answer at all, as a failure.
    void quitAfterQuestion(const std::optional<int>& answer);

    std::vector<std::uint8_t> rgba_;
    std::unique_ptr<FolderDialog> dialog_;
};

} // namespace tarnveil
