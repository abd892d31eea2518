/*
 * Answers script functions by looking up their name in a table of rules, built on the first call,
 * and running the handler found there. The handler receives a DispatchCall that only refers to the
 * caller's arguments, process and figure, so it must not be kept beyond the call. Names of one
 * family share a handler, which tells them apart by c.name. An empty result means the function has
 * no value, while a 0 or -1 is an answer in its own right. Some handlers also change state, such
 * as the process's current figure or the world's random generator.
 */
#include <unordered_map>

#include "core/audio/SoundEffects.hpp"
#include "core/audio/SoundStatements.hpp"
#include "core/data/CutScenePlayer.hpp"
#include "core/data/GameText.hpp"
#include "core/figures/Figure.hpp"
#include "core/figures/Missile.hpp"
#include "core/items/Item.hpp"
#include "core/items/ItemStatements.hpp"
#include "core/items/VelocityObject.hpp"
#include "core/screens/MonitorScreen.hpp"
#include "core/screens/Options.hpp"
#include "core/screens/PaletteStatements.hpp"
#include "core/script/ScriptMath.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/Dispatch.hpp"
#include "core/world/DispatchCall.hpp"
#include "core/world/IntegerGeometry.hpp"
#include "core/world/NativeHelpers.hpp"
#include "core/world/SpatialQueries.hpp"
#include "core/world/World.hpp"
#include "core/world/WorldAssets.hpp"

