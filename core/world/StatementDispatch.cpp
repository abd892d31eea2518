/*
 * Takes the native calls a script makes and hands each to the code that carries it out.
 * World::call is the way in: it logs the call, notes names outside the modelled sets, looks up the
 * process's current figure and then branches to callStatement or callFunction. callStatement tries
 * the monitor prefix first, then a table of rules, and leaves the rest to the figure statements.
 * The handlers share one shape and work through the DispatchCall they are given, changing the
 * world, the calling process or the script machine's object records. Exceptions thrown during the
 * lookup or the dispatch end in World::call as a warning and a result of 0.
 */
#include <algorithm>
#include <exception>
#include <unordered_map>

#include "core/audio/SoundEffects.hpp"
#include "core/audio/SoundStatements.hpp"
#include "core/data/CutScenePlayer.hpp"
#include "core/data/GameText.hpp"
#include "core/figures/Figure.hpp"
#include "core/figures/FigureAI.hpp"
#include "core/figures/FigureStatements.hpp"
#include "core/figures/Forms.hpp"
#include "core/items/Explosions.hpp"
#include "core/items/FlatObjects.hpp"
#include "core/items/Item.hpp"
#include "core/items/ItemStatements.hpp"
#include "core/items/Leap.hpp"
#include "core/items/PhysStatements.hpp"
#include "core/items/VelocityObject.hpp"
#include "core/render/CameraSwitching.hpp"
#include "core/render/TextureStatements.hpp"
#include "core/render/Visibility.hpp"
#include "core/screens/MonitorStatements.hpp"
#include "core/screens/PaletteStatements.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/Dispatch.hpp"
#include "core/world/DispatchCall.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/IntegerGeometry.hpp"
#include "core/world/LevelChange.hpp"
#include "core/world/LogEntries.hpp"
#include "core/world/NativeHelpers.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

namespace {

using Call = DispatchCall;

using StatementHandler = void (*)(const Call&);
using Condition = bool (*)(const Call&);

// A statement's rule: with fewer arguments than it needs, or its condition failing, the statement goes on to the
// figure statements.
struct StatementRule {
    // The handlers index their arguments on the strength of this number, so lowering it for a rule
    // means checking its handler too.
    std::size_t needs = 0;
    // Null means that the argument count alone decides.
    Condition condition = nullptr;
    // Called without a null test, so each rule in the table has to set it.
    StatementHandler handle = nullptr;
};

// Puts a space before each text except the first; an empty list gives an empty string.
std::string spaceJoined(const std::vector<std::string>& texts) {
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? " " : "") + texts[i];
    return out;
}

// ---- camera control

void camera(const Call& c) {
    World& w = c.world;
    const std::string up = GameText::upper(c.args[0].str());
    const auto note = [&] {
        w.warnOnce("CAMERA " + spaceJoined(argumentTexts(c.args)) + ": logged only, no switch");
    };
    if (up == "UNLOCK") {
        w.scriptAuto = true;
        w.candidate.reset();
        return;
    }
    // Tested before the first word is compared with SHOW or AT, so a second word LOAD ends the
    // statement with nothing changed, whatever camera or keyword comes first.
    if (c.word(1, "LOAD")) return;
    if (up == "SHOW") {
        // With SHOW alone the previously shown picture stays recorded.
        if (c.count() >= 2) w.shownPicture = c.upper(1);
        note();
        return;
    }
    if (up == "AT" || c.word(1, "UNLOAD")) {
        note();
        return;
    }
    // The opposite of UNLOCK: scriptAuto goes off and stays off until a later UNLOCK. The
    // candidate is dropped in both cases, here before the switch is made.
    w.scriptAuto = false;
    w.candidate.reset();
    switchCamera(w, up, "script CAMERA (locked)");
}

// Only the word OFF disables the camera; any other second argument enables it again. Repeating
// either form changes nothing further.
void cameraAutoActivate(const Call& c) {
    const std::string cam = GameText::upper(c.args[0].str());
    if (c.word(1, "OFF"))
        c.world.disabled.insert(cam);
    else
        c.world.disabled.erase(cam);
}

// A first argument that is not a string leaves the followed name alone. The statement still counts
// as handled, because its rule has no condition that would pass it on to the figure statements.
void cameraFollow(const Call& c) {
    if (c.isStr(0)) c.world.follow = GameText::upper(c.args[0].str());
}

