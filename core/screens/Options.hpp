#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/screens/MonitorScreen.hpp"

namespace tarnveil {

class GameFolder;
class Settings;
struct Framebuffer;

// The options dialog. (Only what the World uses of it so far; the dialog itself arrives with the options
// screen.)
class Options {
public:
    using ApplyAudio = std::function<void(std::int64_t sfx, std::int64_t music)>;
    using ApplyGamma = std::function<void(std::int64_t level)>;
    using SlotUsed = std::function<bool(std::int64_t slot)>;

    Options() = default;
    // A closed dialog. Throws FormatError "SCRIPT/PIMM.SCP not found in <folder>" without its text table.
    Options(const GameFolder& game, std::int64_t difficulty, std::shared_ptr<Settings> settings, ApplyAudio applyAudio,
            ApplyGamma applyGamma, SlotUsed slotUsed);

    std::shared_ptr<MonitorScreen> monitor = std::make_shared<MonitorScreen>();
    bool closed = false;
    bool resumed = false;
    bool creditsMode = false;
    std::int64_t creditsState = 0;
    std::int64_t flags = 0;
    std::optional<std::string> screen; // the page shown
    std::string language = "E";
    std::function<void()> onCreditsPage;

    // Shows the page the flags ask for; an action text or none.
    std::optional<std::string> open(std::int64_t pageFlags);
    std::optional<std::string> key(const std::string& name);
    // Performs a control of the page shown and gives the action it results in.
    std::optional<std::string> activate(const std::string& control);
    std::optional<std::string> click(std::int64_t x, std::int64_t y);
    std::optional<std::string> rightClick();
    // The control under the pointer, or none.
    std::optional<std::string> pointerMove(std::int64_t x, std::int64_t y);
    // The actions queued since the last update.
    std::vector<std::string> update();
    // The credits over the picture, at the given scroll offset or the dialog's own.
    void drawCredits(Framebuffer& into, std::optional<std::int64_t> at) const;

private:
    std::shared_ptr<Settings> settings_;
    ApplyAudio applyAudio_;
    ApplyGamma applyGamma_;
    SlotUsed slotUsed_;
    std::vector<std::string> queued_;
};

} // namespace tarnveil
