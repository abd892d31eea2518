/*
 * Carries out the scripts' cut-scene statements on the state kept in world.show. A show is opened
 * by startFlic, then armed by runFlic, which also starts the handler process; advanceFlic steps it
 * afterwards, by the clock or by a script variable. Freezing suspends the other processes and
 * remembers them, so that thawing resumes just those and moves their wake times. Keyboard capture
 * stores a hook name, which runKeyHook spawns for each key. Much of this needs the script VM, held
 * weakly by the world, so each user locks it and copes with its absence.
 */
#include "core/data/CutScenePlayer.hpp"

#include <algorithm>
#include <charconv>

#include "core/data/GameText.hpp"
#include "core/screens/Presentation.hpp"
#include "core/script/ScriptMath.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/OptionsGlue.hpp"
#include "core/world/RecordedCall.hpp"
#include "core/world/Settings.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

namespace {

constexpr std::int64_t lowWord = 0xFFFF;

// A missing global and one that is not an integer both read as 0, which advanceFlic takes as a
// target index of 0.
std::int64_t globalInteger(const ScriptVM& vm, const std::string& name) {
    const auto it = vm.globals.find(name);
    return it != vm.globals.end() && it->second.isInt() ? it->second.asInt() : 0;
}

const std::map<std::string, std::string>& installOptions(World& world) {
    auto& options = world.show.installOpt;
    if (!options) {
        // The empty map is stored before the file is read, so a missing or unreadable file is
        // remembered too and not tried again at each query.
        options.emplace();
        try {
            if (const auto path = world.resources->game().resolve("INSTALL.OPT")) {
                const Bytes bytes = readWholeFile(*path);
                *options = Settings::parseInstallOpt(std::string(bytes.begin(), bytes.end()));
            }
        } catch (const std::exception&) {
            // An unreadable file counts as an empty one.
        }
    }
    return *options;
}

} // namespace

void callShow(World& world, const std::string& name, const std::vector<ScriptValue>& args,
              const std::shared_ptr<ScriptProcess>& caller) {
    const auto flat = Presentation::flattenArgs(args);
    const auto& flic = world.show.flic;
    if (name == "STARTFLIC") {
        startFlic(world, flat.texts.empty() ? std::string() : flat.texts.front());
    } else if (name == "STOPFLIC") {
        world.show.flic.reset();
    } else if (name == "SETFLICRATE") {
        // Only the low 16 bits count, so 65546 sets 10 and -1 sets 65535. With no number the
        // interval is 0, and a frame is then due at each clock-driven call as long as the clock
        // does not go back.
        if (flic) flic->interval = flat.integers.empty() ? 0 : (flat.integers.front() & lowWord);
    } else if (name == "FLICLOOP") {
        if (!flic) return;
        // The mark word is matched as the scripts write it, in capitals; any other text loops back.
        if (!flat.texts.empty() && flat.texts.front() == "MARK") flic->mark = flic->index;
        else if (flic->mark) flic->seek(*flic->mark);
    } else if (name == "FREEZE") {
        freezeShow(world, caller);
    } else if (name == "THAW") {
        thawShow(world);
    } else if (name == "ADDKEY") {
        std::int64_t scan = 0;
        std::int64_t mods = 0;
        if (!flat.integers.empty()) {
            scan = flat.integers[0] & 255;
            // Up to five numbers after the scan code are merged into one set of modifier bits: 30,
            // 1, 4 queues scan 30 with modifiers 5. Without numbers the pair (0, 0) is queued.
            for (std::size_t i = 1; i < flat.integers.size() && i <= 5; ++i) mods |= flat.integers[i] & 255;
        }
        world.show.keyQueue.emplace_back(scan, mods);
    }
    // MENU and UNMENU are accepted and ignored.
}

std::int64_t callShowFunction(World& world, const std::string& name, const std::vector<ScriptValue>& args,
                              const std::shared_ptr<ScriptProcess>& caller) {
    // RUNFLIC gets the unflattened arguments because runFlic flattens them itself and needs the
    // caller for the handler's context.
    if (name == "RUNFLIC") return runFlic(world, caller, args);
    const auto flat = Presentation::flattenArgs(args);
    if (name == "WASALTPRESSED") return !flat.integers.empty() && (flat.integers.front() & 0xC0) != 0 ? 1 : 0;
    if (name == "GETOPTDATA") return getOptData(world, flat.texts.empty() ? std::string() : flat.texts.front());
    if (name == "CREDITSSTATE") return creditsState(world);
    return 0;
}

void startFlic(World& world, const std::string& name) {
    // The old show goes first, so a failed open cannot leave it playing under the new statement.
    world.show.flic.reset();
    const std::string path = "SHOW/" + GameText::upper(name) + ".SHO";
    try {
        if (const auto found = world.resources->game().resolve(path)) {
            auto bytes = std::make_shared<const Bytes>(readWholeFile(*found));
            world.show.flic = std::make_shared<FlicPlayer>(name, std::move(bytes));
            return;
        }
    } catch (const std::exception&) {
        // Unreadable or not a FLIC: warned below like a missing show.
    }
    world.warnOnce("STARTFLIC " + name + ": cannot open " + path);
}