// Dereferences the figure and its camera list without a test, relying on the rule's condition that
// both exist. DEFINEVIEWINGCAMS starts from an empty list, while ADDVIEWINGCAMS extends the one
// there.
void viewingCams(const Call& c) {
    auto& cams = *c.figure->viewCams;
    if (c.name == "DEFINEVIEWINGCAMS") cams.clear();
    for (const ScriptValue& v : c.args) {
        if (!v.isStr()) continue;
        std::string cam = GameText::upper(v.str());
        // At most 30 names are kept, each once. With 29 in the list and two new names given, the
        // first is added and the second dropped.
        if (cams.size() >= 30 || std::find(cams.begin(), cams.end(), cam) != cams.end()) continue;
        cams.push_back(std::move(cam));
    }
}

// ---- figures and items

void createFigure(const Call& c) {
    World& w = c.world;
    std::vector<std::string> words = upperStringArguments(c.args);
    const bool player = indexOfPlayer(words).has_value();
    // The player entries must go before the words are counted, or one of them could be taken for
    // the type or the key.
    removePlayerEntries(words);
    if (words.empty()) return;
    const std::string type = words[0];
    // GUARD GUARD2 gives type GUARD and key GUARD2; GUARD alone serves as both.
    const std::string key = words.size() >= 2 ? words[1] : words[0];
    if (!w.figures.contains(key)) {
        if (auto assets = w.figureTypeAssets(type)) {
            const GameResources& res = *w.resources;
            auto figure = std::make_shared<Figure>(key, type, std::move(assets), res.figureProperty(key, type, "MY_SPEED", 512),
                                                   res.figureProperty(key, type, "ELASTICITY", 200));
            figure->aiType = key;
            figure->bouncy = res.figureProperty(key, type, "IS_BOUNCY", 0) != 0;
            figure->gravity = true;
            figure->setMotion("STAND", true, false, false, false);
            w.figures.setValue(figure, key);
            // A figure made again under a killed name no longer counts as killed.
            w.killedFigures.erase(key);
            if (const auto attached = w.vm.lock()) {
                const std::int64_t hp = res.figureProperty(key, type, "MAX HPS", 100);
                const std::string recordKey = w.objectKey(key);
                // A fresh record has ten values, with the hit points at index 0 and again at index
                // 5: without a property this is 100, 0, 0, 0, 0, 100, 0, 0, 0, 0. It passes
                // through guardGodWrite before it is stored, as in forceReload.
                attached->objects[recordKey] = attached->guardGodWrite(
                    recordKey, {ScriptValue(hp), 0, 0, 0, 0, ScriptValue(hp), 0, 0, 0, 0});
            }
        } else {
            w.warnOnce("CREATEFIGURE " + type + ": no such figure type");
        }
    }
    // Looked up again because the key may belong to an older figure, a new one, or none if the
    // type was unknown. In the last case the process keeps its current figure.
    const auto* made = w.figures.find(key);
    if (!made) return;
    if (c.process) c.process->curFig = key;
    // The player's figure loses its viewing camera list, so the rule for DEFINEVIEWINGCAMS and
    // ADDVIEWINGCAMS no longer accepts it and those statements pass to callFigure.
    if (player) {
        w.setPlayerName(key);
        (*made)->viewCams.reset();
    }
}

void createItem(const Call& c) {
    World& w = c.world;
    const std::string name = c.upper(0);
    const auto item = w.addItem(std::make_shared<Item>(name, name, c.figure ? std::optional(c.figure->name) : std::nullopt));
    // The key is read from the item that addItem returns, not from the name the script asked for.
    if (c.process) c.process->curItem = item->key;
    // Drops a record left under this key, so the new item does not start with the values of an
    // earlier one.
    if (const auto attached = w.vm.lock()) attached->objects.erase(item->key);
}

void individualize(const Call& c) {
    const auto item = currentItem(c.world, c.process);
    if (!item) return;
    individualizeItem(c.world, item, c.upper(1));
    // Read after individualizeItem, so that if the key changes there, the process holds the new
    // one.
    if (c.process) c.process->curItem = item->key;
}

