#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/audio/SoundEvent.hpp"
#include "core/audio/VoiceState.hpp"
#include "core/data/ShowState.hpp"
#include "core/items/ItemState.hpp"
#include "core/items/PhysBox.hpp"
#include "core/render/Mat3.hpp"
#include "core/screens/KeyAction.hpp"
#include "core/screens/PresentationState.hpp"
#include "core/screens/SubtitleEvent.hpp"
#include "core/script/ScriptEngine.hpp"
#include "core/world/GameInput.hpp"
#include "core/world/LevelData.hpp"
#include "core/world/LogValue.hpp"
#include "core/world/OrderedMap.hpp"
#include "core/world/PyRandom.hpp"

namespace tarnveil {

// Held by pointer or named by reference only: sources that use them include their headers.
class AmbientBinding;
struct ExportedState;
class Figure;
class FlatObject;
class Fragment;
class GameResources;
class GameSession;
struct HiResFrame;
class Item;
class MonitorScreen;
class Options;
class ScriptProcess;
class SessionRecorder;
class Settings;
class VelocityObject;
class WorldAssets;
struct Framebuffer;

// The running game: the current level with its figures and items, the screens that can cover it, the sound
// side's bookkeeping, the player's input and settings, the random numbers and the logs of what happened. It is
// the script interpreter's engine. Its operations are defined in the folders of their subsystems; World.cpp
// holds creation, the queries and the engine operations.
class World : public RecordingEngine, public GameInput, public std::enable_shared_from_this<World> {
public:
    struct PlayerInput {
        std::int64_t forward = 0;
        std::int64_t turn = 0;
        bool run = false;
        bool attack = false;
        bool operator==(const PlayerInput&) const = default;
    };
    struct FileError {
        bool load = false;
        std::int64_t slot = 0;
        std::string reason;
        bool operator==(const FileError&) const = default;
    };
    struct LevelItem {
        std::shared_ptr<Item> item;
        std::vector<ScriptValue> locals;
    };
    struct CameraChange {
        std::int64_t tick = 0;
        std::optional<std::string> from;
        std::string to;
        std::string reason;
        bool operator==(const CameraChange&) const = default;
    };
    struct LevelLoad {
        std::int64_t tick = 0;
        std::string level;
        std::optional<std::string> arrival;
        std::optional<Vec3> position;
        bool operator==(const LevelLoad&) const = default;
    };
    struct Hit {
        std::int64_t tick = 0;
        std::optional<std::string> attacker;
        std::string target;
        std::string motion;
        std::string label;
        bool operator==(const Hit&) const = default;
    };
    struct TickText { // level events (block) and option actions (action)
        std::int64_t tick = 0;
        std::string text;
        bool operator==(const TickText&) const = default;
    };
    struct MonitorCode {
        std::string name;
        std::optional<std::int64_t> value;
        bool operator==(const MonitorCode&) const = default;
    };
    struct MusicChange {
        std::int64_t tick = 0;
        ScriptValue value;
        bool operator==(const MusicChange&) const = default;
    };
    struct MusicLevel {
        std::int64_t tick = 0;
        std::int64_t music = 0;
        bool operator==(const MusicLevel&) const = default;
    };
    struct SoundHandle {
        std::int64_t handle = 0;
        std::int64_t index = 0;
        bool operator==(const SoundHandle&) const = default;
    };
    struct SoundPosition {
        std::string key;
        std::int64_t volume = 0;
        bool operator==(const SoundPosition&) const = default;
    };
    struct Voice {
        std::optional<std::int64_t> handle;
        std::optional<std::int64_t> priority;
        bool operator==(const Voice&) const = default;
    };
    struct KeyLogEntry {
        std::int64_t tick = 0;
        std::string action;
        LogValue detail;
        bool operator==(const KeyLogEntry&) const = default;
    };
    struct NamedPosition {
        Vec3 pos{};
        bool isFigure = false;
        bool operator==(const NamedPosition&) const = default;
    };
    struct ProcessObject {
        std::shared_ptr<Figure> figure;
        std::shared_ptr<Item> item;
    };

