#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/Bytes.hpp"
#include "core/data/CaptionFont.hpp"
#include "core/screens/MonitorScreen.hpp"

namespace tarnveil {

class GameFolder;
class Settings;
struct Framebuffer;

// The options dialog: the main menu, its load, save, audio, gamma, credits and exit pages, and the difficulty
// question at the start of a game, all drawn and worked through the monitor screen "OPTS". The World owns it,
// forwards input to it, ticks it and performs the action texts it returns.
class Options final {
public:
    using ApplyAudio = std::function<void(std::int64_t sfx, std::int64_t music)>;
    using ApplyGamma = std::function<void(std::int64_t level)>;
    using SlotUsed = std::function<bool(std::int64_t slot)>;

    struct Control {
        std::string asset;
        std::string semantic;
        bool operator==(const Control&) const = default;
    };
    struct CreditLine {
        Bytes text;
        bool heading = false;
        bool operator==(const CreditLine&) const = default;
    };
    struct Volumes {
        std::int64_t sfx = 0;
        std::int64_t music = 0;
        bool operator==(const Volumes&) const = default;
    };

    // The flags of `open`.
    static constexpr std::int64_t defaultFlag = 1;
    static constexpr std::int64_t mustReload = 2;
    static constexpr std::int64_t load = 4;
    static constexpr std::int64_t save = 8;
    static constexpr std::int64_t credits = 16;
    static constexpr std::int64_t audio = 32;
    static constexpr std::int64_t level = 64;
    static constexpr std::int64_t test = 128;
    static constexpr std::int64_t newGame = 256;
    static constexpr std::int64_t difficulty = 512;
    static constexpr std::int64_t exit = 1024;
    static constexpr std::int64_t noSave = 2048;

    static const std::vector<std::string>& questionKeys();
    static bool isToggle(std::string_view asset);

    // An open dialog on a blank screen without texts, hooks or settings: what the World's own tests put up.
    Options();
    // The dialog on the screen "OPTS", closed. Throws the screen's error, FormatError "SCRIPT/PIMM.SCP not found
    // in <folder>" without the text table, or the file system's error when it cannot be read.
    Options(const GameFolder& game, std::int64_t difficulty, std::shared_ptr<Settings> settings, ApplyAudio applyAudio,
            ApplyGamma applyGamma, SlotUsed slotUsed);
    // The screen's hooks point back here.
    Options(const Options&) = delete;
    Options& operator=(const Options&) = delete;

    std::shared_ptr<MonitorScreen> monitor = std::make_shared<MonitorScreen>();
    std::optional<CaptionFont> creditsFont;
    std::vector<CreditLine> creditsLines;
    std::int64_t creditsPos = 0;
    std::int64_t creditsState = 0; // 0 opened, 1 scrolling, 2 at the end
    bool creditsLockout = false;
    bool creditsMode = false;
    bool resumed = false;
    std::function<void()> onCreditsPage;
    std::map<std::string, std::string> strings;
    SlotUsed slotUsed;
    std::int64_t flags = 0;
    std::optional<std::string> screen; // the page shown
    bool closed = true;
    std::optional<std::string> lastAction;
    std::optional<std::string> hovered;
    std::int64_t difficultyChoice = 0;
    std::shared_ptr<Settings> settings;
    std::string language = "E";
    std::int64_t sfx = 100;
    std::int64_t music = 100;
    std::int64_t gamma = 30;
    Volumes saved{100, 100};
    bool subtitles = true;
    ApplyAudio applyAudio;
    ApplyGamma applyGamma;
    std::vector<Control> controls;
    std::int64_t slot = 1;
    std::string confirmAction = "exit";
    std::optional<std::string> pressedControl;
    std::vector<std::string> queued;
    bool redraw = false;
    bool escaping = false;

    bool readableText() const { return monitor->readableText; }
    void setReadableText(bool on) { monitor->readableText = on; }

    // --- The dialog (Options.cpp)
    // Shows the page the flags ask for; the action text, none at this point.
    std::optional<std::string> open(std::int64_t pageFlags);
    // Moves the dialog's pointer; the control under it.
    std::optional<std::string> pointerMove(std::int64_t x, std::int64_t y);
    // Moves the pointer and activates the control under it at once.
    std::optional<std::string> click(std::int64_t x, std::int64_t y);
    bool mouseDown();
    void mouseUp();
    // One tick; the action texts of pointer releases since the last one.
    std::vector<std::string> update();
    void render(Framebuffer& into, const Framebuffer* underlay = nullptr);
    // The dialog at the pack's scale, over the game picture and its high-resolution twin.
    void render(HiResFrame& into, HiResPack& pack, const Framebuffer* underlay, const HiResFrame* underlayHi);
    // The asset of the last control whose shape holds the point, disabled ones included.
    std::optional<std::string> controlAt(std::int64_t x, std::int64_t y) const;
    static std::int64_t gauge(std::int64_t value);

    // --- Actions (OptionsActions.cpp)
    // Performs a control of the page shown, named by asset, asset + "_BUTTON" or meaning, in any case.
    std::optional<std::string> activate(const std::string& name);
    // A named key of the host; only "ESCAPE" acts.
    std::optional<std::string> key(const std::string& name);
    std::optional<std::string> rightClick();

    // --- Texts and credits (OptionsTexts.cpp)
    static std::map<std::string, std::string> loadStrings(const GameFolder& game, const std::string& language);
    // The text table's entries <key = "text">, each text in the language.
    static std::map<std::string, std::string> parseStrings(std::string_view text, const std::string& language);
    static std::vector<CreditLine> splitCreditLines(const Bytes& bytes);
    // The credits over the picture, at the given scroll offset or the dialog's own.
    void drawCredits(Framebuffer& into, std::optional<std::int64_t> at) const;
    void stepCredits();

private:
    void installHooks();
    void showButton(const std::string& asset, std::int64_t state, const std::optional<std::string>& textKey);
    void showElements(const std::vector<std::string>& names);
    void setControls(std::vector<Control> list);
    void refreshHighlight();
    void unhighlight(const std::string& asset);
    bool pressControl();
    bool releaseControl();
    void trackHover();
    std::vector<std::string> activeControlNames() const;
    void beginPage();
    void showMainPage();
    void showDifficultyPage();
    void openAudioPage();
    void showAudioPage(bool again);
    void showGammaPage(bool again);
    void showConfirmPage(std::size_t question, const std::string& action);
    void showCreditsPage();
    void showSlotPage(const std::string& mode);
    std::optional<std::string> finish(const std::string& action);
    std::string text(const std::optional<std::string>& textKey) const;

    std::optional<std::string> actOnMain(const std::string& key);
    std::optional<std::string> actOnSlots(const std::string& key);
    std::optional<std::string> actOnDifficulty(const std::string& key);
    std::optional<std::string> actOnAudio(const std::string& key);
    std::optional<std::string> actOnGamma(const std::string& key);
    std::optional<std::string> actOnCredits(const std::string& key);
    std::optional<std::string> actOnConfirm(const std::string& key);
    std::optional<std::string> escape();
    std::optional<std::string> closeWith(const std::string& action);
    void markSlot();
};

} // namespace tarnveil