void place(const Call& c) {
    const auto item = currentItem(c.world, c.process);
    if (!item) return;
    // The first argument goes over as text and the rest as values. The rule's minimum of one
    // argument keeps begin() + 1 within the vector.
    placeItem(c.world, c.figure, item, c.text(0), std::vector<ScriptValue>(c.args.begin() + 1, c.args.end()));
}

void killStatement(const Call& c) {
    // The || binds tighter than the ?:, so both an empty argument list and CURFIG select the
    // current figure; any other word goes to makeFigure.
    const auto target = c.count() == 0 || c.word(0, "CURFIG") ? c.figure : c.world.makeFigure(c.text(0));
    if (target) kill(c.world, target, c.process);
}

// ---- log entries and session statements

void addLogEntryStatement(const Call& c) {
    // Found before the entry is added, but used only if addLogEntry reports that it added one. A
    // first argument of hero then starts the level block HERO_LOG_ADDED for that figure.
    const auto figure = c.world.figureForValue(c.args[0]);
    const bool added = addLogEntry(c.world, c.text(0), c.text(1));
    if (added && figure) spawnLevelBlock(c.world, *figure, c.upper(0) + "_LOG_ADDED", nullptr);
}

// The entry is the last argument, so with three arguments the middle one is ignored.
void removeLogEntryStatement(const Call& c) { removeLogEntry(c.world, c.text(0), c.text(c.count() - 1)); }

void forceReload(const Call& c) {
    World& w = c.world;
    const auto hero = w.player();
    const auto attached = w.vm.lock();
    if (hero && attached) {
        const std::string key = w.objectKey(hero->name);
        std::vector<ScriptValue> record = attached->objectRecord(key);
        // A record stored empty counts as a fresh one.
        if (record.empty()) record.resize(10);
        // Index 0 is where createFigure stores the hit points; the other values of the record are
        // kept.
        record[0] = ScriptValue(-1);
        attached->objects[key] = attached->guardGodWrite(key, std::move(record));
    }
    // Reached even without a player or a script machine; only the change to the record depends on
    // those.
    w.openOptions(2);
    if (c.process) c.process->waitPred = [] { return true; };
}

// ---- physics flags and velocities

void gravity(const Call& c) {
    const bool on = c.word(1, "ON");
    if (c.count() < 2) return;
    if (c.word(0, "CURFIG") && c.figure) {
        c.figure->gravity = on;
    } else if (c.word(0, "CURITEM")) {
        if (const auto item = currentItem(c.world, c.process)) {
            // Loading comes before the flag is set, so nothing it fills in can replace the value
            // the script asked for.
            c.world.loadItemPhysics(*item);
            item->gravity = on;
        }
    }
}

void collisions(const Call& c) {
    // The flag has the opposite sense to the statement: CURFIG ON clears noCollide, while CURFIG
    // OFF, or CURFIG by itself, sets it.
    const bool off = c.count() == 1 || !c.word(1, "ON");
    if (c.word(0, "CURFIG") && c.figure) c.figure->noCollide = off;
}

// Any second argument other than ON turns bouncing off. The target is the current figure only for
// CURFIG; other names go through makeFigure.
void bounciness(const Call& c) {
    const auto target = c.word(0, "CURFIG") ? c.figure : c.world.makeFigure(c.upper(0));
    if (target) target->bouncy = c.word(1, "ON");
}

// Serves STOPVELOCITY, SETVELOCITY and LEAP. The integer arguments are read without a check here,
// since the rules for the last two test them before this runs.
void velocity(const Call& c) {
    auto object = c.world.resolveVelocityObject(c.args[0], c.figure, c.process);
    if (!object) return;
    if (c.name == "STOPVELOCITY") {
        object->setVx(0);
        object->setVy(0);
        object->setVz(0);
        // Stopping clears the step as well as the three velocities; SETVELOCITY leaves the step as
        // it was.
        object->setStep({0, 0, 0});
    } else if (c.name == "SETVELOCITY") {
        object->setVx(low32Signed(c.args[1].asInt()));
        object->setVy(low32Signed(c.args[2].asInt()));
        object->setVz(low32Signed(c.args[3].asInt()));
    } else {
        const std::size_t n = c.count();
        // The two numbers are counted from the end. With three arguments they are at indexes 1 and
        // 2; with four they move to 2 and 3, and index 1 is passed as the optional value.
        leap(c.world, *object, c.args[n - 2].asInt(), c.args[n - 1].asInt(), n >= 4 ? std::optional(c.args[1]) : std::nullopt);
    }
}

