/*
 * Connects the World to its monitor screen and options dialog. Input methods pass events to
 * whichever is open, and the texts that the dialog answers clicks, keys and updates with go
 * through performOptionAction, which logs them and carries them out. openOptions decides whether
 * the dialog may appear, builds it when needed and gives it callbacks for sound, gamma, save slots
 * and the credits page. Changes to sound and music are written to tick-stamped logs.
 */
#include "core/world/OptionsGlue.hpp"

#include "core/audio/SoundEffects.hpp"
#include "core/data/DecimalText.hpp"
#include "core/data/GameText.hpp"
#include "core/figures/Figure.hpp"
#include "core/items/Item.hpp"
#include "core/screens/MonitorScreen.hpp"
#include "core/screens/Options.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/NativeHelpers.hpp"
#include "core/world/RecordedCall.hpp"
#include "core/world/Settings.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

namespace {

// Clears colour, duration and age together, so no part of an earlier override is left behind.
void cancelPaletteOverride(World& world) {
    world.presentation.cp = {0, 0, 0};
    world.presentation.cpTicks = 0;
    world.presentation.cpAge.reset();
}

// The music playing as a number: an integer of at least 0, else -1.
std::int64_t musicNumber(const World& world) {
    if (world.currentMusic && world.currentMusic->isInt() && world.currentMusic->asInt() >= 0)
        return world.currentMusic->asInt();
    return -1;
}

} // namespace

// --- Monitor screen entry points ---

void World::monitorPointerMove(std::int64_t x, std::int64_t y) {
    // Built before the screen is tested and kept until the method returns, so it spans the call
    // even when no monitor screen is open. The other entry points do the same.
    RecordedCall recorded(*this, "monitorPointerMove", std::vector<std::int64_t>{x, y});
    if (monitor()) monitor()->pointerMove(x, y);
}

void World::monitorMouseDown() {
    RecordedCall recorded(*this, "monitorMouseDown");
    if (monitor()) monitor()->mouseDown();
}

void World::monitorMouseUp() {
    RecordedCall recorded(*this, "monitorMouseUp");
    if (monitor()) monitor()->mouseUp();
}

void World::monitorKey(const std::string& control) {
    RecordedCall recorded(*this, "monitorKey", std::nullopt, control);
    if (monitor()) monitor()->key(control);
}

void World::monitorRightClick() {
    RecordedCall recorded(*this, "monitorRightClick");
    if (monitor()) monitor()->rightClick();
}

// --- Options dialog entry points ---

std::optional<std::string> World::optionPointerMove(std::int64_t x, std::int64_t y) {
    RecordedCall recorded(*this, "optionPointerMove", std::vector<std::int64_t>{x, y});
    if (!options()) return std::nullopt;
    return options()->pointerMove(x, y);
}

std::optional<std::string> World::optionClick(std::int64_t x, std::int64_t y) {
    RecordedCall recorded(*this, "optionClick", std::vector<std::int64_t>{x, y});
    if (!options()) return std::nullopt;
    return performOptionAction(options()->click(x, y));
}

void World::optionMouseDown() {
    RecordedCall recorded(*this, "optionMouseDown");
    // Goes to the monitor inside the dialog, not to the World's own monitor screen, and yields no
    // action.
    if (options() && options()->monitor) options()->monitor->mouseDown();
}

void World::optionMouseUp() {
    RecordedCall recorded(*this, "optionMouseUp");
    if (options() && options()->monitor) options()->monitor->mouseUp();
}

std::optional<std::string> World::optionRightClick() {
    RecordedCall recorded(*this, "optionRightClick");
    if (!options()) return std::nullopt;
    return performOptionAction(options()->rightClick());
}

std::optional<std::string> World::optionKey(const std::string& key) {
    RecordedCall recorded(*this, "optionKey", std::nullopt, key);
    if (!options()) return std::nullopt;
    return performOptionAction(options()->key(key));
}

std::optional<std::string> World::optionActivate(const std::string& control) {
    RecordedCall recorded(*this, "optionActivate", std::nullopt, control);
    if (!options()) return std::nullopt;
    return performOptionAction(options()->activate(control));
}

// --- Opening the dialog and applying its actions ---