    // A World on the level, with the camera (upper-cased) as its default camera. Throws the level loader's
    // error; then no World results.
    World(std::shared_ptr<GameResources> resources, const std::string& level, std::optional<std::string> camera,
          std::optional<std::filesystem::path> stateDirectory = std::nullopt);
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // --- World and game session: resources, saved-game state, the level ---
    std::shared_ptr<GameResources> resources;
    std::optional<std::filesystem::path> stateDirectory;
    std::optional<std::filesystem::path> savesDir;
    std::shared_ptr<GameSession> pendingLoad;
    std::optional<FileError> fileError;
    std::map<std::int64_t, std::shared_ptr<ScriptProcess>> resumed;
    LevelData data;

    // --- Items, physics and effects; figures ---
    std::optional<std::vector<PhysBox>> boxes;
    std::optional<std::vector<PhysArea>> areaCache;
    OrderedMap<std::shared_ptr<Figure>> figures;
    std::set<std::string> killedFigures;
    OrderedMap<std::shared_ptr<Item>> items;
    std::map<std::string, std::vector<LevelItem>> levelItems;
    std::map<std::string, OrderedMap<std::shared_ptr<Figure>>> levelFigures;
    std::vector<std::shared_ptr<Fragment>> fragments;
    std::map<std::string, std::shared_ptr<Figure>> deadFigures;
    std::vector<std::shared_ptr<FlatObject>> flatObjects;
    ItemState itemState;

    // --- The level and the player ---
    std::string level;
    const std::optional<std::string>& playerName() const { return playerName_; }
    void setPlayerName(std::optional<std::string> name);
    bool godMode() const { return godMode_; }
    void setGodMode(bool on);
    std::int64_t comboTimer = 0;

    // --- Scene rendering: cameras and triggers ---
    std::optional<std::string> camera;
    std::optional<std::string> shownPicture;
    std::optional<std::string> defaultCamera;
    bool autoCamera = true;
    bool scriptAuto = true;
    std::set<std::string> disabled;
    std::string follow = "PLAYER";
    std::optional<std::string> candidate;
    bool selected = false;
    std::optional<std::string> forcedCamera;
    std::map<std::int64_t, std::vector<std::int64_t>> areaTriggerCache;
    std::optional<std::string> loadedCam;
    std::optional<std::string> loadedRoom;
    std::optional<std::string> switchingTo;

    // --- Logs of what happened ---
    std::vector<CameraChange> cameraChanges;
    std::vector<LevelLoad> levelLoads;
    std::vector<Hit> hits;
    std::vector<TickText> events;

    // --- Test hooks ---
    std::function<bool(const std::string&, const std::string&, std::int64_t)> labelProbe;
    std::function<std::optional<std::int64_t>(const std::string&)> soundNameProbe;
    std::function<void(Figure&, std::int64_t)> motionCueProbe;
    std::optional<std::vector<Vec3>> setPosTrace;
    std::function<void(const std::string&, const std::string&)> blockProbe;

    // --- Figures: property overrides ---
    std::map<std::string, std::int64_t> propOverrides;

    // --- Warnings and the game's log entries ---
    std::vector<std::string> warnings;
    std::vector<std::string> unmodelled;
    OrderedMap<std::vector<std::string>> logEntries;
    std::map<std::string, std::vector<std::int64_t>> logEntryTimes;

    // --- Presentation and in-game screens ---
    std::vector<MonitorCode> monitorCodes;
    const std::shared_ptr<Options>& options() const { return options_; }
    void setOptions(std::shared_ptr<Options> dialog);
    const std::shared_ptr<MonitorScreen>& monitor() const { return monitor_; }
    void setMonitor(std::shared_ptr<MonitorScreen> screen);
    bool readableText() const { return readableText_; }
    void setReadableText(bool on);
    std::vector<TickText> optionActions;
    bool exitRequested = false;
    bool newGameRequested = false;
    bool forcingReload = false;
    std::int64_t speedFactor = 0;
    PresentationState presentation;

    // --- Cut-scene show ---
    ShowState show;