// ---- sound stops and music

// The live process of a sound handle argument that runs a timed sound.
bool timedSound(const Call& c, std::int64_t& handle) {
    const auto attached = c.world.vm.lock();
    if (!attached || !c.isInt(0)) return false;
    handle = c.args[0].asInt();
    const auto process = attached->process(handle);
    return process && process->block && process->block->name == "TIMED";
}

void stopSoundStatement(const Call& c) {
    std::int64_t handle = 0;
    if (timedSound(c, handle)) stopSound(c.world, handle);
}

void stopAllSounds(const Call& c) {
    if (!c.world.vm.lock()) return;
    // Loops over a copy, so the iteration stays valid if stopSound changes the world's list.
    const auto handles = c.world.soundHandles;
    for (const auto& sound : handles) stopSound(c.world, sound.handle);
}

void stopAmbient(const Call& c) {
    std::int64_t handle = 0;
    // Asks for more than stopSoundStatement does: the handle must also be among the sound loops,
    // and its voice is released instead of the sound being stopped.
    if (timedSound(c, handle) && c.world.soundLoops.count(handle)) releaseVoice(c.world, handle);
}

// Keeps the latest value and also appends it to a log with the current tick, so repeating the same
// music adds another entry.
void music(const Call& c) {
    c.world.currentMusic = c.args[0];
    c.world.musicLog.push_back(World::MusicChange{c.world.vmTick(), c.args[0]});
}

// ---- APPLY and AI

void apply(const Call& c) {
    const auto target = c.word(0, "CURFIG") ? c.figure : c.world.makeFigure(c.text(0));
    applyTexture(c.world, target, c.args);
}

void ai(const Call& c) {
    const std::vector<std::string> words = upperArgumentTexts(c.args);
    // The second word names a figure unless it is missing or is NO_STOP_MOTION. OFF NO_STOP_MOTION
    // thus acts on the current figure and keeps its motion, while ON GUARD acts on GUARD and
    // passes true for stopping its motion.
    const bool own = words.size() == 1 || words[1] == "NO_STOP_MOTION";
    const auto target = own ? c.figure : c.world.makeFigure(words[1]);
    if (target) {
        const bool keepMotion = std::find(words.begin() + 1, words.end(), "NO_STOP_MOTION") != words.end();
        switchAI(c.world, *target, words[0] == "ON", !keepMotion, c.process);
    } else if (words.size() != 1 || c.figure) {
        c.world.warnOnce("AI " + spaceJoined(words) + ": no such figure");
    }
}

// ---- the table

bool firstIsString(const Call& c) { return c.isStr(0); }