// The first text names the handler block, the second an optional variable, and the first number
// the limit. The texts "intro" and "Pos" with 40 give handler INTRO, variable pos and limit 40; a
// limit of 0 means none. The handler is started even when no show is open, but then it is not run
// at once.
std::int64_t runFlic(World& world, const std::shared_ptr<ScriptProcess>& caller, const std::vector<ScriptValue>& args) {
    const auto flat = Presentation::flattenArgs(args);
    const std::string handler = flat.texts.empty() ? std::string() : GameText::upper(flat.texts.front());
    const auto& flic = world.show.flic;
    if (flic) {
        flic->limit = flat.integers.empty() ? 0 : (flat.integers.front() & lowWord);
        flic->variable = flat.texts.size() >= 2 ? std::optional<std::string>(GameText::lower(flat.texts[1])) : std::nullopt;
        // With no last time, advanceFlic makes the first frame due at its next clock-driven call.
        flic->last.reset();
        flic->running = true;
        flic->armed = true;
    }
    const auto attached = world.vm.lock();
    if (!attached) return 0;
    // Without such a block there is no process to wait on, so the caller gets a timed handle
    // instead.
    if (!attached->blocks.count(handler)) return attached->timedHandle(1, "level");
    std::optional<ScriptContext> context;
    std::optional<std::string> owner;
    if (caller) {
        context = ScriptContext{caller->curFig, caller->curItem, caller->owner};
        owner = caller->owner;
    }
    const auto p = attached->spawn(ScriptValue(handler), {}, context, false, owner);
    if (!p) return 0;
    // The scene mark has to be set before runNow, since the handler's statements may already
    // execute there.
    p->scene = true;
    if (world.show.flic) attached->runNow(p);
    return p->handle;
}

void freezeShow(World& world, const std::shared_ptr<ScriptProcess>& caller) {
    ShowState& show = world.show;
    const auto attached = world.vm.lock();
    if (attached) {
        auto processes = attached->processes();
        std::sort(processes.begin(), processes.end(), [](const auto& a, const auto& b) { return a->handle < b->handle; });
        // A FREEZE while frozen adds to the marks, so that THAW resumes every process either one suspended.
        for (const auto& p : processes) {
            // The caller must stay awake to reach its THAW. Processes that are already suspended
            // stay out of the marks, so THAW does not wake what something else put to sleep.
            if (p == caller || p->done || p->suspended || p->gen) continue;
            p->suspended = true;
            show.freezeMarks.push_back(p);
        }
    }
    show.frozen = true;
    show.freezeTick = world.vmTick();
    // A repeated FREEZE keeps the first tick, so the total of frozen ticks covers the whole span.
    if (!show.frozenSince) show.frozenSince = show.freezeTick;
}

void thawShow(World& world) {
    ShowState& show = world.show;
    const std::int64_t now = world.vmTick();
    const std::int64_t d = ScriptMath::add(now, -show.freezeTick);
    for (const auto& p : show.freezeMarks) {
        // A process may have finished or been resumed by other means in the meantime; its times
        // are then left alone.
        if (p->done || !p->suspended) continue;
        p->suspended = false;
        // Only a wake time still ahead at the freeze moves. After one FREEZE at tick 100 and THAW
        // at 130, a wake at 110 becomes 140, while one at 95 was already due and stays.
        if (p->wake > show.freezeTick) p->wake = ScriptMath::addSaturating(p->wake, d);
        if (p->origin) p->origin = ScriptMath::addSaturating(*p->origin, d);
    }
    show.freezeMarks.clear();
    show.frozen = false;
    if (show.frozenSince) {
        show.frozenTicks = ScriptMath::add(show.frozenTicks, ScriptMath::add(now, -*show.frozenSince));
        show.frozenSince.reset();
    }
}

void captureKeyboard(World& world, const std::shared_ptr<ScriptProcess>& caller, const std::vector<ScriptValue>& args) {
    // A second capture is refused before anything changes, so the first hook and its owner stay in
    // force.
    if (world.keyboardCaptured) {
        world.warnOnce("CAPTUREKEYBOARD: the keyboard is already captured (error 0xd1)");
        return;
    }
    world.keyboardCaptured = true;
    const auto flat = Presentation::flattenArgs(args);
    const auto attached = world.vm.lock();
    world.show.keyHook.reset();
    if (!flat.texts.empty() && attached) {
        const std::string hook = GameText::upper(flat.texts.front());
        // An unknown block leaves the keyboard captured without a hook, and runKeyHook then does
        // nothing.
        if (attached->blocks.count(hook)) world.show.keyHook = hook;
    }
    world.show.keyHookOwner = caller ? caller->owner : std::string("level");
}

