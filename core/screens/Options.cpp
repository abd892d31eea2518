#include "core/screens/Options.hpp"

#include "core/data/FormatError.hpp"
#include "core/data/GameFolder.hpp"
#include "core/world/Settings.hpp"

namespace tarnveil {

Options::Options(const GameFolder& game, std::int64_t difficulty, std::shared_ptr<Settings> settings,
                 ApplyAudio applyAudio, ApplyGamma applyGamma, SlotUsed slotUsed)
    : closed(true), settings_(std::move(settings)), applyAudio_(std::move(applyAudio)),
      applyGamma_(std::move(applyGamma)), slotUsed_(std::move(slotUsed)) {
    (void)difficulty;
    if (!game.resolve("SCRIPT/PIMM.SCP"))
        throw FormatError("SCRIPT/PIMM.SCP not found in " + game.url().string());
    if (settings_) language = settings_->language;
}

std::optional<std::string> Options::open(std::int64_t pageFlags) {
    flags = pageFlags;
    closed = false;
    creditsMode = (pageFlags & 16) != 0;
    if (creditsMode) {
        screen = "credits";
        if (onCreditsPage) onCreditsPage();
    } else if (pageFlags & 1024) {
        screen = "exit";
    } else if (pageFlags & 8) {
        screen = "save";
    } else if (pageFlags & 4) {
        screen = "load";
    } else {
        screen = "main";
    }
    return std::nullopt;
}

std::optional<std::string> Options::key(const std::string& name) {
    (void)name;
    return std::nullopt;
}

std::optional<std::string> Options::activate(const std::string& control) {
    (void)control;
    return std::nullopt;
}

std::optional<std::string> Options::click(std::int64_t x, std::int64_t y) {
    (void)x;
    (void)y;
    return std::nullopt;
}

std::optional<std::string> Options::rightClick() { return screen == "main" ? "RETURN" : "CANCEL"; }

std::optional<std::string> Options::pointerMove(std::int64_t x, std::int64_t y) {
    (void)x;
    (void)y;
    return std::nullopt;
}

std::vector<std::string> Options::update() {
    std::vector<std::string> actions = std::move(queued_);
    queued_.clear();
    return actions;
}

void Options::drawCredits(Framebuffer& into, std::optional<std::int64_t> at) const {
    (void)into;
    (void)at;
}

} // namespace tarnveil