// Builds the table that callStatement keeps. Names sharing a handler get the same rule, and the
// handler tells them apart by the call's name. Since emplace keeps an existing entry, a name added
// twice would retain its first rule. Handlers are plain function pointers, so the lambdas here
// cannot capture anything.
std::unordered_map<std::string, StatementRule> buildStatementRules() {
    std::unordered_map<std::string, StatementRule> r;
    const auto add = [&](std::initializer_list<const char*> names, StatementRule rule) {
        for (const char* name : names) r.emplace(name, rule);
    };
    const auto monitor = [](const Call& c) { callMonitor(c.world, c.name, c.args, c.process); };
    add({"ADDENTRY", "REMOVEENTRY"}, {0, nullptr, monitor});
    add({"EXIT"}, {0, nullptr, [](const Call& c) { c.world.exitRequested = true; }});
    add({"ADDLOGENTRY"}, {2, nullptr, addLogEntryStatement});
    add({"REMOVELOGENTRY"}, {2, nullptr, removeLogEntryStatement});
    add({"CAMERA"}, {1, firstIsString, camera});
    add({"LOADLEVEL"}, {1, nullptr, [](const Call& c) { loadLevelStatement(c.world, c.args, c.process); }});
    add({"KILL"}, {0, nullptr, killStatement});
    add({"CREATEFIGURE"}, {1, nullptr, createFigure});
    add({"CREATEITEM"}, {1, nullptr, createItem});
    // With any other first word the statement is not dropped but goes on to the figure statements.
    add({"INDIVIDUALIZE"}, {2, [](const Call& c) { return c.word(0, "CURITEM"); }, individualize});
    add({"PLACEITEM"}, {1, nullptr, place});
    add({"MAKEFLATOBJECT"}, {0, nullptr, [](const Call& c) { makeFlatObject(c.world, c.process, c.args); }});
    add({"EXPLODE"}, {0, nullptr, [](const Call& c) { explode(c.world, c.process, c.args); }});
    add({"THROWCURITEM"}, {0, nullptr, [](const Call& c) { throwCurrentItem(c.world, c.process, c.args); }});
    add({"SETFLOOROFPHYS"}, {0, nullptr, [](const Call& c) { setFloorOfPhys(c.world, c.args); }});
    add({"TELEPORTALLONPHYS"}, {0, nullptr, [](const Call& c) { teleportAllOnPhys(c.world, c.args); }});
    add({"SETVOLUME", "SETPITCH", "ADDTOPITCH", "REPLACESOUND", "REVERTSOUND", "BANKINSFX", "SETSOUNDCACHE",
         "REVERTSOUNDCACHE"},
        {0, nullptr, [](const Call& c) { callSound(c.world, c.name, c.args); }});
    add({"ANIMATE"}, {0, nullptr, [](const Call& c) { animate(c.world, c.process, c.args); }});
    add({"SETREFERENT"}, {0, nullptr, [](const Call& c) { setReferent(c.world, c.process, c.args); }});
    add({"INCVIRTUALSECONDS"}, {0, nullptr, [](const Call& c) { incVirtualSeconds(c.world, c.args); }});
    add({"FORCERELOAD"}, {0, nullptr, forceReload});
    add({"CHANGEMYFORM"}, {0, nullptr, [](const Call& c) { changeMyForm(c.world, c.process, c.args); }});
    add({"GRABCRITTER"}, {0, nullptr, [](const Call& c) { grabCritter(c.world, c.process, c.args); }});
    add({"RELEASEFROMLIMB"}, {0, nullptr, [](const Call& c) { releaseFromLimb(c.world, c.process, c.args); }});
    add({"FREEHAND"}, {0, nullptr, [](const Call& c) { freeHand(c.world, c.process, c.args); }});
    add({"CHANGEPALETTE", "RUMBLE", "CAPTION", "SET_PTR_MOVEMENT", "SET_PTR_PRESS_TIME"},
        {0, nullptr, [](const Call& c) { callPresentation(c.world, c.name, c.args, c.process); }});
    add({"STARTFLIC", "STOPFLIC", "SETFLICRATE", "FLICLOOP", "FREEZE", "THAW", "MENU", "UNMENU", "ADDKEY"},
        {0, nullptr, [](const Call& c) { callShow(c.world, c.name, c.args, c.process); }});
    add({"KILLCURITEM"}, {0, nullptr, [](const Call& c) { killCurrentItem(c.world, c.process); }});
    add({"CAMERAAUTOACTIVATE"}, {2, firstIsString, cameraAutoActivate});
    add({"CAMERAFOLLOW"}, {1, nullptr, cameraFollow});
    add({"FINDFIRSTFIGURE"}, {0, nullptr, [](const Call& c) { c.world.findFigure(c.process, true); }});
    add({"GRAVITY"}, {1, nullptr, gravity});
    add({"COLLISIONS"}, {1, nullptr, collisions});
    add({"BOUNCINESS"}, {2, nullptr, bounciness});
    add({"STOPVELOCITY"}, {1, nullptr, velocity});
    add({"SETVELOCITY"}, {4, [](const Call& c) { return c.isInt(1) && c.isInt(2) && c.isInt(3); }, velocity});
    // Subtracting from the count cannot wrap below zero, because callStatement checks for three
    // arguments before it asks the condition.
    add({"LEAP"}, {3, [](const Call& c) { return c.isInt(c.count() - 2) && c.isInt(c.count() - 1); }, velocity});
    add({"LINKMETOCAMERAS"}, {1, nullptr, [](const Call& c) { linkMeToCameras(c.world, c.process, c.args); }});
    add({"DEFINEVIEWINGCAMS", "ADDVIEWINGCAMS"},
        {0, [](const Call& c) { return c.figure && c.figure->viewCams.has_value(); }, viewingCams});
    add({"STOPSOUND"}, {1, nullptr, stopSoundStatement});
    add({"STOPALLSOUNDS"}, {0, nullptr, stopAllSounds});
    add({"STOPAMBIENT"}, {1, nullptr, stopAmbient});
    add({"MUSIC"}, {1, nullptr, music});
    add({"CAPTUREKEYBOARD"}, {0, nullptr, [](const Call& c) { captureKeyboard(c.world, c.process, c.args); }});
    add({"RELEASEKEYBOARD"}, {0, nullptr, [](const Call& c) { releaseKeyboard(c.world); }});
    add({"APPLY"}, {1, nullptr, apply});
    add({"AI"}, {1, nullptr, ai});
    return r;
}