    // --- Saved games and recording ---
    bool saveBusy = false;
    std::optional<std::string> autosavedLevel;
    bool recordLog = true;
    PyRandom rng{0};
    std::shared_ptr<SessionRecorder> recorder;
    std::int64_t frames = 0;

    // --- Music and sound ---
    std::vector<SoundEvent> soundLog;
    std::vector<SoundTickHandle> soundStops;
    std::vector<SoundTickHandle> soundReleases;
    std::vector<SoundDrop> soundDrops;
    std::vector<SoundVolumeChange> soundVolumes;
    std::vector<SubtitleEvent> subtitleLog;
    mutable SubtitleScan subtitleScan; // drawing's place in subtitleLog, not game state
    std::vector<MusicChange> musicLog;
    std::optional<ScriptValue> currentMusic;
    std::int64_t dialogSong = -1;
    std::shared_ptr<Settings> settings; // the defaults until configured
    std::int64_t gamma = 30;
    std::vector<SfxLevel> sfxLog{SfxLevel{0, 100}};
    std::int64_t musicInitial = 100;
    std::vector<MusicLevel> musicVolLog;
    std::vector<SoundHandle> soundHandles;
    SoundHandleSet soundLoops;
    std::map<std::int64_t, SoundPosition> soundPos;
    std::vector<SoundRateChange> soundRates;
    std::map<std::int64_t, VoiceState> voiceState;
    std::map<std::string, std::int64_t> soundOverrides;
    std::int64_t roomAmbient = 0;
    std::int64_t cameraAmbient = 0;
    bool ambientPending = false;
    std::map<std::string, std::shared_ptr<AmbientBinding>> ambientBindings;
    std::optional<std::pair<std::int64_t, std::int64_t>> curSubtitle; // (handle, index)
    std::optional<std::int64_t> subtitleVoice;
    std::set<std::int64_t> captionHandles;
    std::vector<Voice> voices = std::vector<Voice>(8);
    mutable SoundHandleIndex soundHandlesIndex, soundStopsIndex; // look-ups into the two logs, not game state

    // --- Player input ---
    PlayerInput playerInput;
    std::vector<std::int64_t> keysHeld;
    std::vector<std::int64_t> keysCaptured;
    std::int64_t keyMods = 0;
    std::vector<KeyAction> keyPending;
    bool inputWasActive = false;
    std::vector<KeyLogEntry> keyLog;

    // --- Engine operations (World.cpp) ---
    void attach(const std::shared_ptr<ScriptVM>& attached) override;
    bool paused() override;
    void setPaused(bool value) override { (void)value; }
    std::string objectKey(const std::string& name) override;
    std::shared_ptr<void> processReferent(const std::shared_ptr<ScriptProcess>& process) override;
    std::optional<std::string> enemyOf(const std::optional<std::string>& figure) override;
    bool sceneAlive() override;
    void endOfWalk() override;
    bool isWorld() override { return true; }
    // Records the call while recordLog is on, notes a name outside the modelled ones, and routes it
    // (StatementDispatch.cpp); statements give 0, functions their value or 0.
    ScriptValue call(CallKind kind, const std::string& name, const std::vector<ScriptValue>& args,
                     const std::shared_ptr<ScriptProcess>& process) override;

    // --- Queries (World.cpp) ---
    std::shared_ptr<Figure> player() const;
    std::vector<std::shared_ptr<Figure>> allFigures() const { return figures.values(); }
    std::optional<std::string> currentCamera() const;
    bool isOptionsOpen() const override;
    bool isMonitorRunning() const override { return monitor_ != nullptr; }
    std::optional<std::string> monitorName() const;
    bool flicOpen() const override { return show.flic != nullptr; }
    bool isFrozen() const { return show.frozen; }
    bool levelAutosaveDue();
    std::optional<std::pair<std::int64_t, std::int64_t>> takeMouseWarp();
    std::optional<FileError> takeFileError();
    // The interpreter's tick, 0 without one.
    std::int64_t vmTick() const;