void releaseKeyboard(World& world) {
    world.keyboardCaptured = false;
    world.show.keyHook.reset();
    if (world.show.keyHookProc) {
        // The running hook process is ended with the capture, so it does not outlive the release.
        if (const auto attached = world.vm.lock()) attached->finish(world.show.keyHookProc);
        world.show.keyHookProc.reset();
    }
}

void runKeyHook(World& world, std::int64_t scan, std::int64_t mods) {
    const auto attached = world.vm.lock();
    ShowState& show = world.show;
    if (!attached || !show.keyHook) return;
    // At most one hook process is tracked, so an unfinished one is ended before its handle is
    // overwritten.
    if (show.keyHookProc && !show.keyHookProc->done) attached->finish(show.keyHookProc);
    const ScriptContext context{world.playerName(), std::nullopt, show.keyHookOwner};
    show.keyHookProc = attached->spawn(ScriptValue(*show.keyHook), {ScriptValue(scan), ScriptValue(mods), ScriptValue(0)},
                                       context, true);
}

// Reduces an option to one number. The language yields the code of its first character. Other
// values lose their outer quotes, and their first piece between commas or spaces counts: "5, 220"
// gives 5, 220x gives 220, and ADLIB gives 65, the code of A. A missing or blank value gives 0.
std::int64_t getOptData(World& world, const std::string& key) {
    const std::string k = GameText::lower(key);
    if (k == "language") {
        const std::string& language = world.settings->language;
        return language.empty() ? 0 : static_cast<unsigned char>(language.front());
    }
    const auto& options = installOptions(world);
    const auto found = options.find(k);
    std::string_view value = found == options.end() ? std::string_view() : std::string_view(found->second);
    while (!value.empty() && value.front() == '"') value.remove_prefix(1);
    while (!value.empty() && value.back() == '"') value.remove_suffix(1);
    const auto separator = [](char c) { return c == ',' || GameText::isSpace(c); };
    const auto begin = std::find_if_not(value.begin(), value.end(), separator);
    // This test must precede the next line, which dereferences begin.
    if (begin == value.end()) return 0;
    const std::string_view piece(&*begin, static_cast<std::size_t>(std::find_if(begin, value.end(), separator) - begin));
    if (piece.front() >= '0' && piece.front() <= '9') {
        const auto digits = piece.substr(0, static_cast<std::size_t>(
                                                std::find_if(piece.begin(), piece.end(), [](char c) { return c < '0' || c > '9'; }) -
                                                piece.begin()));
        std::int64_t number = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        (void)end;
        // Digits beyond the signed 64-bit range give 0.
        return error == std::errc() ? number : 0;
    }
    return static_cast<unsigned char>(piece.front());
}

void feedKeyQueue(World& world) {
    // Keys a hook queues while the queue is fed wait for the next tick.
    const auto queue = std::move(world.show.keyQueue);
    // A moved-from container has no guaranteed content; clearing it makes sure that no key is fed
    // twice.
    world.show.keyQueue.clear();
    const RecorderDepth unrecorded(world);
    for (const auto& [scan, mods] : queue) world.keyEvent(scan, mods);
}

void advanceFlic(World& world, FlicPlayer& flic) {
    const std::int64_t frameCount = flic.decoder->frameCount();
    const auto belowLimit = [&] { return flic.limit == 0 || flic.index < flic.limit; };
    if (!flic.variable) {
        const std::int64_t clock = world.show.clock;
        // The last time is set one interval back, so the first frame is due at once. With interval
        // 5 and clock 100 it starts at 95, steps and becomes 100.
        if (!flic.last) flic.last = ScriptMath::add(clock, -flic.interval);
        if (clock < ScriptMath::add(*flic.last, flic.interval)) return;
        if (flic.index < frameCount && belowLimit()) {
            flic.step();
            // Time moves on by the interval, not to the clock, so a late call loses nothing: with
            // frames due at 105 and 110, a call at 112 steps once and the next call steps again.
            flic.last = ScriptMath::add(*flic.last, flic.interval);
        } else {
            // Reached only when another frame would be due, so the last frame keeps its full
            // interval before the show stops running.
            flic.running = false;
        }
        return;
    }
    const auto attached = world.vm.lock();
    // The variable names the highest frame index wanted, and the loop catches up within one call:
    // a value of 3 steps until the index is above 3. A smaller value does not step back.
    const std::int64_t target = attached ? globalInteger(*attached, *flic.variable) : 0;
    while (flic.index <= target && flic.index < frameCount && belowLimit()) flic.step();
    // In this mode only the limit ends the run; reaching the last frame does not.
    if (flic.limit != 0 && flic.index >= flic.limit) flic.running = false;
}

} // namespace tarnveil