namespace tarnveil {

namespace {

using Value = std::optional<ScriptValue>;

using Call = DispatchCall;

using FunctionHandler = Value (*)(const Call&);

// A function's rule: with fewer arguments than it needs the function has no value.
struct FunctionRule {
    // The handler may index this many arguments unchecked. For those beyond it, it has to test
    // count() or use isInt, isStr or word, which check the position themselves.
    std::size_t needs = 0;
    // A plain function pointer, so a lambda used as a handler cannot capture anything and has to
    // take its state from the call.
    FunctionHandler handle = nullptr;
};

ScriptValue flag(bool b) { return ScriptValue(b ? 1 : 0); }

// ---- sounds

Value sound(const Call& c) {
    World& w = c.world;
    const auto attached = w.vm.lock();
    const auto index = soundIndex(w, c.args[0]);
    // An unknown sound still yields a timed handle, so a script that waits on the handle goes on
    // working; without a VM the answer is 0.
    if (!index) return attached ? ScriptValue(attached->timedHandle(90, "level")) : ScriptValue(0);
    // The process names a current figure that could not be found, so nothing is played and the
    // script gets -1. A process without a current figure passes this test and plays the sound
    // unattached.
    if (c.process && c.process->curFig && !c.process->curFig->empty() && !c.figure) {
        w.warnOnce(c.name + " " + c.text(0) + ": current figure " + *c.process->curFig + " not found");
        return ScriptValue(-1);
    }
    const std::int64_t volume = c.isInt(1) ? c.args[1].asInt() : 255;
    const std::int64_t extra = c.isInt(2) ? c.args[2].asInt() : 0;
    // A figure without a position cannot place the sound, so the effect is then played without a
    // figure.
    const auto figure = c.figure && c.figure->pos ? c.figure : nullptr;
    return ScriptValue(playEffect(w, *index, volume, extra, c.name == "AMBIENT", 1, figure, nullptr));
}

Value soundHandle(const Call& c) {
    const auto attached = c.world.vm.lock();
    if (!attached) return std::nullopt;
    const auto index = c.count() ? soundIndex(c.world, c.args[0]) : std::nullopt;
    if (const auto handle = c.world.latestSoundHandle(index)) return ScriptValue(*handle);
    return ScriptValue(attached->timedHandle(90, "level"));
}

Value soundPlaying(const Call& c) {
    if (!c.world.vm.lock()) return std::nullopt;
    const auto index = soundIndex(c.world, c.args[0]);
    return flag(index && c.world.soundIndexPlaying(index));
}

Value handlePlaying(const Call& c) {
    const auto attached = c.world.vm.lock();
    // Uses the same process lookup as ISPROCESSVALID, so a handle counts as playing for as long as
    // the VM finds a process under it.
    return flag(c.isInt(0) && attached && attached->process(c.args[0].asInt()));
}

// ---- numbers

Value random(const Call& c) {
    if (!c.isInt(0) || !c.isInt(1)) return std::nullopt;
    // The bounds may come in either order and both can be drawn: for 6 and 1, lo is 1, the span is
    // 5 and a draw below 6 is added, giving 1 to 6.
    const std::int64_t lo = std::min(c.args[0].asInt(), c.args[1].asInt());
    const std::int64_t hi = std::max(c.args[0].asInt(), c.args[1].asInt());
    // Subtracted unsigned, because the distance between two signed 64-bit bounds can exceed the
    // signed range.
    const std::uint64_t span = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo);
    // hi − lo + 1 must itself be a signed 64-bit count.
    if (span >= static_cast<std::uint64_t>(INT64_MAX)) {
        c.world.warnOnce("RANDOM " + std::to_string(lo) + " " + std::to_string(hi) + ": range too large");
        return ScriptValue(lo);
    }
    return ScriptValue(ScriptMath::add(lo, c.world.rng.randbelow(static_cast<std::int64_t>(span) + 1)));
}

Value countBitsFunction(const Call& c) {
    if (!c.isInt(0) || !c.isInt(1) || !c.isInt(2)) return std::nullopt;
    const std::int64_t first = c.args[1].asInt(), last = c.args[2].asInt();
    // Reversed bounds count no bits; unlike in RANDOM they are not swapped.
    return ScriptValue(last < first ? 0 : countBits(c.args[0].asInt(), first, last));
}

// ---- screens

Value monitorRunning(const Call& c) {
    if (c.world.monitor()) return flag(true);
    if (const auto& dialog = c.world.options()) return flag(!dialog->closed);
    return flag(false);
}

Value listIndex(const Call& c) {
    const auto& screen = c.world.monitor();
    if (!screen) return ScriptValue(0);
    return ScriptValue(screen->selectedIndex(c.count() ? c.text(0) : std::string()));
}

Value inventoryFrame(const Call& c) {
    const auto& screen = c.world.monitor();
    if (!c.count() || !screen) return ScriptValue(0);
    const auto key = screen->selectedItem(c.text(0));
    if (!key) return ScriptValue(0);
    const auto* item = c.world.items.find(*key);
    const auto attached = c.world.vm.lock();
    if (!item || !attached) return ScriptValue(0);
    // The block named after the item is searched before the one named after its type, so a frame
    // given for the single item takes precedence.
    for (const std::string* name : std::initializer_list<const std::string*>{&(*item)->name, &(*item)->type}) {
        const auto block = attached->blocks.find(*name);
        if (block == attached->blocks.end()) continue;
        for (const ScriptTable& table : block->second->tables) {
            const auto& v = table.values;
            // Four values are required so that the last one is not one of the three keywords. A
            // table of MONITOR, ART, FRAME and 12 gives 12; the first table that fits ends the
            // search.
            if (v.size() >= 4 && pyStr(v[0]) == "MONITOR" && pyStr(v[1]) == "ART" && pyStr(v[2]) == "FRAME" &&
                v.back().isInt())
                return v.back();
        }
    }
    return ScriptValue(0);
}

// ---- figures

Value setCurrentFigure(const Call& c) {
    World& w = c.world;
    std::string key = c.count() ? c.upper(0) : std::string();
    if (key == "PLAYER" && w.playerName()) key = *w.playerName();
    // ScriptVM::callFunction has already stored the requested name in the process before calling
    // the engine, so for a name that is known and not killed only the answer is left to give.
    if (!w.killedFigures.count(key) && (w.figures.contains(key) || w.data.figDefs.count(key))) return flag(true);
    // Otherwise the word is tried as a figure type, and the process gets the name of the figure
    // found, so that later calls refer to that one figure.
    const auto figure = firstFigureOfType(w, key);
    if (!figure) return flag(false);
    if (c.process) c.process->curFig = figure->name;
    return flag(true);
}

Value motionQuery(const Call& c) {
    const auto figure = c.name == "ISPLAYERSMOTION" ? c.world.player() : c.figure;
    if (!figure) return ScriptValue(0);
    const std::string m = c.upper(0);
    if (c.name == "MOTIONEXISTS") return flag(figure->assets && figure->assets->assets.motion(m));
    // A motion that has played to its end no longer counts, even while it is still the figure's
    // current one.
    return flag(figure->motion == m && !figure->finished);
}

Value velocityQuery(const Call& c) {
    const auto object = c.world.resolveVelocityObject(c.args[0], c.figure, c.process);
    if (!object) return ScriptValue(0);
    const std::int64_t v = c.name == "VELOCITYX" ? object->vx() : c.name == "VELOCITYY" ? object->vy() : object->vz();
    // Only the low 16 bits are kept and read as a signed number, so a velocity of 40000 comes back
    // as -25536.
    return ScriptValue(static_cast<std::int16_t>(static_cast<std::uint16_t>(v)));
}

Value keyPressed(const Call& c) {
    if (!c.isInt(0)) return ScriptValue(0);
    // Only the low byte of the code is compared, so 321 asks for the same key as 65.
    const std::int64_t k = c.args[0].asInt() & 0xFF;
    const auto holds = [k](const std::vector<std::int64_t>& keys) {
        return std::find(keys.begin(), keys.end(), k) != keys.end();
    };
    return flag(holds(c.world.keysHeld) || holds(c.world.keysCaptured));
}

Value isMyForm(const Call& c) {
    if (!c.figure) return ScriptValue(0);
    // A missing or empty name is warned about once, whereas a call without a current figure has
    // already returned 0 silently.
    if (!c.count() || c.text(0).empty()) {
        c.world.warnOnce("ISMYFORM: no form name");
        return ScriptValue(0);
    }
    return flag(GameText::upper(c.figure->type) == c.upper(0));
}

Value currentCameraIs(const Call& c) {
    if (!c.count()) return ScriptValue(0);
    const World& w = c.world;
    // A camera being switched to counts as current before the switch is complete; the default
    // camera serves only when neither of the others is set.
    const auto& current = w.switchingTo ? w.switchingTo : w.camera ? w.camera : w.defaultCamera;
    if (!current) return ScriptValue(0);
    const std::string a = c.upper(0);
    // The full name or its first three characters will do: for a camera ABC7 both ABC7 and ABC
    // match, but AB and ABC1 do not.
    return flag(a == *current || a == current->substr(0, 3));
}

Value coordinate(const Call& c) {
    const auto object = c.world.resolveProcessObject(c.process, c.args[0]);
    std::optional<Vec3> pos;
    if (object.item) pos = c.world.objectPosition(*object.item);
    else if (object.figure) pos = object.figure->pos;
    if (!pos) return ScriptValue(0);
    const int axis = c.name == "COORDX" ? 0 : c.name == "COORDY" ? 1 : 2;
    std::int64_t v = truncateToInt64((*pos)[axis]);
    // A figure's height includes the root offset of its frame. It is added before the shift below,
    // since both are in the finer unit.
    if (axis == 2 && object.figure) v = ScriptMath::add(v, object.figure->frameRootZ());
    // The shift divides by 256 and rounds down, also below zero: 1000 gives 3 and -1 gives -1.
    return ScriptValue(v >> 8);
}

Value aiOn(const Call& c) {
    if (!c.figure) {
        c.world.warnOnce("ISAION: no current figure");
        return ScriptValue(0);
    }
    return flag(c.figure->hold == 0);
}

Value gravityOn(const Call& c) {
    World& w = c.world;
    const std::string s = c.upper(0);
    const auto figure = w.makeFigure(s == "CURFIG" ? (c.process ? c.process->curFig : std::nullopt) : std::optional(s));
    if (figure) return flag(figure->gravity);
    // An item gives 0 either way; looking it up only decides whether the name deserves a warning.
    const bool item = s == "CURITEM" ? currentItem(w, c.process) != nullptr : w.firstItem(s) != nullptr;
    if (!item) w.warnOnce("ISGRAVITYON " + c.text(0) + ": no such object");
    return ScriptValue(0);
}

// ---- the table

std::unordered_map<std::string, FunctionRule> buildFunctionRules() {
    std::unordered_map<std::string, FunctionRule> r;
    const auto add = [&](std::initializer_list<const char*> names, FunctionRule rule) {
        // emplace keeps an existing entry, so for a name listed twice the earlier rule stays in
        // force.
        for (const char* name : names) r.emplace(name, rule);
    };
    add({"ANGLEFROMENEMY", "DISTFROMENEMY", "ATTACKRADIUS"},
        {0, [](const Call& c) -> Value { return ScriptValue(enemyQuery(c.world, c.figure, c.name)); }});
    add({"SUBTITLE", "MINORSUBTITLE"}, {0, [](const Call& c) -> Value {
            if (!c.world.vm.lock()) return std::nullopt;
            return ScriptValue(c.world.subtitle(c.args, c.name == "MINORSUBTITLE", std::nullopt));
        }});
    add({"SOUND", "AMBIENT"}, {1, sound});
    add({"GETSOUNDHANDLE"}, {0, soundHandle});
    add({"ISSOUNDPLAYING"}, {1, soundPlaying});
    add({"ISHANDLEPLAYING"}, {0, handlePlaying});
    add({"RANDOM"}, {2, random});
    add({"COUNTBITS"}, {3, countBitsFunction});
    add({"ISMONITORRUNNING"}, {0, monitorRunning});
    add({"MON_LISTGETINDEX"}, {0, listIndex});
    add({"MON_INVITEMFRAME"}, {0, inventoryFrame});
    add({"ISLEVEL"}, {0, [](const Call& c) -> Value { return flag(c.count() && c.upper(0) == c.world.level); }});
    add({"SETCURRENTFIGURE"}, {0, setCurrentFigure});
    for (const std::string& name : waypointFunctions())
        r.emplace(name, FunctionRule{2, [](const Call& c) -> Value {
                                 return ScriptValue(waypointQuery(c.world, c.process, c.name, c.args[0], c.args[1]));
                             }});
    add({"SETCURRENTITEM"}, {0, [](const Call& c) -> Value {
            return flag(c.count() && setCurrentItem(c.world, c.process, c.figure, c.text(0)));
        }});
    add({"ISCARRYING"}, {1, [](const Call& c) -> Value {
            return flag(isCarrying(c.world, c.figure, c.text(0), c.count() >= 2 ? std::optional(c.text(1)) : std::nullopt));
        }});
    add({"ISCARRYINGANYTHING"},
        {1, [](const Call& c) -> Value { return flag(isCarryingAnything(c.world, c.figure, c.upper(0), std::nullopt)); }});
    add({"ISMYMOTION", "ISPLAYERSMOTION", "MOTIONEXISTS"}, {1, motionQuery});
    add({"VELOCITYX", "VELOCITYY", "VELOCITYZ"}, {1, velocityQuery});
    add({"ISHIDDEN"}, {0, [](const Call& c) -> Value { return flag(c.figure && c.figure->hidden); }});
    add({"ISINVULNERABLE"}, {0, [](const Call& c) -> Value { return flag(c.figure && c.figure->invulnerable); }});
    add({"AMINTRIGGER"},
        {2, [](const Call& c) -> Value { return ScriptValue(amInTrigger(c.world, c.process, c.args[0], c.args[1])); }});
    add({"COMPASS"}, {0, [](const Call& c) -> Value { return ScriptValue(compass(c.world, c.figure)); }});
    add({"HEADING"}, {0, [](const Call& c) -> Value {
            return ScriptValue(headingQuery(c.world, c.process, c.count() ? c.args[0] : ScriptValue("CURFIG")));
        }});
    // The answer in combat is 64, not 1, so scripts that compare the value depend on it.
    add({"ISINCOMBATMODE"}, {0, [](const Call& c) -> Value { return ScriptValue(c.figure && c.figure->combat ? 64 : 0); }});
    add({"ISKEYPRESSED"}, {0, keyPressed});
    add({"ISMYFORM"}, {0, isMyForm});
    add({"AMINEXTENT"},
        {2, [](const Call& c) -> Value { return ScriptValue(amInExtent(c.world, c.process, c.args[0], c.args[1])); }});
    add({"ISCURRENTCAMERA"}, {0, currentCameraIs});
    add({"COORDX", "COORDY", "COORDZ"}, {1, coordinate});
    add({"DISTFROMEXTENT", "DISTFROMTRIGGER"}, {2, [](const Call& c) -> Value {
            return ScriptValue(distFromVolume(c.world, c.process, c.name, c.args[0], c.args[1]));
        }});
    add({"DISTFROMITEM", "2DDISTFROMITEM"},
        {0, [](const Call& c) -> Value { return ScriptValue(distFromCurrentItem(c.world, c.process, c.name)); }});
    add({"2DDISTFROMCOORDS"}, {3, [](const Call& c) -> Value {
            // The rule guarantees three arguments but not their kinds. Coordinates that are not
            // integers give no value, instead of being read as 0.
            if (!c.isInt(1) || !c.isInt(2)) return std::nullopt;
            return ScriptValue(distFromCoords2D(c.world, c.process, c.args[0], c.args[1].asInt(), c.args[2].asInt()));
        }});
    add({"FINDNEXTFIGURE"}, {0, [](const Call& c) -> Value { return ScriptValue(c.world.findFigure(c.process, false)); }});
    add({"FADE"}, {0, [](const Call& c) -> Value { return ScriptValue(fade(c.world, c.args)); }});
    add({"RUNFLIC", "PLAYFLIC", "WASALTPRESSED", "CREDITSSTATE", "GETOPTDATA"}, {0, [](const Call& c) -> Value {
            return ScriptValue(callShowFunction(c.world, c.name, c.args, c.process));
        }});
    add({"FIRE"}, {0, [](const Call& c) -> Value { return ScriptValue(fire(c.world, c.process, c.args)); }});
    add({"MAKEMISSILE"}, {0, [](const Call& c) -> Value { return ScriptValue(makeMissile(c.world, c.process, c.args)); }});
    add({"ISAION"}, {0, aiOn});
    add({"ISGRAVITYON"}, {1, gravityOn});
    add({"ISKEYBOARDCAPTURED"}, {0, [](const Call& c) -> Value { return flag(c.world.keyboardCaptured); }});
    add({"GETROOMAMBIENT", "GETCAMERAAMBIENT"}, {0, [](const Call& c) -> Value {
            const std::int64_t v = c.name == "GETROOMAMBIENT" ? c.world.roomAmbient : c.world.cameraAmbient;
            // An ambient value of 0 is reported to the script as -1.
            return ScriptValue(v == 0 ? -1 : v);
        }});
    add({"MODIFYVOLUMEOVERTIME", "MODIFYPITCHOVERTIME"},
        {0, [](const Call& c) -> Value { return ScriptValue(modifyOverTime(c.world, c.name, c.args)); }});
    return r;
}

} // namespace

std::optional<ScriptValue> callFunction(World& world, const std::string& name, const std::vector<ScriptValue>& args,
                                        const std::shared_ptr<ScriptProcess>& process,
                                        const std::shared_ptr<Figure>& figure) {
    // Built once and shared by later calls with whatever world they pass, which works because the
    // rules hold no reference to a world.
    static const std::unordered_map<std::string, FunctionRule> rules = buildFunctionRules();
    const auto rule = rules.find(name);
    // An unknown name and too short an argument list give the same empty result, and the handler
    // is not entered. Names are matched exactly, so they have to arrive in upper case.
    if (rule == rules.end() || args.size() < rule->second.needs) return std::nullopt;
    return rule->second.handle(Call{world, name, args, process, figure});
}

} // namespace tarnveil
