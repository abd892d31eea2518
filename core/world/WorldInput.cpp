/*
 * Turns key scans into world actions and holds the state that input leaves behind. keyEvent is a
 * whole keystroke: it goes to the script hook while the keyboard is captured, and otherwise
 * becomes a keyDown followed by a keyUp, with Escape handled apart. keyDown offers the key to the
 * screen in front, answers load and exit at once, and then either queues an action in keyPending
 * or carries it out. keysHeld links presses to releases, so a scan that is never released is not
 * acted on again. The rest are player settings, the save check and helpers for single keys.
 */
#include "core/world/WorldInput.hpp"

#include <algorithm>
#include <limits>

#include "core/data/CutScenePlayer.hpp"
#include "core/figures/Figure.hpp"
#include "core/items/Item.hpp"
#include "core/screens/KeyAction.hpp"
#include "core/screens/MonitorScreen.hpp"
#include "core/screens/Options.hpp"
#include "core/script/ScriptMath.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/IntegerGeometry.hpp"
#include "core/world/LevelChange.hpp"
#include "core/world/OptionsGlue.hpp"
#include "core/world/RecordedCall.hpp"
#include "core/world/Settings.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

const std::string versionText = "Tarnveil  ver f1.01~Independent engine for your own copy of the game";

namespace {

// Each mask holds two bits, and the tests against zero accept either of them.
constexpr std::int64_t shiftBits = 0x0C;
constexpr std::int64_t altBits = 0xC0;

bool contains(const std::vector<std::int64_t>& list, std::int64_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

void removeAll(std::vector<std::int64_t>& list, std::int64_t value) {
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

// The key map's action; scans outside its range map to nothing.
std::optional<KeyAction> mappedAction(const World& world, std::int64_t scan, std::int64_t mods) {
    if (scan < 0 || scan > 255) return std::nullopt;
    const auto hero = world.player();
    return Keys::action(static_cast<int>(scan), static_cast<int>(mods & 0xFF), hero ? hero->combat : false,
                        hero ? hero->motion : std::nullopt);
}

// With a player figure: an item in its left hand is stowed; otherwise the PIMM block of the screen runs.
void pimmKey(World& world, const std::string& screen) {
    if (const auto hero = world.player()) {
        bool stowed = false;
        for (const auto& item : world.items.values()) {
            // The key stows only what the left hand holds.
            if (item->slot == "LTHAND" && Item::stowFromLeftHand(*hero, *item)) {
                stowed = true;
                break;
            }
        }
        // Without a player figure nothing is stowed or run, but the key is still logged below.
        if (!stowed) spawnLevelBlock(world, *hero, screen.empty() ? "PIMM" : "PIMM_" + screen, nullptr);
    }
    world.keyLog.push_back({world.vmTick(), "pimm", LogValue::text(screen)});
}

} // namespace

void World::keyDown(std::int64_t scan, std::int64_t mods) {
    RecordedCall recorded(*this, "keyDown", std::vector<std::int64_t>{scan, mods});
    keyMods = mods;
    // Repeats of a held key stop here, so one press acts once until keyUp or releaseKeys clears
    // the scan.
    if (contains(keysHeld, scan)) return;
    routeKeyToScreen(*this, scan, mods, true);
    const auto action = mappedAction(*this, scan, mods);
    if (action && (action->kind() == KeyAction::Kind::load || action->kind() == KeyAction::Kind::exit)) {
        // This branch returns before the general push below, so it has to mark the scan as held
        // itself.
        keysHeld.push_back(scan);
        systemKey(*this, *action, mods);
        return;
    }
    // The scan is not marked as held while a screen is open, so repeats of the key go on reaching
    // routeKeyToScreen.
    if (monitor() || isOptionsOpen()) return;
    keysHeld.push_back(scan);
    if (!action) return;
    // A hero who is falling, moving vertically or has a nonzero hold starts no action. The save
    // key alone gets an answer, through the CANNOT_SAVE handler.
    if (const auto hero = player(); hero && (hero->falling || hero->vz != 0 || hero->hold != 0)) {
        if (action->kind() == KeyAction::Kind::save && !saveBusy) runLevelHandler(*this, "CANNOT_SAVE");
        return;
    }
    switch (action->kind()) {
    // Nothing is queued for a motion key: its entry in keysHeld, made above, is the only trace it
    // leaves here.
    case KeyAction::Kind::motion: break;
    case KeyAction::Kind::oneshot:
    case KeyAction::Kind::use:
    case KeyAction::Kind::combatToggle:
    case KeyAction::Kind::pickup: keyPending.push_back(*action); break;
    case KeyAction::Kind::pimm: pimmKey(*this, action->text()); break;
    case KeyAction::Kind::gamma:
        keyLog.push_back({vmTick(), "gamma", LogValue::integer(action->step())});
        adjustGamma(*this, action->step());
        break;
    case KeyAction::Kind::options:
        if (!keyboardCaptured) openOptions(1);
        break;
    case KeyAction::Kind::credits:
        if (!keyboardCaptured) openOptions(16);
        break;
    case KeyAction::Kind::save:
        if (!keyboardCaptured) openOptions(8);
        else if (!saveBusy) runLevelHandler(*this, "CANNOT_SAVE");
        break;
    case KeyAction::Kind::version:
        keyLog.push_back({vmTick(), "version", LogValue()});
        showVersion(*this);
        break;
    case KeyAction::Kind::load:
    case KeyAction::Kind::exit: break; // handled above
    }
}

void World::keyUp(std::int64_t scan, std::optional<std::int64_t> mods) {
    RecordedCall recorded(*this, "keyUp",
                          mods ? std::vector<std::int64_t>{scan, *mods} : std::vector<std::int64_t>{scan});
    routeKeyToScreen(*this, scan, keyMods, false);
    if (mods) keyMods = *mods;
    removeAll(keysHeld, scan);
    removeAll(keysCaptured, scan);
}

void World::keyEvent(std::int64_t scan, std::int64_t mods) {
    if (scan == 0) return;
    RecordedCall recorded(*this, "keyEvent", std::vector<std::int64_t>{scan, mods});
    if (keyboardCaptured) {
        // A captured scan is listed once however often it repeats, but the hook below runs for
        // each event.
        if (!contains(keysCaptured, scan)) keysCaptured.push_back(scan);
        runKeyHook(*this, scan, mods);
        // The save key is still answered (by "CANNOT_SAVE") during a captured scene without a show.
        if (scan == 31 && (mods & altBits) == 0 && !flicOpen()) {
            keyDown(31, mods);
            keyUp(31);
        }
        return;
    }
    // Escape goes to one receiver: the dialog, else the monitor screen, else the normal key path.
    // routeKeyToScreen drops it for the dialog, which therefore gets it from here alone.
    if (scan == 1) {
        if (isOptionsOpen()) {
            optionKey("ESCAPE");
        } else if (monitor()) {
            monitorKey("ESCAPE");
        } else {
            keyDown(1, mods);
            keyUp(1);
        }
        return;
    }
    keyDown(scan, mods);
    keyUp(scan);
}

void World::setKeyMods(std::int64_t mods) {
    RecordedCall recorded(*this, "setKeyMods", std::vector<std::int64_t>{mods});
    keyMods = mods;
}

// Only the two scan lists are emptied; keyMods keeps its last value.
void World::releaseKeys() {
    RecordedCall recorded(*this, "releaseKeys");
    keysHeld.clear();
    keysCaptured.clear();
}

void World::setGodMode(bool on) {
    RecordedCall recorded(*this, "setGodMode", std::vector<std::int64_t>{on ? 1 : 0});
    godMode_ = on;
    updateGodKey();
}

void World::refillHealth() {
    RecordedCall recorded(*this, "refillHealth");
    const auto hero = player();
    const auto attached = vm.lock();
    if (!hero || !attached) return;
    const std::string key = objectKey(hero->name);
    auto record = attached->objectRecord(key);
    // A short record is padded rather than read past its end.
    if (record.size() < 6) record.resize(6, ScriptValue(std::int64_t{0}));
    // The reference points into record, so it may be taken only after the resize, which can move
    // the elements. With element 5 at 80, element 0 becomes 80; with 0 or a non-integer there, it
    // becomes 100.
    const ScriptValue& most = record[5];
    record[0] = most.isInt() && most.asInt() > 0 ? most : ScriptValue(std::int64_t{100});
    attached->objects[key] = attached->guardGodWrite(key, std::move(record));
}

void World::setPlayerInput(std::int64_t forward, std::int64_t turn, bool run, bool attack) {
    RecordedCall recorded(*this, "setPlayerInput", std::vector<std::int64_t>{forward, turn, run ? 1 : 0, attack ? 1 : 0});
    playerInput = PlayerInput{signOf(forward), signOf(turn), run, attack};
}

// Saving is refused while the keyboard is captured, while a visible invulnerable figure has a
// positive integer in element 0 of its record, or while a GRENADE item exists. Without an attached
// VM the figures are not checked, but the items still are.
bool World::canSave() {
    if (keyboardCaptured) return false;
    if (auto attached = vm.lock()) {
        for (const auto& figure : figures.values()) {
            if (!figure->invulnerable || figure->hidden) continue;
            const auto record = attached->objectRecord(objectKey(figure->name));
            if (!record.empty() && record[0].isInt() && record[0].asInt() > 0) return false;
        }
    }
    for (const auto& item : items.values()) {
        if (item->type == "GRENADE") return false;
    }
    return true;
}

// Exit needs Alt. Load needs an attached VM and a player with energy of at least 1, or no player
// at all; over an open screen it needs Alt too. Both are ignored while saveBusy is set.
void systemKey(World& world, const KeyAction& action, std::int64_t mods) {
    if (world.saveBusy) return;
    const bool alt = (mods & altBits) != 0;
    if (action.kind() == KeyAction::Kind::exit) {
        if (alt) world.openOptions(1024);
        return;
    }
    const auto hero = world.player();
    const bool alive = !hero || world.energy(*hero) >= 1;
    if (!world.vm.lock() || !alive) return;
    if ((!world.monitor() && !world.isOptionsOpen()) || alt) world.openOptions(4);
}

void routeKeyToScreen(World& world, std::int64_t scan, std::int64_t mods, bool down) {
    const bool dialog = world.isOptionsOpen();
    // An open dialog without a screen of its own swallows the key; it does not fall through to the
    // monitor screen behind.
    const auto& target = dialog ? world.options()->monitor : world.monitor();
    if (!target) return;
    // A release is passed on by its raw scan, so it arrives even for keys that have no key code.
    if (!down) {
        target->keyRelease(scan);
        return;
    }
    const auto code = MonitorScreen::keyCode(scan, (mods & shiftBits) != 0);
    if (!code) return;
    if (dialog && *code == MonitorScreen::keyEscape) return; // Escape reaches the dialog through keyEvent
    target->keyEvent(*code, scan, false);
}

void adjustGamma(World& world, std::int64_t n) {
    const std::int64_t g = world.settings->gamma;
    // Only steps away from a reached end get through: at 100 a step of 10 is dropped, while a step
    // of -10 is applied.
    if ((n > 0 && g >= 100) || (n < 0 && g <= 0)) return;
    world.settings->gamma = ScriptMath::add(g, n);
    if (world.settings->onChange) world.settings->onChange();
    world.gamma = world.settings->gamma;
    world.presentation.cp = {0, 0, 0};
    world.presentation.cpTicks = 0;
    world.presentation.cpAge.reset();
}

void showVersion(World& world) {
    world.subtitle({ScriptValue(std::int64_t{-1}), ScriptValue(std::int64_t{117}), ScriptValue(std::int64_t{255}),
                    ScriptValue(versionText)},
                   true, std::nullopt);
}

} // namespace tarnveil