    // --- The tick (WorldTick.cpp), the state digest (StateDigest.cpp), the snapshot for bug reports (PlayLog.cpp) ---
    // One tick of 1/30 s, run after the interpreter's tick.
    void step();
    // 64 lower-case hexadecimal digits: the SHA-256 of a canonical text of the game state.
    std::string stateDigest() const;
    // Where the player is and what runs, as lines for a bug report.
    std::vector<std::string> whereAmI() const;

    // --- Changes (World.cpp) ---
    void configureSettings(std::shared_ptr<Settings> newSettings);
    void setLanguage(const std::string& code);
    void chooseDefaultDifficulty();
    void updateGodKey();

    // --- Level loading (LevelLoading.cpp) ---
    // Throws FormatError "<LEVEL>.IFF not found", the read error or the level reader's error, all before the
    // World changes.
    void loadLevelFile(const std::string& name, const std::vector<std::string>& travellers,
                       const std::set<std::string>& keptItems);
    std::optional<std::filesystem::path> levelFileURL(const std::string& name) const;

    // --- Level change (LevelChange.cpp) ---
    // Logs and spawns, owned by "level", the handler block of that exact name when the scripts define it.
    void spawnEvent(const std::string& name);

    // --- Native helpers (NativeHelpers.cpp) ---
    void warnOnce(const std::string& text);
    bool soundIndexPlaying(std::optional<std::int64_t> index) const;
    std::optional<std::int64_t> latestSoundHandle(std::optional<std::int64_t> index) const;
    std::shared_ptr<WorldAssets> figureTypeAssets(const std::string& type) const;
    std::shared_ptr<Figure> figureForValue(const std::optional<ScriptValue>& value);

    // --- Type properties (TypeProperties.cpp) ---
    // The values of the type's table of that name, as texts; none without the type's block or the table.
    std::optional<std::vector<std::string>> typeProperty(const std::string& type, const std::string& name) const;
    // Texts such as "12", "-4", "30K" as integers keyed by their letters; unnamed ones at 0-2 are I, J, K.
    static std::map<std::string, std::int64_t> parseInts(const std::vector<std::string>& texts);

    // --- Referents (LogEntries.cpp) ---
    // Ends the processes serving the object: the caller only marked to end, the others out of the table now.
    void endProcessesOfReferent(const std::shared_ptr<void>& object, const std::shared_ptr<ScriptProcess>& caller);

    // --- Object resolution (ObjectResolution.cpp) ---
    ProcessObject resolveProcessObject(const std::shared_ptr<ScriptProcess>& process, const ScriptValue& value);
    std::optional<VelocityObject> resolveVelocityObject(const ScriptValue& value, const std::shared_ptr<Figure>& figure,
                                                        const std::shared_ptr<ScriptProcess>& process);
    std::optional<std::array<std::int64_t, 3>> parseDestination(const std::shared_ptr<ScriptProcess>& process,
                                                                const ScriptValue& value);
    std::int64_t findFigure(const std::shared_ptr<ScriptProcess>& process, bool first);

    // --- Figures (core/figures) ---
    std::int64_t energy(const Figure& figure) const;
    std::shared_ptr<Figure> makeFigure(const std::optional<std::string>& name);
    std::optional<NamedPosition> namedPosition(const std::string& name);
    std::optional<NamedPosition> targetPosition(const std::string& name);
    void stashLevelFigures(const std::vector<std::string>& travellers);
    void seedObjectRecords();

    // --- Items (core/items) ---
    // The level's physics boxes; the cached `boxes` while a tick holds them.
    std::vector<PhysBox> physBoxes();
    std::shared_ptr<Item> addItem(std::shared_ptr<Item> item);
    void stashLevelItems(const std::vector<std::string>& keepFigures, const std::set<std::string>& keepKeys);
    void populateLevelItems();
    std::shared_ptr<Item> firstItem(const std::string& type) const;
    std::optional<Vec3> objectPosition(const Item& item) const;
    void loadItemPhysics(Item& item);

    // --- Scene rendering (core/render) ---
    std::vector<std::int64_t> triggersInBox(std::int64_t box);
    // What the camera (any letter case) sees, in a new picture; none when its room has no picture.
    std::optional<Framebuffer> renderViewport(const std::string& name);