bool World::reloadForced() {
    // The World's own flag counts without a VM; the script global can add to it but not cancel it.
    if (forcingReload) return true;
    auto attached = vm.lock();
    return attached && globalIsSet(*attached, "_forcing_reload");
}

// Returns the action unchanged after applying it, so the input methods can hand it on to their
// caller. An absent action is neither logged nor applied.
std::optional<std::string> World::performOptionAction(const std::optional<std::string>& action) {
    if (!action) return std::nullopt;
    optionActions.push_back(TickText{vmTick(), *action});
    if (options() && options()->closed && options()->creditsMode) {
        // Cleared before the handler is started, so one closing of the credits starts it at most
        // once. A forced reload skips the handler but still uses up the flag.
        options()->creditsMode = false;
        if (!reloadForced()) runLevelHandler(*this, "CREDITSROLLING");
    }
    const std::string& text = *action;
    // The prefix is 11 characters long, so "difficulty:2" leaves "2" and sets the global to 2.
    if (text.starts_with("difficulty:")) {
        // Anything but a decimal integer after the prefix changes nothing.
        const auto level = parseDecimalInteger(std::string_view(text).substr(11));
        if (auto attached = vm.lock(); attached && level) attached->setGlobal("_difficulty_level", ScriptValue(*level));
    } else if (text == "exit") {
        exitRequested = true;
    } else if (text.starts_with("save:") || text.starts_with("load:")) {
        // A slot that is not a decimal integer falls back to 0, so "save:x" saves to slot 0.
        const std::int64_t slot = parseDecimalInteger(std::string_view(text).substr(5)).value_or(0);
        if (text.starts_with("save:")) {
            saveNative(slot);
        } else if (!loadNative(slot) && reloadForced()) {
            // While a reload is forced, a failed load leads back to the dialog. Flag 2 gets past
            // the early return for a dialog that is already open.
            openOptions(2);
        }
    } else if (text == "unsupported:new") {
        newGameRequested = true;
    } else if (text.starts_with("unsupported:")) {
        std::string shown = text;
        // Only the first colon becomes a space: "unsupported:foo" warns as "options unsupported
        // foo: not implemented in preview", once per text.
        shown[shown.find(':')] = ' ';
        warnOnce("options " + shown + ": not implemented in preview");
    }
    return action;
}

void World::openOptions(std::int64_t flags) {
    const auto attached = vm.lock();
    if (attached && globalIsSet(*attached, "_isexitmonrunning")) return;
    // An open dialog stays as it is unless flag 2 is given or the credits page has marked it as
    // resumed.
    if (options() && !options()->closed && (flags & 2) == 0 && !options()->resumed) return;
    // When saving is impossible or a reload is forced, flag 8 gives up on the dialog, while flag 1
    // starts the same handler and goes on. Bit 2048 is then added, so flags 1 open as 2049. A busy
    // save suppresses the handler in both cases.
    if (!canSave() || reloadForced()) {
        if (flags & 8) {
            if (!saveBusy) runLevelHandler(*this, "CANNOT_SAVE");
            return;
        }
        if ((flags & 1) && !saveBusy) runLevelHandler(*this, "CANNOT_SAVE");
        flags |= 2048;
    }
    // A closed dialog is reused unless the language has changed since; dropping it here makes the
    // next step build a new one.
    if (options() && options()->closed && options()->language != settings->language) setOptions(nullptr);
    if (!options()) {
        // The World holds the dialog and the dialog holds these callbacks, so a shared pointer
        // back to the World would keep both alive for good.
        const std::weak_ptr<World> self = weak_from_this();
        try {
            setOptions(std::make_shared<Options>(
                resources->game(), 1, settings,
                [self](std::int64_t sfx, std::int64_t music) {
                    if (auto world = self.lock()) applyAudio(*world, sfx, music);
                },
                [self](std::int64_t level) {
                    if (auto world = self.lock()) applyGamma(*world, level);
                },
                [self](std::int64_t slot) {
                    const auto world = self.lock();
                    return world && saveSlotUsed(*world, slot);
                }));
        } catch (const std::exception& error) {
            // A dialog that cannot be built becomes a warning, and the game goes on without it.
            warnOnce(std::string("options dialog unavailable: ") + error.what());
            return;
        }
    }
    keysHeld.clear();
    // Flag 16 keeps the song remembered from an earlier opening; creditsPageShown later compares
    // against it and restores it.
    if ((flags & 16) == 0) dialogSong = musicNumber(*this);
    const std::weak_ptr<World> self = weak_from_this();
    // Set at each opening, so a reused dialog gets it as well.
    options()->onCreditsPage = [self]() {
        if (auto world = self.lock()) creditsPageShown(*world);
    };
    performOptionAction(options()->open(flags));
}