NameSet nameSet(std::initializer_list<const char*> names) { return NameSet(names.begin(), names.end()); }

// The prefix alone decides: MON_ by itself matches, MON does not.
bool isMonitorName(const std::string& name) { return name.size() >= 4 && name.compare(0, 4, "MON_") == 0; }

} // namespace

// Used by World::call to decide whether to note a statement as unmodelled; it does not control
// dispatch. A statement added to the table but not here would run and still be noted as ignored.
const NameSet& modelledStatements() {
    static const NameSet names = nameSet({
        "EXIT", "JUMPON", "STARTFLIC", "STOPFLIC", "SETFLICRATE", "FLICLOOP", "FREEZE", "THAW", "MENU", "UNMENU",
        "ADDKEY", "DEBUG", "DEBUGINFO", "CAPTION", "CHANGEPALETTE", "RUMBLE", "SET_PTR_MOVEMENT", "SET_PTR_PRESS_TIME",
        "ADDAVOIDANCEPOINT", "ADDENTRY", "ADDLOGENTRY", "ADDTOPITCH", "ADDVIEWINGCAMS", "AI", "ANIMATE", "APPLY",
        "BANKINSFX", "BOUNCINESS", "CAMERA", "CAMERAAUTOACTIVATE", "CAMERAFOLLOW", "CAPTUREKEYBOARD", "CHANGEMYFORM",
        "COLLISIONS", "COMBATMODE", "CONFRONTENEMY", "CREATEFIGURE", "CREATEITEM", "DAMAGE", "DEFINEENEMY",
        "DEFINEVIEWINGCAMS", "EXPLODE", "FACE", "FINDFIRSTFIGURE", "FLOATATHEIGHT", "FORCERELOAD", "FREEHAND", "GO",
        "GRABCRITTER", "GRAVITY", "INCVIRTUALSECONDS", "INDIVIDUALIZE", "INVULNERABLE", "KILL", "KILLCURITEM", "LEAP",
        "LINKMETOCAMERAS", "LOADLEVEL", "MAKEFLATOBJECT", "MOTION", "MUSIC", "PLACEITEM", "RELEASEFROMLIMB",
        "RELEASEKEYBOARD", "REMOVEAVOIDANCEPOINT", "REMOVEENTRY", "REMOVELOGENTRY", "REPLACESOUND", "REVERTSOUND",
        "REVERTSOUNDCACHE", "SETAI", "SETFLOOROFPHYS", "SETPITCH", "SETREFERENT", "SETSOUNDCACHE", "SETVELOCITY",
        "SETVOLUME", "SNAPTOPOSE", "SPARWITHPLAYER", "STOPALLSOUNDS", "STOPAMBIENT", "STOPMOTION", "STOPSOUND",
        "STOPVELOCITY", "TELEPORTALLONPHYS", "THROWCURITEM", "TURN", "TURNTOENEMY",
    });
    return names;
}

