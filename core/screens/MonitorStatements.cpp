/*
 * Carries out the monitor statements of scripts by way of a table that holds, for each name, what
 * the statement needs and the function that does it. callMonitor sorts the values by type, records
 * the statement if its rule says so, checks for an open screen and enough arguments, and then runs
 * the action. MON_START creates a screen and hands it to the World, MON_STOP takes it away, and
 * MON_JUMP turns the screen's poll result into a jump and a wait for the calling process. The
 * hooks of a new screen reach the World through a weak pointer for variables, time and camera
 * pictures.
 */
#include "core/screens/MonitorStatements.hpp"

#include <cstdio>
#include <exception>
#include <functional>
#include <unordered_map>

#include "core/data/GameText.hpp"
#include "core/items/Item.hpp"
#include "core/screens/MonitorScreen.hpp"
#include "core/screens/Options.hpp"
#include "core/script/ScriptMath.hpp"
#include "core/script/ScriptProcess.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/Settings.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

namespace {

// The values split by type, each kind in its original order: "LIST", 3, "K", 4 become S = {"LIST",
// "K"} and I = {3, 4}.
struct MonitorArgs {
    std::vector<std::int64_t> I;
    std::vector<std::string> S;

    // Reads an optional integer as 0 when it was left out. Where a missing value must differ from
    // a real 0, first() is used instead.
    std::int64_t i(std::size_t n) const { return n < I.size() ? I[n] : 0; }
    std::optional<std::int64_t> first() const { return I.empty() ? std::nullopt : std::optional(I[0]); }
};

// Made of references that hold only while callMonitor runs, so an action that leaves something
// behind, as jump does with its wait, must copy what it needs.
struct MonitorCall {
    World& world;
    const MonitorArgs& args;
    const std::shared_ptr<ScriptProcess>& process;
    MonitorScreen* screen; // the open screen, or null
};

struct MonitorRule {
    std::size_t strings = 0;  // strings it needs
    std::size_t integers = 0; // integers it needs
    bool needsScreen = true;
    bool records = false; // appended to monitorCodes before it acts
    void (*act)(const MonitorCall&) = nullptr;
};

void start(const MonitorCall& c) {
    World& world = c.world;
    const std::string& name = c.args.S[0];
    std::shared_ptr<MonitorScreen> screen;
    // If the screen cannot be built, the script gets a warning instead of an exception and the
    // monitor that was open before stays open.
    try {
        screen = std::make_shared<MonitorScreen>(name, world.resources->game());
    } catch (const std::exception& e) {
        world.warnOnce("MON_START " + name + ": " + e.what());
        return;
    }
    screen->setLanguage(world.settings->language);
    // A screen the host keeps after the World is gone must neither keep it alive nor fail.
    const std::weak_ptr<World> owner = world.weak_from_this();
    screen->setVariableResolver(
        [owner](const std::string& variable) -> std::optional<std::string> {
            const auto alive = owner.lock();
            return alive ? monitorVariable(*alive, variable) : std::nullopt;
        },
        [](std::int64_t ticks) { return formatVirtualTime(ticks); },
        [owner] {
            const auto alive = owner.lock();
            return formatVirtualTime(alive ? virtualNow(*alive) : 0);
        });
    screen->viewportFrame = [owner](const std::string& camera) -> std::optional<Framebuffer> {
        const auto alive = owner.lock();
        return alive ? monitorViewportFrame(*alive, camera) : std::nullopt;
    };
    // Handed over last, when the language and all hooks are in place, so the World never holds a
    // half-prepared screen.
    world.setMonitor(std::move(screen));
}

// Needs no open screen by its rule because the lack of one has a meaning here: it ends the calling
// process.
void jump(const MonitorCall& c) {
    if (!c.process) return;
    if (!c.screen) {
        c.process->ended = true;
        return;
    }
    const MonitorScreen::PollResult result = c.screen->poll();
    c.process->gotoLabel = result.label;
    if (result.wait <= 0) return;
    // The end of the wait is fixed as an absolute tick, so the predicate only has to compare: tick
    // 100 and a wait of 30 give 130.
    const std::int64_t until = ScriptMath::addSaturating(c.world.vmTick(), result.wait);
    // Captures a weak pointer and a number, since the references in c are gone by the time this
    // runs. A destroyed World counts as the wait being over, so the process is not held up by it.
    c.process->waitPred = [owner = c.world.weak_from_this(), until] {
        const auto alive = owner.lock();
        return !alive || monitorWaitOver(*alive, until);
    };
}

// Gathers the player's items in the INVENTORY slot, in the order of world.items. The screen then
// matches them against the list's source, so the script has to define the list first.
void makeInventory(const MonitorCall& c) {
    const std::optional<std::string>& player = c.world.playerName();
    std::vector<MonitorScreen::InventoryItem> carried;
    for (const auto& item : c.world.items.values())
        if (item->owner == player && item->slot == "INVENTORY") carried.push_back({item->name, item->type, item->key});
    c.screen->makeInventory(c.args.S[0], carried);
}

void defineList(const MonitorCall& c) {
    // The log tables are searched by the upper-cased name, while the screen gets the name as
    // written, since its lookup ignores case anyway. A list without log entries shows just the
    // entries that have no key.
    const std::string list = GameText::upper(c.args.S[1]);
    const std::vector<std::string>* keys = c.world.logEntries.find(list);
    const auto times = c.world.logEntryTimes.find(list);
    c.screen->defineList(c.args.S[0], c.args.S[1], keys ? *keys : std::vector<std::string>{},
                         times != c.world.logEntryTimes.end() ? times->second : std::vector<std::int64_t>{});
}

using MonitorTable = std::unordered_map<std::string, MonitorRule>;

// Built once, at the first call. The fields of a row are strings, integers, needsScreen, records
// and act; the lambdas capture nothing, which is what lets them turn into plain function pointers.
const MonitorTable& monitorRules() {
    static const MonitorTable table{
        {"MON_START", {1, 0, false, false, start}},
        {"MON_HIDEALL", {0, 0, true, false, [](const MonitorCall& c) { c.screen->hideAll(); }}},
        {"MON_ENABLEINPUT", {0, 1, true, false,
                             [](const MonitorCall& c) {
                                 c.screen->inputEnabled = c.args.I[0] != 0;
                                 // Switching input on also hands the pointer's present place to
                                 // mouseWarp; switching it off leaves mouseWarp alone.
                                 if (c.args.I[0] != 0) c.screen->mouseWarp = c.screen->pointer;
                             }}},
        {"MON_SETPTR", {1, 0, true, false, [](const MonitorCall& c) { c.screen->loadPointer(c.args.S[0]); }}},
        {"MON_SETPTRFRAME", {0, 1, true, false, [](const MonitorCall& c) { c.screen->pointerFrame = c.args.I[0]; }}},
        {"MON_SETPTRPOS", {0, 2, true, false,
                           [](const MonitorCall& c) {
                               // Drops a glide still under way, so it does not compete with the
                               // position set next.
                               c.screen->glide.reset();
                               c.screen->pointer = {c.args.I[0], c.args.I[1]};
                           }}},
        {"MON_SETFRAME", {1, 1, true, false,
                          [](const MonitorCall& c) {
                              if (const auto e = c.screen->element(c.args.S[0])) {
                                  e->active = true;
                                  e->frame = c.args.I[0];
                              }
                          }}},
        {"MON_DEFINETEXT", {2, 0, true, false,
                            [](const MonitorCall& c) { c.screen->defineText(c.args.S[0], c.args.S[1], c.args.i(0)); }}},
        {"MON_DEFINEBUTTON", {1, 0, true, false,
                              [](const MonitorCall& c) {
                                  // With a single string the text is passed as empty, which keeps
                                  // the button's present one. Missing integers read as 0, meaning
                                  // normal state and mode 0.
                                  c.screen->defineButton(c.args.S[0], c.args.S.size() > 1 ? c.args.S[1] : std::string(),
                                                         c.args.i(0), c.args.i(1));
                              }}},
        {"MON_DEFINELIST", {2, 0, true, false, defineList}},
        {"MON_MAKEINVENTORY", {1, 0, true, false, makeInventory}},
        {"MON_SETITEM", {1, 0, false, false,
                         [](const MonitorCall& c) {
                             // Allowed without a screen so that curItem is then cleared and does
                             // not keep an earlier choice.
                             if (c.process)
                                 c.process->curItem = c.screen ? c.screen->selectedItem(c.args.S[0]) : std::nullopt;
                         }}},
        {"MON_SCROLLLIST", {1, 1, true, false, [](const MonitorCall& c) { c.screen->scrollList(c.args.S[0], c.args.I[0]); }}},
        {"MON_SETSCALE", {1, 2, true, false,
                          [](const MonitorCall& c) { c.screen->setScale(c.args.S[0], c.args.I[0], c.args.I[1]); }}},
        {"MON_DEFINEVIEWPORT", {2, 0, true, false,
                                [](const MonitorCall& c) { c.screen->defineViewport(c.args.S[0], c.args.S[1]); }}},
        {"ADDENTRY", {2, 0, true, false, [](const MonitorCall& c) { c.screen->addEntry(c.args.S[0], c.args.S[1]); }}},
        {"REMOVEENTRY", {2, 0, true, false, [](const MonitorCall& c) { c.screen->removeEntry(c.args.S[0], c.args.S[1]); }}},
        {"MON_JUMP", {0, 0, false, false, jump}},
        {"MON_STOP", {0, 0, false, false, [](const MonitorCall& c) { c.world.setMonitor(nullptr); }}},
        {"MON_CODE", {0, 0, false, true,
                      [](const MonitorCall& c) {
                          // A given 0 still opens the options; only a missing integer does not.
                          if (const auto flags = c.args.first()) c.world.openOptions(*flags);
                      }}},
        {"MON_SIMULATE", {0, 0, false, true,
                          [](const MonitorCall& c) {
                              const auto code = c.args.first();
                              if (!code || !c.screen) return;
                              // Only the low eight bits count: 269 is sent as 13. Going through
                              // the unsigned type gives negative codes a defined result too, -1
                              // becoming 255.
                              c.screen->keyEvent(static_cast<std::int64_t>(static_cast<std::uint64_t>(*code) & 255u),
                                                 std::nullopt, true);
                          }}},
        {"MON_DESTROYOPTIONS", {0, 0, false, true,
                                [](const MonitorCall& c) {
                                    // Only marks the dialog as closed; the object itself is not
                                    // destroyed here.
                                    if (c.world.options()) c.world.options()->closed = true;
                                }}},
    };
    return table;
}

} // namespace