void updateScreens(World& world) {
    if (world.monitor()) world.monitor()->update();
    if (!world.options()) return;
    // The dialog may be dropped or replaced by an action; the actions already taken are still applied.
    const auto dialog = world.options();
    for (const std::string& action : dialog->update()) world.performOptionAction(action);
}

bool runLevelHandler(World& world, const std::string& name) {
    const auto attached = world.vm.lock();
    if (!attached || !attached->blocks.count(name)) return false;
    ScriptContext context;
    if (const auto hero = world.player()) context.curFig = hero->name;
    attached->spawn(ScriptValue(name), {}, context, true);
    return true;
}

// An unchanged level logs nothing. Needs at least one entry in sfxLog, since its last one is read
// without a test.
void applyAudio(World& world, std::int64_t sfx, std::int64_t music) {
    const auto attached = world.vm.lock();
    const std::int64_t tick = world.vmTick();
    if (sfx != world.sfxLog.back().sfx) {
        if (sfx <= 0) {
            // Walks a copy, so the loop stays valid should finishing a process change the list.
            for (const World::SoundHandle sound : std::vector<World::SoundHandle>(world.soundHandles)) {
                if (attached) {
                    if (const auto p = attached->process(sound.handle); p && !p->done) attached->finish(p);
                }
                // Looked up after the process was finished, so a stop is logged just for a handle
                // that is still listed then.
                if (soundListed(world, sound.handle)) world.soundStops.push_back({tick, sound.handle});
            }
        }
        // Takes effect one tick after the stops: turning sound off at tick 100 logs the stops at
        // 100 and the new level at 101.
        world.sfxLog.push_back({tick + 1, sfx});
    }
    // Before the first logged change, the initial music volume is the one to compare with.
    const std::int64_t lastMusic = world.musicVolLog.empty() ? world.musicInitial : world.musicVolLog.back().music;
    if (music != lastMusic) world.musicVolLog.push_back({tick, music});
}

void applyGamma(World& world, std::int64_t level) {
    world.gamma = level;
    cancelPaletteOverride(world);
}

bool saveSlotUsed(const World& world, std::int64_t slot) {
    if (!world.savesDir) return false;
    // Slot 3 counts as used when GAME3.IM1 is found in the saves folder; without such a folder no
    // slot is used.
    return GameFolder(*world.savesDir).resolve("GAME" + std::to_string(slot) + ".IM1").has_value();
}

// Lets the show run again behind the credits page and brings back the song from when the dialog
// opened. Does nothing while a reload is forced.
void creditsPageShown(World& world) {
    if (world.reloadForced()) return;
    if (world.options()) world.options()->resumed = true;
    ShowState& show = world.show;
    if (show.frozenSince) {
        // The pause is added to the total before its start is cleared: frozen at tick 200 and
        // resumed at 260 adds 60.
        show.frozenTicks += world.vmTick() - *show.frozenSince;
        show.frozenSince.reset();
    }
    show.frozen = false;
    if (musicNumber(world) != world.dialogSong) {
        const std::int64_t tick = world.vmTick();
        // The current song is stopped first, then the remembered one starts in the same tick. With
        // 7 playing and 4 remembered, the log gets -1 and then 4; with -1 remembered, just the
        // stop.
        world.musicLog.push_back({tick, ScriptValue(std::int64_t{-1})});
        world.currentMusic = ScriptValue(std::int64_t{-1});
        if (world.dialogSong >= 0) {
            world.musicLog.push_back({tick, ScriptValue(world.dialogSong)});
            world.currentMusic = ScriptValue(world.dialogSong);
        }
    }
}

std::int64_t creditsState(const World& world) {
    const auto& dialog = world.options();
    if (!dialog || dialog->closed || dialog->screen != "credits") return 0;
    return dialog->creditsState;
}

} // namespace tarnveil