// The same check for functions, which World::call passes to callFunction whether or not they are
// listed.
const NameSet& modelledFunctions() {
    static const NameSet names = nameSet({
        "AMBIENT", "AMINEXTENT", "AMINTRIGGER", "ANGLEFROMENEMY", "ATTACKRADIUS", "COMPASS", "COORDX", "COORDY",
        "COORDZ", "COUNTBITS", "DISTFROMENEMY", "DISTFROMEXTENT", "DISTFROMITEM", "DISTFROMTRIGGER", "2DDISTFROMCOORDS",
        "2DDISTFROMITEM", "FADE", "RUNFLIC", "PLAYFLIC", "WASALTPRESSED", "CREDITSSTATE", "GETOPTDATA",
        "FINDNEXTFIGURE", "FIRE", "MAKEMISSILE", "GETCAMERAAMBIENT", "GETROOMAMBIENT", "GETSOUNDHANDLE", "HEADING",
        "ISAION", "ISGRAVITYON", "ISKEYBOARDCAPTURED", "ISCARRYING", "ISCARRYINGANYTHING", "ISCURRENTCAMERA",
        "ISHANDLEPLAYING", "ISHIDDEN", "ISINCOMBATMODE", "ISINVULNERABLE", "ISKEYPRESSED", "ISLEVEL",
        "ISMONITORRUNNING", "ISMYFORM", "ISMYMOTION", "ISPLAYERSMOTION", "ISSOUNDPLAYING", "MINORSUBTITLE",
        "MODIFYPITCHOVERTIME", "MODIFYVOLUMEOVERTIME", "MOTIONEXISTS", "RANDOM", "SETCURRENTFIGURE", "SETCURRENTITEM",
        "SOUND", "SUBTITLE", "VELOCITYX", "VELOCITYY", "VELOCITYZ", "DISTFROMWAYPOINT", "2DDISTFROMWAYPOINT",
        "ANGLEFROMWAYPOINT", "AMINWAYPOINT",
    });
    return names;
}

// These four names also appear in modelledFunctions, so a change to one set has to be matched in
// the other.
const NameSet& waypointFunctions() {
    static const NameSet names = nameSet({"DISTFROMWAYPOINT", "2DDISTFROMWAYPOINT", "ANGLEFROMWAYPOINT", "AMINWAYPOINT"});
    return names;
}

void callStatement(World& world, const std::string& name, const std::vector<ScriptValue>& args,
                   const std::shared_ptr<ScriptProcess>& process, const std::shared_ptr<Figure>& figure) {
    // Built on the first call and shared by all later ones.
    static const std::unordered_map<std::string, StatementRule> rules = buildStatementRules();
    const Call call{world, name, args, process, figure};
    // Comes before the table, so a rule whose name began with MON_ would never be reached.
    if (isMonitorName(name)) {
        callMonitor(world, name, args, process);
        return;
    }
    if (const auto rule = rules.find(name); rule != rules.end()) {
        const StatementRule& r = rule->second;
        // The count is tested first because conditions may index the arguments directly.
        if (args.size() >= r.needs && (!r.condition || r.condition(call))) {
            r.handle(call);
            return;
        }
    }
    // Reached by names without a rule, such as GO or TURN, and by those whose rule turned the call
    // down. Without a current figure nothing happens.
    if (figure) callFigure(world, name, args, process, figure);
}

ScriptValue World::call(CallKind kind, const std::string& name, const std::vector<ScriptValue>& args,
                        const std::shared_ptr<ScriptProcess>& process) {
    // Logged before anything runs, so a call that later fails is recorded as well.
    if (recordLog) log.push_back(entryFor(kind, name, args, process));
    const bool statement = kind == CallKind::stmt;
    if (!isMonitorName(name) && !(statement ? modelledStatements() : modelledFunctions()).count(name)) {
        std::string note = name + (statement ? ": unmodelled statement (ignored)" : ": unmodelled function (ignored)");
        // Each note is stored once, in the order first met. The call still goes on to dispatch.
        if (std::find(unmodelled.begin(), unmodelled.end(), note) == unmodelled.end()) unmodelled.push_back(std::move(note));
    }
    try {
        // CREATEFIGURE chooses its own figure, so the process's current one is not looked up or
        // made for it. The lookup sits inside the try, so a failure there also ends as a warning.
        const auto figure = name == "CREATEFIGURE" ? nullptr : makeFigure(process ? process->curFig : std::nullopt);
        if (statement) {
            callStatement(*this, name, args, process, figure);
            return ScriptValue(0);
        }
        // A function that yields no value gives the script 0, the same result as a statement.
        return callFunction(*this, name, args, process, figure).value_or(ScriptValue(0));
    } catch (const std::exception& e) {
        // A native that fails is skipped like any other problem of the running game.
        warnOnce(name + ": " + e.what());
        // Changes made before the exception stay in place; only the rest of the call is skipped.
        return ScriptValue(0);
    }
}

} // namespace tarnveil
