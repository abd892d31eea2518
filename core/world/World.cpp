/*
 * Creates a world on its first level and answers questions about its state for the interpreter,
 * the screens and autosaving. The interpreter is reached through a weak pointer that is locked at
 * each use, so these operations cope with its absence. The player name and the readable-text flag
 * are kept here and pushed by their setters to the objects that hold copies, so they must be
 * changed through those setters.
 */
#include "core/world/World.hpp"

#include <algorithm>

#include "core/data/GameText.hpp"
#include "core/figures/Figure.hpp"
#include "core/screens/MonitorScreen.hpp"
#include "core/screens/Options.hpp"
#include "core/script/ScriptProcess.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/NativeHelpers.hpp"
#include "core/world/Settings.hpp"

namespace tarnveil {

World::World(std::shared_ptr<GameResources> res, const std::string& levelName, std::optional<std::string> cam,
             std::optional<std::filesystem::path> stateDir)
    : resources(std::move(res)), stateDirectory(std::move(stateDir)), settings(std::make_shared<Settings>()) {
    if (cam) defaultCamera = GameText::upper(*cam);
    // Runs after the resources, state directory and settings are set. No shared pointer owns the
    // World during construction, so shared_from_this would throw inside this load.
    loadLevelFile(levelName, {}, {});
}

void World::setPlayerName(std::optional<std::string> name) {
    playerName_ = std::move(name);
    updateGodKey();
}

void World::updateGodKey() {
    auto attached = vm.lock();
    if (!attached) return;
    // Cleared first, so switching god mode off or losing the player name leaves no old key behind.
    attached->godKey.reset();
    if (godMode_ && playerName_) attached->godKey = objectKey(*playerName_);
}

void World::setOptions(std::shared_ptr<Options> dialog) {
    options_ = std::move(dialog);
    // A new dialog may arrive long after the flag was set, so its monitor is given the current
    // value here.
    if (options_ && options_->monitor) options_->monitor->readableText = readableText_;
}

void World::setMonitor(std::shared_ptr<MonitorScreen> screen) {
    monitor_ = std::move(screen);
    if (monitor_) monitor_->readableText = readableText_;
}

void World::setReadableText(bool on) {
    readableText_ = on;
    if (monitor_) monitor_->readableText = on;
    if (options_ && options_->monitor) options_->monitor->readableText = on;
}

void World::attach(const std::shared_ptr<ScriptVM>& attached) {
    vm = attached;
    seedObjectRecords();
}

// A dialog that is resumed but not yet closed no longer pauses, though isOptionsOpen still reports
// it as open.
bool World::paused() { return options_ && !options_->closed && !options_->resumed; }

std::string World::figureKey(const std::string& name) const {
    std::string key = GameText::upper(name);
    // The stored name is returned without upper-casing, so setPlayerName needs it exactly as the
    // figures are keyed. Without a player, "PLAYER" itself is the key.
    if (key == "PLAYER" && playerName_) return *playerName_;
    return key;
}

std::string World::objectKey(const std::string& name) { return figureKey(name); }

std::shared_ptr<void> World::processReferent(const std::shared_ptr<ScriptProcess>& process) {
    if (!process) return nullptr;
    // The figure takes precedence: if its name is no longer found, the result is null and the item
    // is not tried.
    if (process->curFig && !process->curFig->empty()) {
        const auto* figure = figures.find(*process->curFig);
        return figure ? std::shared_ptr<void>(*figure) : nullptr;
    }
    if (process->curItem && !process->curItem->empty()) {
        const auto* item = items.find(*process->curItem);
        return item ? std::shared_ptr<void>(*item) : nullptr;
    }
    return nullptr;
}

std::optional<std::string> World::enemyOf(const std::optional<std::string>& name) {
    if (!name || name->empty()) return std::nullopt;
    const auto* figure = figures.find(figureKey(*name));
    if (!figure || !(*figure)->enemy || (*figure)->enemy->empty()) return std::nullopt;
    return (*figure)->enemy;
}

bool World::sceneAlive() { return show.flic && show.flic->running; }

void World::endOfWalk() {
    auto attached = vm.lock();
    if (!attached) return;
    for (const auto& figure : figures.values()) {
        // An idle motion waits for a later tick: one marked at tick 10 is still held at tick 10
        // and starts at 11.
        if (!figure->pendingIdle || figure->pendingIdle->tick >= attached->tick) continue;
        // Copied because the reset destroys the original string before setMotion uses it.
        const std::string name = figure->pendingIdle->name;
        figure->pendingIdle.reset();
        figure->setMotion(name, true, false, true, false);
    }
}

std::shared_ptr<Figure> World::player() const {
    if (!playerName_) return nullptr;
    const auto* figure = figures.find(*playerName_);
    return figure ? *figure : nullptr;
}

// A camera set explicitly comes before the default one, and that before the first in the level's
// order.
std::optional<std::string> World::currentCamera() const {
    if (camera) return camera;
    if (defaultCamera) return defaultCamera;
    if (!data.cameraOrder.empty()) return data.cameraOrder.front();
    return std::nullopt;
}

bool World::isOptionsOpen() const { return options_ && !options_->closed; }

std::optional<std::string> World::monitorName() const {
    if (!monitor_) return std::nullopt;
    return monitor_->name;
}

std::int64_t World::vmTick() const {
    auto attached = vm.lock();
    return attached ? attached->tick : 0;
}

bool World::levelAutosaveDue() {
    // Only one level name is remembered, so returning to a level after another was autosaved makes
    // it due again. This query does not record the name itself.
    if (autosavedLevel && *autosavedLevel == level) return false;
    const auto hero = player();
    if (!hero) return false;
    if (show.flic) return false;
    if (options_ && !options_->closed && !options_->resumed) return false;
    if (saveBusy) return false;
    if (!canSave()) return false;
    if (reloadForced()) return false;
    if (auto attached = vm.lock(); attached && globalIsSet(*attached, "_isexitmonrunning")) return false;
    return !hero->falling && hero->vz == 0 && hero->hold == 0;
}

std::optional<std::pair<std::int64_t, std::int64_t>> World::takeMouseWarp() {
    // An open dialog hides the other monitor: if the dialog has no monitor, the result is none and
    // a warp waiting on monitor_ stays there.
    const auto& screen = isOptionsOpen() ? options_->monitor : monitor_;
    if (!screen) return std::nullopt;
    const auto warp = screen->mouseWarp;
    // Cleared on reading, so each warp is handed out once.
    screen->mouseWarp.reset();
    if (!warp) return std::nullopt;
    return std::pair{warp->x, warp->y};
}

std::optional<World::FileError> World::takeFileError() {
    auto error = std::move(fileError);
    // Moving from an optional leaves it engaged with a moved-from value; without the reset the
    // next call would report an emptied error.
    fileError.reset();
    return error;
}

// Needs a non-null pointer. The volume logs start afresh, with the sound level as an entry at tick
// 0 and the music level in musicInitial, so earlier changes are forgotten.
void World::configureSettings(std::shared_ptr<Settings> newSettings) {
    settings = std::move(newSettings);
    gamma = settings->gamma;
    sfxLog = {SfxLevel{0, settings->sound}};
    musicInitial = settings->music;
    musicVolLog.clear();
}

void World::setLanguage(const std::string& code) {
    // Unknown codes are ignored, and choosing the current language again does not trigger
    // onChange.
    if (std::find(Settings::languages.begin(), Settings::languages.end(), code) == Settings::languages.end()) return;
    if (code == settings->language) return;
    settings->language = code;
    if (monitor_) monitor_->setLanguage(code);
    if (settings->onChange) settings->onChange();
}

void World::chooseDefaultDifficulty() {
    // Acts only while the dialog is open on its difficulty page, so a late call cannot activate
    // the control elsewhere.
    if (!options_ || options_->closed || options_->screen != "difficulty") return;
    performOptionAction(options_->activate("MEDX"));
}

} // namespace tarnveil