void callMonitor(World& world, const std::string& name, const std::vector<ScriptValue>& values,
                 const std::shared_ptr<ScriptProcess>& process) {
    const MonitorTable& table = monitorRules();
    const auto it = table.find(name);
    if (it == table.end()) return;
    const MonitorRule& rule = it->second;
    MonitorArgs args;
    for (const ScriptValue& v : values) {
        if (v.isInt()) args.I.push_back(v.asInt());
        else if (v.isStr()) args.S.push_back(v.str());
    }
    // Comes before the checks below, so the statement is recorded even when it has no effect for
    // want of a screen or an argument.
    if (rule.records) world.monitorCodes.push_back({name, args.first()});
    // This plain pointer does not keep the screen alive, so an action that replaces the monitor
    // must not use it afterwards; MON_START and MON_STOP do not touch it.
    MonitorScreen* screen = world.monitor().get();
    if (rule.needsScreen && !screen) return;
    if (args.S.size() < rule.strings || args.I.size() < rule.integers) return;
    rule.act(MonitorCall{world, args, process, screen});
}

std::int64_t virtualNow(const World& world) { return world.show.worldClock(world.vmTick()); }

std::string formatVirtualTime(std::int64_t ticks) {
    char text[64];
    // A day is 2592000 ticks, an hour 108000 and a minute 1800. For 2817000 ticks that gives 1
    // day, 26 % 24 = 2 hours and 1565 % 60 = 5 minutes, so "1-0205"; ticks short of a full minute
    // are dropped.
    std::snprintf(text, sizeof text, "%lld-%02lld%02lld", static_cast<long long>(ticks / 2592000),
                  static_cast<long long>(ticks / 108000 % 24), static_cast<long long>(ticks / 1800 % 60));
    return text;
}

std::optional<std::string> monitorVariable(const World& world, const std::string& name) {
    const auto vm = world.vm.lock();
    if (!vm) return std::nullopt;
    // The interpreter keeps its globals under lower-case names, so letter case cannot tell two apart.
    const auto it = vm->globals.find(GameText::lower(name));
    if (it == vm->globals.end()) return "0";
    const ScriptValue& value = it->second;
    if (value.isInt()) return std::to_string(value.asInt());
    if (value.isStr()) return value.str();
    // Values that are neither integer nor string still get a printable form.
    return pyRepr(value);
}

std::optional<Framebuffer> monitorViewportFrame(World& world, const std::string& camera) {
    return world.renderViewport(camera);
}

bool monitorWaitOver(const World& world, std::int64_t until) {
    const auto vm = world.vm.lock();
    // Without an interpreter no tick would ever advance, so the wait is reported as over rather
    // than left to last forever.
    return !vm || vm->tick >= until;
}

} // namespace tarnveil