    // --- Saved games (core/save) ---
    // Everything the game's saved-game format can hold, as plain values; changes nothing.
    ExportedState exportState() const;
    void applyFigureRecord(Figure& figure, const ObjRec& record);
    // The saved file, or none: a failure is left in `fileError`.
    std::optional<std::filesystem::path> saveNative(std::int64_t slot);
    // The bytes saveNative would write for the slot, without writing them and without a saves folder; none, with
    // the failure in `fileError`, when the game cannot be saved.
    std::optional<std::vector<std::uint8_t>> nativeSaveBytes(std::int64_t slot);
    // The restored session, which also becomes `pendingLoad`; none, with a warning, for an empty slot.
    std::shared_ptr<GameSession> loadNative(std::int64_t slot);

    // --- Music and sound (core/audio) ---
    // Shows a subtitle, with its speech sound when one is named: (sound, a number, colour, text); gives the
    // handle. It lasts `ticks` when given, else as long as its speech.
    std::int64_t subtitle(const std::vector<ScriptValue>& args, bool minor, std::optional<std::int64_t> ticks);

    // --- Presentation (core/screens) ---
    // The last step on a finished frame before the host shows it: the screen shake and the palette the
    // player sees. A high-resolution twin of the frame, when given, is shaken alike.
    void applyPresentation(Framebuffer& frame, HiResFrame* hiRes = nullptr);

    // --- World input (WorldInput.cpp): the host's keyboard as DOS scan codes and modifier bits ---
    // Every input entry point, also those of the options glue, first records itself for the session recording.
    void keyDown(std::int64_t scan, std::int64_t mods) override;
    void keyUp(std::int64_t scan, std::optional<std::int64_t> mods = std::nullopt) override;
    // A whole keystroke; scan 0 does nothing.
    void keyEvent(std::int64_t scan, std::int64_t mods) override;
    void setKeyMods(std::int64_t mods) override;
    void releaseKeys() override;
    void refillHealth();
    void setPlayerInput(std::int64_t forward, std::int64_t turn, bool run, bool attack);
    // Whether a save may be made now.
    bool canSave();

    // --- Monitor and options glue (OptionsGlue.cpp) ---
    void monitorPointerMove(std::int64_t x, std::int64_t y) override;
    void monitorMouseDown() override;
    void monitorMouseUp() override;
    void monitorKey(const std::string& control) override;
    void monitorRightClick() override;
    std::optional<std::string> optionPointerMove(std::int64_t x, std::int64_t y) override;
    std::optional<std::string> optionClick(std::int64_t x, std::int64_t y);
    void optionMouseDown() override;
    void optionMouseUp() override;
    std::optional<std::string> optionRightClick() override;
    std::optional<std::string> optionKey(const std::string& key) override;
    std::optional<std::string> optionActivate(const std::string& control);
    // Opens the options dialog on the pages of the flags (1 main, 2 reload required, 4 load, 8 save,
    // 16 credits, 1024 exit question); saving refused adds 2048.
    void openOptions(std::int64_t flags);
    bool reloadForced();
    // Applies an action text of the dialog and gives it back.
    std::optional<std::string> performOptionAction(const std::optional<std::string>& action);

    // --- Drawing (WorldDrawing.cpp): 320 x 200 palette pictures for the host ---
    // The scene of a camera; black for an absent or unknown one.
    void render(const std::optional<std::string>& cameraName, Framebuffer& into);
    // The cut-scene frame, else the current camera's scene.
    void render(Framebuffer& into);
    // What the player sees: the options dialog, a monitor screen, or the game picture under the subtitle band.
    void renderPresentation(Framebuffer& into);

private:
    // A name upper-cased, "PLAYER" standing for the player's figure key when there is one: the key of a figure
    // and of its script object record.
    std::string figureKey(const std::string& name) const;

    std::optional<std::string> playerName_;
    bool godMode_ = false;
    std::shared_ptr<Options> options_;
    std::shared_ptr<MonitorScreen> monitor_;
    bool readableText_ = false;
};

// The three coordinates of a position rounded to whole numbers, halves to even.
std::array<std::int64_t, 3> roundedPosition(const Vec3& position);

} // namespace tarnveil
