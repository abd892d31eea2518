/*
 * Sends script statements and functions by name into a World and checks what they change. A Game
 * holds a small running game, its VM and one process. Its stmt and fn pass a name and arguments
 * through World::call, and the tests then read the effect from the world's fields, the process's
 * current figure and item, or the VM's globals and objects. State stays in a Game from one call to
 * the next, so the order of calls within a test matters. The last two tests also run real scripts,
 * to show how a call behaves when a script makes it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "core/script/ScriptVM.hpp"
#include "core/world/Dispatch.hpp"
#include "core/world/World.hpp"
#include "demo/ScriptTokenizer.hpp"
#include "tests/support/WorldFixture.hpp"
#include "core/data/GameText.hpp"

using namespace tarnveil;

namespace dispatch_test {

using namespace tarnveil::fixtures;

namespace {

using Args = std::vector<ScriptValue>;
using Texts = std::vector<std::string>;

ScriptValue list(Args items) { return ScriptValue::list(std::move(items)); }

// A running small game with one process to call from, whose current figure is GUARD1.
struct Game {
    // Members are initialised in the order they are declared. The reference w points into
    // game.world, and vm points at either the game's VM or the spare one, so game and spare have
    // to stay above the references that use them.
    RunningGame game;
    World& w;
    std::shared_ptr<ScriptVM> spare; // stands in for the interpreter of a World without one
    ScriptVM& vm;
    std::shared_ptr<ScriptProcess> p;

    // With withVM false the scripts argument is ignored, vm is bound to the spare interpreter so
    // that tests can still name it, and the caller is a bare process that belongs to no VM.
    explicit Game(const std::string& scripts = "", bool withVM = true)
        : game(RunningGame::start(GameBuilder::smallGame(), "TITLE", withVM)), w(*game.world),
          spare(withVM ? nullptr : ScriptVM::create(nullptr, nullptr)), vm(withVM ? *game.vm : *spare) {
        if (withVM && !scripts.empty()) game.vm->load(decodeScriptText(scripts, ScriptSymbols()));
        // nativeHandle gives a number for a new process called CALLER, and process turns that
        // number into the object which the calls below pass along.
        p = withVM ? game.vm->process(game.vm->nativeHandle("CALLER", "level")) : std::make_shared<ScriptProcess>();
        p->curFig = "GUARD1";
        p->curItem = "SWORD";
    }
    // stmt and fn differ only in the kind they pass. Both use the same process, so a current
    // figure or item changed by one call is what the next call starts from.
    ScriptValue stmt(const std::string& name, const Args& args = {}) { return w.call(CallKind::stmt, name, args, p); }
    ScriptValue fn(const std::string& name, const Args& args = {}) { return w.call(CallKind::function, name, args, p); }
    // Gives null for a key that is not in the world. The shared pointer keeps a figure readable in
    // a test even after the world has dropped it.
    std::shared_ptr<Figure> figure(const std::string& key) const {
        const auto* f = w.figures.find(key);
        return f ? *f : nullptr;
    }
};

} // namespace

// The fixed sizes make an added or dropped name show up here, so a deliberate change to either set
// must change its number too. The waypoint functions have to be a subset of the modelled ones.
TEST(DispatchTest, NameSets) {
    EXPECT_EQ(modelledStatements().size(), 88u);
    EXPECT_EQ(modelledFunctions().size(), 62u);
    for (const auto& name : waypointFunctions()) EXPECT_EQ(modelledFunctions().count(name), 1u) << name;
}

// Every name with no arguments, typical ones and wrong-typed ones: nothing fails, statements give 0, and only
// names outside the modelled sets are noted.
TEST(DispatchTest, EveryNameWithAnyArguments) {
    // Covers a call with nothing, keywords with numbers, mixed types, selectors in lower case,
    // lists beside the two ends of the 64-bit range, zeros, and empty strings. The smallest value
    // is written as a subtraction because its digits alone do not fit a signed 64-bit literal
    // before the minus sign is applied.
    const std::vector<Args> argumentSets = {
        {},
        {"CURFIG", "ON", 2, 3},
        {"GUARD1", "START", 70000, -1, "x"},
        {"curitem", "guard2", "NO_STOP_MOTION"},
        {list({1, "a"}), list({}), -9223372036854775807 - 1, 9223372036854775807},
        {0, 0, 0, 0, 0},
        {"", ""},
    };
    std::vector<std::pair<CallKind, std::string>> calls;
    for (const auto& name : modelledStatements()) calls.emplace_back(CallKind::stmt, name);
    for (const auto& name : modelledFunctions()) calls.emplace_back(CallKind::function, name);
    // These are tried as both kinds, down to the bare prefix. The empty unmodelled list further
    // down shows that a name starting with MON_ is not reported as unknown.
    for (const char* name : {"MON_START", "MON_LISTGETINDEX", "MON_INVITEMFRAME", "MON_"}) {
        calls.emplace_back(CallKind::stmt, name);
        calls.emplace_back(CallKind::function, name);
    }
    for (const bool withVM : {true, false}) {
        // One Game serves all calls of a round, so later names meet whatever the earlier ones left
        // behind: killed figures, another level, a changed current item. A handler has to cope
        // with that as well as with odd arguments.
        Game g("", withVM);
        for (const auto& [kind, name] : calls) {
            for (const Args& args : argumentSets) {
                const ScriptValue result = g.w.call(kind, name, args, g.p);
                // Only statements have a fixed result. What a function gives depends on the world,
                // so for functions the check is that the call returns at all.
                if (kind == CallKind::stmt) {
                    EXPECT_EQ(result, ScriptValue(0)) << name;
                }
            }
        }
        // The text after << is evaluated only when the expectation fails, so front() is not called
        // on an empty list.
        EXPECT_TRUE(g.w.unmodelled.empty()) << g.w.unmodelled.front();
        // Two rounds make four calls but only two notes: a name is noted once as a statement and
        // once as a function.
        for (int i = 0; i < 2; ++i) {
            g.stmt("NOTANAME", {1});
            g.fn("NOTANAME");
        }
        EXPECT_EQ(g.w.unmodelled, (Texts{"NOTANAME: unmodelled statement (ignored)", "NOTANAME: unmodelled function (ignored)"}));
        if (withVM) {
            // One entry for each call. With 88 statements, 62 functions and the 4 extra names as
            // both kinds there are 158 calls; times 7 argument sets that is 1106, and the four
            // NOTANAME calls make 1110.
            EXPECT_EQ(g.w.log.size(), calls.size() * argumentSets.size() + 4);
        }
    }
}

// What each rule of the World's own does, name by name.
TEST(DispatchTest, RulesTheWorldServes) {
    // act makes the calls and check looks at the result afterwards. The two are kept apart so that
    // the loop at the end can give each case a Game of its own; what names the case in a failure
    // message.
    struct Case {
        const char* what;
        std::function<void(Game&)> act;
        std::function<void(Game&)> check;
    };
    const std::vector<Case> cases = {
        {"EXIT", [](Game& g) { g.stmt("EXIT"); }, [](Game& g) { EXPECT_TRUE(g.w.exitRequested); }},
        {"CAMERA UNLOCK",
         [](Game& g) {
             // Both fields start at the opposite of what is expected, so the check passes only if
             // UNLOCK itself turns scriptAuto back on and clears the candidate.
             g.w.scriptAuto = false;
             g.w.candidate = "CAM2";
             g.stmt("CAMERA", {"unlock"});
         },
         [](Game& g) {
             EXPECT_TRUE(g.w.scriptAuto);
             EXPECT_EQ(g.w.candidate, std::nullopt);
         }},
        {"CAMERA name LOAD",
         [](Game& g) { g.stmt("CAMERA", {"cam2", "load"}); },
         [](Game& g) {
             // The name is followed by LOAD, so the camera does not change. Unlike UNLOAD in the
             // next case, this leaves no warning.
             EXPECT_EQ(g.w.camera, std::nullopt);
             EXPECT_TRUE(g.w.warnings.empty());
         }},
        {"CAMERA name UNLOAD",
         [](Game& g) { g.stmt("CAMERA", {"cam2", "Unload", 3}); },
         [](Game& g) {
             EXPECT_EQ(g.w.camera, std::nullopt);
             // The warning repeats the arguments in the script's own spelling, including the extra
             // 3, whereas names that are stored are put in upper case.
             EXPECT_EQ(g.w.warnings, Texts{"CAMERA cam2 Unload 3: logged only, no switch"});
         }},
        {"CAMERA SHOW",
         [](Game& g) { g.stmt("CAMERA", {"show", "pic"}); },
         [](Game& g) {
             // SHOW does two things: it keeps the picture's name and still leaves the same warning
             // as the other forms that switch nothing.
             EXPECT_EQ(g.w.shownPicture, "PIC");
             EXPECT_EQ(g.w.warnings, Texts{"CAMERA show pic: logged only, no switch"});
         }},
        {"CAMERA AT",
         [](Game& g) { g.stmt("CAMERA", {"AT", 1, 2}); },
         [](Game& g) { EXPECT_EQ(g.w.warnings, Texts{"CAMERA AT 1 2: logged only, no switch"}); }},
        {"CAMERA name",
         [](Game& g) { g.stmt("CAMERA", {"cam2"}); },
         [](Game& g) {
             // A name alone is the form that really switches. It also turns scriptAuto off, which
             // is the lock that CAMERA UNLOCK above takes away again, and records one change with
             // its reason.
             EXPECT_EQ(g.w.camera, "CAM2");
             EXPECT_FALSE(g.w.scriptAuto);
             ASSERT_EQ(g.w.cameraChanges.size(), 1u);
             EXPECT_EQ(g.w.cameraChanges[0].reason, "script CAMERA (locked)");
         }},
        {"CAMERA integer",
         [](Game& g) { g.stmt("CAMERA", {2}); },
         [](Game& g) {
             // A number is not taken as a camera name, so there is neither a switch nor a lock.
             EXPECT_EQ(g.w.camera, std::nullopt);
             EXPECT_TRUE(g.w.scriptAuto);
         }},
        {"CREATEITEM",
         [](Game& g) {
             // The small game already has a SWORD, so the new one gets the key SWORD#2. A record
             // left under that key from before must be gone afterwards, or the new item would
             // start with old values.
             g.vm.objects["SWORD#2"] = intValues({5});
             g.stmt("CREATEITEM", {"sword"});
         },
         [](Game& g) {
             const auto item = *g.w.items.find("SWORD#2");
             EXPECT_EQ(item->type, "SWORD");
             // The new item belongs to the process's current figure and becomes its current item,
             // so a following CURITEM means the new sword.
             EXPECT_EQ(item->owner, "GUARD1");
             EXPECT_EQ(g.p->curItem, "SWORD#2");
             EXPECT_EQ(g.vm.objects.count("SWORD#2"), 0u);
         }},
        {"INDIVIDUALIZE CURITEM",
         [](Game& g) { g.stmt("INDIVIDUALIZE", {"CurItem", "blade"}); },
         [](Game& g) {
             // The item moves to the new key and the old key disappears. The process's current
             // item has to follow, since SWORD no longer leads to anything.
             EXPECT_TRUE(g.w.items.contains("BLADE"));
             EXPECT_FALSE(g.w.items.contains("SWORD"));
             EXPECT_EQ(g.p->curItem, "BLADE");
         }},
        {"CAMERAAUTOACTIVATE",
         [](Game& g) {
             // Traced: CAM1 goes off, CAM2 goes off, CAM1 comes on again, and the last call has no
             // ON or OFF and changes nothing. Only CAM2 is left in the disabled set.
             g.stmt("CAMERAAUTOACTIVATE", {"cam1", "off"});
             g.stmt("CAMERAAUTOACTIVATE", {"cam2", "OFF"});
             g.stmt("CAMERAAUTOACTIVATE", {"CAM1", "on"});
             g.stmt("CAMERAAUTOACTIVATE", {"CAM2"});
         },
         [](Game& g) { EXPECT_EQ(g.w.disabled, std::set<std::string>{"CAM2"}); }},
        {"CAMERAFOLLOW",
         [](Game& g) {
             g.stmt("CAMERAFOLLOW", {"guard1"});
             // The number is ignored and does not clear the figure being followed, so GUARD1 from
             // the call before remains.
             g.stmt("CAMERAFOLLOW", {5});
         },
         [](Game& g) { EXPECT_EQ(g.w.follow, "GUARD1"); }},
        {"FINDFIRSTFIGURE",
         [](Game& g) {
             // The current figure names nobody in the world, and the statement replaces it with
             // the first figure, GUARD1.
             g.p->curFig = "NOBODY";
             g.stmt("FINDFIRSTFIGURE");
         },
         [](Game& g) { EXPECT_EQ(g.p->curFig, "GUARD1"); }},
        {"GRAVITY CURFIG and CURITEM",
         [](Game& g) {
             g.stmt("GRAVITY", {"curfig", "off"});
             g.stmt("GRAVITY", {"CURITEM", "OFF"});
         },
         [](Game& g) {
             EXPECT_FALSE(g.figure("GUARD1")->gravity);
             EXPECT_FALSE((*g.w.items.find("SWORD"))->gravity);
             // Switching an item's gravity also sets physicsLoaded. The next case shows that
             // without ON or OFF the item ends with gravity on and physicsLoaded false.
             EXPECT_TRUE((*g.w.items.find("SWORD"))->physicsLoaded);
         }},
        {"GRAVITY CURITEM alone",
         [](Game& g) { g.stmt("GRAVITY", {"CURITEM"}); },
         [](Game& g) {
             EXPECT_TRUE((*g.w.items.find("SWORD"))->gravity);
             EXPECT_FALSE((*g.w.items.find("SWORD"))->physicsLoaded);
         }},
        {"COLLISIONS",
         [](Game& g) { g.stmt("COLLISIONS", {"CURFIG"}); },
         [](Game& g) { EXPECT_TRUE(g.figure("GUARD1")->noCollide); }},
        {"COLLISIONS ON",
         [](Game& g) {
             // noCollide is the inverse of the word in the script: ON clears it, and the bare
             // statement in the case above sets it. It starts true here so that ON has something
             // to clear.
             g.figure("GUARD1")->noCollide = true;
             g.stmt("COLLISIONS", {"CURFIG", "on"});
             g.stmt("COLLISIONS", {"GUARD2", "off"}); // only the current figure
         },
         [](Game& g) {
             EXPECT_FALSE(g.figure("GUARD1")->noCollide);
             EXPECT_FALSE(g.figure("GUARD2")->noCollide);
         }},
        {"BOUNCINESS",
         [](Game& g) {
             // Unlike COLLISIONS, this statement also reaches a figure given by name that is not
             // the current one.
             g.stmt("BOUNCINESS", {"guard2", "ON"});
             g.stmt("BOUNCINESS", {"CURFIG", "on"});
         },
         [](Game& g) {
             EXPECT_TRUE(g.figure("GUARD2")->bouncy);
             EXPECT_TRUE(g.figure("GUARD1")->bouncy);
         }},
        {"SETVELOCITY and STOPVELOCITY",
         [](Game& g) {
             // The shift binds before the |, so the third value is 4294967296 + 5. The high bit
             // does not survive the store and 5 is left, as the check shows.
             g.stmt("SETVELOCITY", {"CURFIG", 1, -2, std::int64_t{1} << 32 | 5});
             g.stmt("SETVELOCITY", {"GUARD2", 1, 2, 3});
             g.stmt("STOPVELOCITY", {"GUARD2"});
         },
         [](Game& g) {
             const auto g1 = g.figure("GUARD1");
             EXPECT_EQ(std::make_tuple(g1->vx, g1->vy, g1->vz), std::make_tuple(1, -2, 5));
             // GUARD2 had been given a vz of 3, so the 0 comes from STOPVELOCITY and not from a
             // figure that was never moved.
             EXPECT_EQ(g.figure("GUARD2")->vz, 0);
         }},
        {"SETVELOCITY with a string",
         [](Game& g) { g.stmt("SETVELOCITY", {"CURFIG", 1, 2, "3"}); },
         [](Game& g) { EXPECT_EQ(g.figure("GUARD1")->vx, 0); }},
        {"ADDVIEWINGCAMS keeps 30",
         [](Game& g) {
             // The number between the names is skipped, which leaves A and B. Adding C0 to C30
             // then fills the list up to its limit of 30: two old names and 28 new ones, so the
             // last is C27 and the rest are dropped without an error.
             g.stmt("DEFINEVIEWINGCAMS", {"a", 5, "b"});
             Args names;
             for (int i = 0; i < 31; ++i) names.emplace_back(GameText::concat({"C", std::to_string(i)}));
             names.emplace_back("a");
             g.stmt("ADDVIEWINGCAMS", names);
         },
         [](Game& g) {
             const auto& cams = *g.figure("GUARD1")->viewCams;
             ASSERT_EQ(cams.size(), 30u);
             EXPECT_EQ(cams[0], "A");
             EXPECT_EQ(cams[1], "B");
             EXPECT_EQ(cams[29], "C27");
         }},
        {"MUSIC",
         [](Game& g) {
             // A tick other than 0 shows that the log entry takes its time from the VM. The
             // music's name stays as the script wrote it, not in upper case.
             g.vm.tick = 7;
             g.stmt("MUSIC", {"theme"});
         },
         [](Game& g) {
             EXPECT_EQ(g.w.currentMusic, ScriptValue("theme"));
             ASSERT_EQ(g.w.musicLog.size(), 1u);
             EXPECT_EQ(g.w.musicLog[0].tick, 7);
         }},
        {"AI without a figure",
         [](Game& g) {
             // With no current figure a bare AI OFF does nothing and says nothing. A figure that
             // is named but does not exist leaves a warning.
             g.p->curFig.reset();
             g.stmt("AI", {"off"});
             g.stmt("AI", {"off", "nobody"});
         },
         [](Game& g) { EXPECT_EQ(g.w.warnings, Texts{"AI OFF NOBODY: no such figure"}); }},
        {"AI OFF and ON",
         [](Game& g) {
             // The bare form acts on the current figure, GUARD1, and a name picks another one.
             // NO_STOP_MOTION is not looked up as a figure, and hold stays 2 however often OFF is
             // given.
             g.stmt("AI", {"off"});
             g.stmt("AI", {"OFF", "guard2"});
             g.stmt("AI", {"OFF", "NO_STOP_MOTION"});
         },
         [](Game& g) {
             EXPECT_EQ(g.figure("GUARD1")->hold, 2);
             EXPECT_EQ(g.figure("GUARD2")->hold, 2);
         }},
        {"SETREFERENT",
         [](Game& g) { g.stmt("SETREFERENT", {"guard2"}); },
         [](Game& g) { EXPECT_EQ(g.p->referent.lock(), std::static_pointer_cast<void>(g.figure("GUARD2"))); }},
        {"INCVIRTUALSECONDS",
         [](Game& g) {
             // Starts at 9 so that the 0 seen afterwards must have been written by the statement.
             g.vm.globals["_timetest"] = 9;
             g.stmt("INCVIRTUALSECONDS", {1});
         },
         [](Game& g) { EXPECT_EQ(g.vm.globals.at("_timetest"), ScriptValue(0)); }},
        {"LOADLEVEL",
         [](Game& g) { g.stmt("LOADLEVEL", {"second"}); },
         [](Game& g) { EXPECT_EQ(g.w.level, "SECOND"); }},
        {"LOADLEVEL without a level",
         [](Game& g) { g.stmt("LOADLEVEL"); },
         [](Game& g) { EXPECT_EQ(g.w.level, "TITLE"); }},
        {"CAPTUREKEYBOARD and RELEASEKEYBOARD",
         [](Game& g) {
             g.stmt("CAPTUREKEYBOARD");
             // Looked at in between, because the release that follows would hide whether the
             // capture had worked.
             EXPECT_TRUE(g.w.keyboardCaptured);
             g.stmt("RELEASEKEYBOARD");
         },
         [](Game& g) { EXPECT_FALSE(g.w.keyboardCaptured); }},
        {"FREEZE",
         [](Game& g) { g.stmt("FREEZE"); },
         [](Game& g) { EXPECT_TRUE(g.w.show.frozen); }},
        {"REMOVELOGENTRY uses the last argument",
         [](Game& g) {
             // Log names and entries are kept in upper case. With A and C in NOTES, the removal
             // with three arguments takes out C and leaves A, and the call with only the log's
             // name removes nothing.
             g.stmt("ADDLOGENTRY", {"notes", "a"});
             g.stmt("ADDLOGENTRY", {"notes", "c"});
             g.stmt("REMOVELOGENTRY", {"notes", "a", "c"});
             g.stmt("REMOVELOGENTRY", {"notes"});
         },
         [](Game& g) { EXPECT_EQ(*g.w.logEntries.find("NOTES"), Texts{"A"}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new Game for each case keeps cases independent of their order. An ASSERT that fails
        // inside a check leaves only that lambda, so the remaining cases still run.
        Game g;
        c.act(g);
        c.check(g);
    }
}

TEST(DispatchTest, CallsAreRecordedFirstWhileRecordLogIsOn) {
    Game g;
    g.vm.tick = 4;
    // An entry takes its source from the name of the process's block and its time from the VM's
    // tick, which is why both are set before the calls.
    g.p->block = ScriptBlock::native("WATCHER");
    g.stmt("NOTANAME", {1, "a"});
    g.fn("RANDOM", {1, 1});
    ASSERT_EQ(g.w.log.size(), 2u);
    // A name that nobody handles is recorded too, with its arguments as they were passed.
    // Recording does not depend on the call finding a handler.
    EXPECT_EQ(g.w.log[0], (RecordingEngine::Entry{4, "WATCHER", CallKind::stmt, "NOTANAME", {1, "a"}}));
    EXPECT_EQ(g.w.log[1].kind, CallKind::function);
    // Switching the log off stops only the recording: the count stays at 2 while EXIT still takes
    // effect.
    g.w.recordLog = false;
    g.stmt("EXIT");
    EXPECT_EQ(g.w.log.size(), 2u);
    EXPECT_TRUE(g.w.exitRequested);
}

TEST(DispatchTest, TheCurrentFigureIsMadeForEveryCallButCreateFigure) {
    Game g;
    // Setting a key to nullopt removes it. GUARD2 is gone but not listed as killed, so it may be
    // made again when it is the current figure.
    g.w.figures.setValue(std::nullopt, "GUARD2");
    g.p->curFig = "guard2";
    // The argument is no usable type, so this call creates nothing by itself. It shows that
    // CREATEFIGURE does not first bring back the missing current figure, while even an unknown
    // function, two lines below, does.
    g.stmt("CREATEFIGURE", {5});
    EXPECT_FALSE(g.w.figures.contains("GUARD2"));
    g.fn("NOTANAME");
    EXPECT_TRUE(g.w.figures.contains("GUARD2"));
}

TEST(DispatchTest, CreateFigure) {
    Game g;
    // With PLAYER and a type, the type is also the key, and the figure becomes the player's.
    g.stmt("CREATEFIGURE", {"player", "kai"});
    const auto kai = g.figure("KAI");
    ASSERT_NE(kai, nullptr);
    EXPECT_EQ(kai->type, "KAI");
    EXPECT_EQ(g.w.playerName(), "KAI");
    EXPECT_EQ(kai->viewCams, std::nullopt);
    EXPECT_EQ(kai->aiType, "KAI");
    EXPECT_TRUE(kai->bouncy);
    EXPECT_EQ(kai->motion, "STAND");
    EXPECT_EQ(g.p->curFig, "KAI");
    // A new figure gets a stored record of ten values with 100 at index 0 and index 5. Element 0
    // is the one that KILL and FORCERELOAD overwrite in the next test.
    EXPECT_EQ(g.vm.objects.at("KAI"), intValues({100, 0, 0, 0, 0, 100, 0, 0, 0, 0}));

    // A type and a new key; then a type with an existing key creates nothing but makes the key current.
    g.w.killedFigures.insert("SENTRY");
    // The number is skipped, so GUARD is the type and SENTRY the key. The name was marked as
    // killed beforehand, and creating the figure has to take that mark away.
    g.stmt("CREATEFIGURE", {"guard", 3, "sentry"});
    const auto sentry = g.figure("SENTRY");
    ASSERT_NE(sentry, nullptr);
    EXPECT_EQ(sentry->speed, 600);
    EXPECT_EQ(g.w.killedFigures.count("SENTRY"), 0u);
    g.stmt("CREATEFIGURE", {"kai", "GUARD1"});
    // Asking for a KAI under the key GUARD1 leaves the existing guard as it is. Only the current
    // figure changes, from SENTRY back to GUARD1.
    EXPECT_EQ(g.figure("GUARD1")->type, "GUARD");
    EXPECT_EQ(g.p->curFig, "GUARD1");

    // Without a type there is nothing to create: numbers alone, or PLAYER alone, leave the current
    // figure and the warnings untouched.
    g.stmt("CREATEFIGURE", {1, 2});
    g.stmt("CREATEFIGURE", {"PLAYER"});
    EXPECT_EQ(g.p->curFig, "GUARD1");
    g.stmt("CREATEFIGURE", {"dragon"});
    g.stmt("CREATEFIGURE", {"dragon"});
    // An unknown type is reported once although it was asked for twice, and the current figure
    // stays.
    EXPECT_EQ(g.w.warnings, Texts{"CREATEFIGURE DRAGON: no such figure type"});
    EXPECT_EQ(g.p->curFig, "GUARD1");
    EXPECT_EQ(g.w.figures.keys(), (Texts{"GUARD1", "GUARD2", "KAI", "SENTRY"}));
}

TEST(DispatchTest, KillAndReload) {
    Game g;
    g.stmt("KILL", {"guard2"});
    EXPECT_FALSE(g.w.figures.contains("GUARD2"));
    EXPECT_EQ(g.vm.objects.at("GUARD2")[0], ScriptValue(-666));
    // The record is overwritten so that a second kill would be visible. It keeps its 1, so the
    // refused call did not write -666 again.
    g.vm.objects["GUARD2"] = intValues({1});
    g.stmt("KILL", {"GUARD2"}); // refused: killed already
    EXPECT_EQ(g.vm.objects.at("GUARD2"), intValues({1}));
    // Without an argument KILL takes the process's current figure, GUARD1.
    g.stmt("KILL");
    EXPECT_FALSE(g.w.figures.contains("GUARD1"));

    // FORCERELOAD: the player's record element 0 becomes -1 (an empty stored record counts as ten zeros), the
    // dialog opens on the reload page and the caller's wait ends at once.
    g.stmt("CREATEFIGURE", {"PLAYER", "KAI"});
    g.vm.objects["KAI"] = {};
    g.stmt("FORCERELOAD");
    EXPECT_EQ(g.vm.objects.at("KAI"), intValues({-1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_NE(g.w.options(), nullptr);
    // Stops the test here when no predicate is set, because calling an empty one on the next line
    // would fail.
    ASSERT_TRUE(g.p->waitPred);
    EXPECT_TRUE(g.p->waitPred());
}

TEST(DispatchTest, Functions) {
    Game g;
    const auto g1 = g.figure("GUARD1");
    EXPECT_EQ(g.fn("ISINCOMBATMODE"), ScriptValue(0));
    g1->combat = true;
    // The answer is 64 here, unlike ISLEVEL or ISAION below, which answer 1.
    EXPECT_EQ(g.fn("ISINCOMBATMODE"), ScriptValue(64));

    // The results fit steps of 256 rounded down: 1000.9 gives 3 and 300 gives 1. For -1 the result
    // is -1, where rounding toward zero would give 0.
    g1->pos = Vec3{1000.9, -1, 300};
    EXPECT_EQ(g.fn("COORDX", {"curfig"}), ScriptValue(3));
    EXPECT_EQ(g.fn("COORDY", {"GUARD1"}), ScriptValue(-1));
    EXPECT_EQ(g.fn("COORDZ", {"GUARD1"}), ScriptValue(1));
    EXPECT_EQ(g.fn("COORDX", {"sword"}), ScriptValue(0));
    // An unknown name and a missing argument both give 0. Neither leaves a warning, as the list
    // checked further down confirms.
    EXPECT_EQ(g.fn("COORDX", {"nothing"}), ScriptValue(0));
    EXPECT_EQ(g.fn("COORDX"), ScriptValue(0));

    // The value is read back as a signed 16-bit number: 70000 - 65536 = 4464, while -1 stays -1
    // and does not become 65535.
    g1->vz = 70000;
    EXPECT_EQ(g.fn("VELOCITYZ", {"CURFIG"}), ScriptValue(4464));
    g1->vx = -1;
    EXPECT_EQ(g.fn("VELOCITYX", {"CURFIG"}), ScriptValue(-1));

    g.w.keysHeld = {1};
    // 257 is 256 + 1 and matches the held key 1, so the higher bits of the argument do not count.
    // The string "1" is not accepted as a key number.
    EXPECT_EQ(g.fn("ISKEYPRESSED", {257}), ScriptValue(1));
    EXPECT_EQ(g.fn("ISKEYPRESSED", {"1"}), ScriptValue(0));
    g.w.keysHeld.clear();
    // No key is held any more, so the 1 shows that a captured key counts as pressed as well.
    g.w.keysCaptured = {2};
    EXPECT_EQ(g.fn("ISKEYPRESSED", {2}), ScriptValue(1));

    // A room ambient of 0 is reported as -1, while the camera's 12 comes back unchanged.
    g.w.roomAmbient = 0;
    g.w.cameraAmbient = 12;
    EXPECT_EQ(g.fn("GETROOMAMBIENT"), ScriptValue(-1));
    EXPECT_EQ(g.fn("GETCAMERAAMBIENT"), ScriptValue(12));

    g.w.camera = "CAM2";
    EXPECT_EQ(g.fn("ISCURRENTCAMERA", {"cam2"}), ScriptValue(1));
    // The match is not on the full name: CAM is enough for CAM2, but CA is not.
    EXPECT_EQ(g.fn("ISCURRENTCAMERA", {"CAM"}), ScriptValue(1));
    EXPECT_EQ(g.fn("ISCURRENTCAMERA", {"CA"}), ScriptValue(0));
    // Once switchingTo is set it is compared in place of the current camera, so CAM2 no longer
    // matches although camera still holds it.
    g.w.switchingTo = "XYZ1";
    EXPECT_EQ(g.fn("ISCURRENTCAMERA", {"CAM2"}), ScriptValue(0));

    EXPECT_EQ(g.fn("ISLEVEL", {"title"}), ScriptValue(1));
    EXPECT_EQ(g.fn("ISLEVEL"), ScriptValue(0));
    // Counts the set bits from position 4 to position 7, both included: four of them in 255. With
    // the positions reversed or given as a string the result is 0.
    EXPECT_EQ(g.fn("COUNTBITS", {255, 4, 7}), ScriptValue(4));
    EXPECT_EQ(g.fn("COUNTBITS", {255, 7, 4}), ScriptValue(0));
    EXPECT_EQ(g.fn("COUNTBITS", {255, "4", 7}), ScriptValue(0));

    EXPECT_EQ(g.fn("ISMYFORM", {"guard"}), ScriptValue(1));
    EXPECT_EQ(g.fn("ISMYFORM", {""}), ScriptValue(0));
    EXPECT_EQ(g.fn("MOTIONEXISTS", {"walk"}), ScriptValue(1));
    EXPECT_EQ(g.fn("MOTIONEXISTS", {"fly"}), ScriptValue(0));
    EXPECT_EQ(g.fn("ISMYMOTION", {"stand"}), ScriptValue(1));
    // The motion's name has not changed, but a motion that has finished is no longer the figure's
    // motion for this function.
    g1->finished = true;
    EXPECT_EQ(g.fn("ISMYMOTION", {"stand"}), ScriptValue(0));
    EXPECT_EQ(g.fn("ISPLAYERSMOTION", {"stand"}), ScriptValue(0));

    EXPECT_EQ(g.fn("ISAION"), ScriptValue(1));
    // The same hold value that AI OFF sets is what makes this function answer 0.
    g1->hold = 2;
    EXPECT_EQ(g.fn("ISAION"), ScriptValue(0));
    EXPECT_EQ(g.fn("ISGRAVITYON", {"curfig"}), ScriptValue(1));
    EXPECT_EQ(g.fn("ISGRAVITYON", {"CURITEM"}), ScriptValue(0));
    EXPECT_EQ(g.fn("ISGRAVITYON", {"key"}), ScriptValue(0));
    EXPECT_EQ(g.w.warnings, Texts{"ISMYFORM: no form name"});
    g.p->curItem.reset();
    EXPECT_EQ(g.fn("ISGRAVITYON", {"CURITEM"}), ScriptValue(0));
    g.p->curFig.reset();
    EXPECT_EQ(g.fn("ISAION"), ScriptValue(0));
    EXPECT_EQ(g.fn("ISMYFORM"), ScriptValue(0));
    // Each missing object adds its own note, in the order of the calls. The second ISMYFORM
    // without a name adds nothing to the list.
    EXPECT_EQ(g.w.warnings, (Texts{"ISMYFORM: no form name", "ISGRAVITYON CURITEM: no such object", "ISAION: no current figure"}));

    EXPECT_EQ(g.fn("ISMONITORRUNNING"), ScriptValue(0));
    EXPECT_EQ(g.fn("MON_LISTGETINDEX", {"list"}), ScriptValue(0));
    EXPECT_EQ(g.fn("ISKEYBOARDCAPTURED"), ScriptValue(0));
    EXPECT_EQ(g.fn("NOTANAME"), ScriptValue(0));
}

TEST(DispatchTest, SetCurrentFigure) {
    Game g;
    EXPECT_EQ(g.fn("SETCURRENTFIGURE", {"guard2"}), ScriptValue(1));
    // Removed and also marked as killed, so GUARD2 stands for a dead figure. Asking for it below
    // then gives 0.
    g.w.killedFigures.insert("GUARD2");
    g.w.figures.setValue(std::nullopt, "GUARD2");
    // Not a figure: a figure of that type becomes current.
    g.p->curFig = "NOBODY";
    // No figure has the key GUARD, so the name is tried as a type, in any case, and GUARD1 becomes
    // current.
    EXPECT_EQ(g.fn("SETCURRENTFIGURE", {"Guard"}), ScriptValue(1));
    EXPECT_EQ(g.p->curFig, "GUARD1");
    EXPECT_EQ(g.fn("SETCURRENTFIGURE", {"GUARD2"}), ScriptValue(0));
    EXPECT_EQ(g.fn("SETCURRENTFIGURE"), ScriptValue(0));
}

TEST(DispatchTest, Random) {
    Game g;
    // The bounds are given high first on purpose: they are put in order, and both ends belong to
    // the range.
    for (int i = 0; i < 50; ++i) {
        const std::int64_t r = g.fn("RANDOM", {5, 2}).asInt();
        EXPECT_GE(r, 2);
        EXPECT_LE(r, 5);
    }
    EXPECT_EQ(g.fn("RANDOM", {7, 7}), ScriptValue(7));
    // Both bounds must be numbers. A string gives 0, even though 0 lies outside the range that was
    // asked for.
    EXPECT_EQ(g.fn("RANDOM", {7, "8"}), ScriptValue(0));
    // Draws follow the game's generator.
    PyRandom same(0);
    Game h;
    // From -10 to 10 there are 21 values, so the result is the low bound plus a draw below 21. It
    // needs the new Game h, because g has already drawn and its generator is further on than one
    // just seeded with 0.
    EXPECT_EQ(h.fn("RANDOM", {-10, 10}), ScriptValue(-10 + same.randbelow(21)));

    EXPECT_TRUE(g.w.warnings.empty());
    // The count of values, high - low + 1, must fit a signed 64-bit integer. The full range has
    // 2^64 values, and -1 to INT64_MAX - 1 has 2^63, one too many. Such a call gives the low
    // bound.
    const std::int64_t lo = INT64_MIN;
    EXPECT_EQ(g.fn("RANDOM", {INT64_MAX, lo}), ScriptValue(lo));
    EXPECT_EQ(g.fn("RANDOM", {lo, INT64_MAX}), ScriptValue(lo));
    EXPECT_EQ(g.fn("RANDOM", {-1, INT64_MAX - 1}), ScriptValue(-1));
    // Three calls leave two notes: the bounds are put in order before the text is made, so the
    // first two calls give the same text.
    EXPECT_EQ(g.w.warnings, (Texts{"RANDOM -9223372036854775808 9223372036854775807: range too large",
                                   "RANDOM -1 9223372036854775806: range too large"}));
    // The largest range that fits still draws.
    const std::int64_t r = g.fn("RANDOM", {0, INT64_MAX - 1}).asInt();
    // From 0 to INT64_MAX - 1 there are exactly INT64_MAX values. A count that overflowed could
    // show up here as a negative result.
    EXPECT_GE(r, 0);
}

TEST(DispatchTest, Sounds) {
    Game g;
    // An unknown sound gives a fresh 90-tick handle.
    const std::int64_t handle = g.fn("SOUND", {"nosuchsound"}).asInt();
    ASSERT_NE(g.vm.process(handle), nullptr);
    // Alive after 89 ticks and gone after 91, which puts the end at the 90 ticks named above
    // without depending on the exact tick of removal.
    g.vm.runTicks(89);
    EXPECT_NE(g.vm.process(handle), nullptr);
    g.vm.runTicks(2);
    EXPECT_EQ(g.vm.process(handle), nullptr);
    Game bare("", false);
    // Without a VM there is no process to hand out, so the result is 0 and not a handle.
    EXPECT_EQ(bare.fn("SOUND", {"nosuchsound"}), ScriptValue(0));
    EXPECT_EQ(bare.fn("GETSOUNDHANDLE", {"_step"}), ScriptValue(0));

    // A known sound from a process whose current figure is gone: -1, with one note.
    g.p->curFig = "GHOST";
    EXPECT_EQ(g.fn("SOUND", {"_step"}), ScriptValue(-1));
    EXPECT_EQ(g.w.warnings, Texts{"SOUND _step: current figure GHOST not found"});
    g.p->curFig = "GUARD1";
    const std::int64_t step = g.fn("SOUND", {"_step", 300, 0}).asInt();
    EXPECT_GT(step, 0);
    // The number SOUND returned is a process handle, and the name leads back to the same number
    // while the sound plays. The tests below stop it by that number.
    EXPECT_EQ(g.fn("ISHANDLEPLAYING", {step}), ScriptValue(1));
    EXPECT_EQ(g.fn("ISSOUNDPLAYING", {"_step"}), ScriptValue(1));
    EXPECT_EQ(g.fn("GETSOUNDHANDLE", {"_step"}), ScriptValue(step));

    g.stmt("STOPSOUND", {step});
    EXPECT_EQ(g.fn("ISHANDLEPLAYING", {step}), ScriptValue(0));
    ASSERT_EQ(g.w.soundStops.size(), 1u);
    // Only timed sounds stop; STOPALLSOUNDS stops every listed one.
    const std::int64_t other = g.vm.nativeHandle("OTHER", "level");
    g.stmt("STOPSOUND", {other});
    EXPECT_NE(g.vm.process(other), nullptr);
    const std::int64_t door = g.fn("SOUND", {"_door"}).asInt();
    g.stmt("STOPALLSOUNDS");
    EXPECT_EQ(g.vm.process(door), nullptr);
    // One stop from STOPSOUND earlier and one for the door. The call on the other process was not
    // counted.
    EXPECT_EQ(g.w.soundStops.size(), 2u);
    const std::int64_t loop = g.fn("AMBIENT", {"_door"}).asInt();
    g.stmt("STOPAMBIENT", {loop});
    EXPECT_TRUE(g.w.soundReleases.empty()); // not a looping sound
    // STOPAMBIENT releases a sound only when its handle is listed in soundLoops and its voice has
    // no length. The test meets these conditions one at a time, so only the third call leaves a
    // release.
    g.w.soundLoops.insert(loop);
    g.stmt("STOPAMBIENT", {loop});
    EXPECT_TRUE(g.w.soundReleases.empty()); // listed, but its voice does not loop
    g.w.voiceState.at(loop).length.reset();  // as a looping sample's voice
    g.stmt("STOPAMBIENT", {loop});
    EXPECT_EQ(g.w.soundReleases.size(), 1u);
}

// Statements in running scripts: log entries with their handlers, kills from the figure's own AI, and the
// removal of every process serving an item.
// A handler that throws is skipped with one warning naming the call, however often it fails, and the script
// that called it goes on. The test hooks the handlers consult stand in for a failing part.
TEST(DispatchTest, AFailingHandlerBecomesOneWarning) {
    // args and script describe the same call twice, once for a direct call and once for a running
    // script, and have to be changed together. arm installs a hook that throws. The lambdas
    // capture nothing, which is what lets them become plain function pointers.
    const struct {
        CallKind kind;
        const char* name;
        Args args;
        const char* script; // the call in a script, which sets _after to 1 past it when the call gave 0
        void (*arm)(World&);
    } cases[] = {
        {CallKind::stmt, "DAMAGE", {5}, "{S\nDAMAGE 5\n_after = 1\n}\n",
         [](World& w) {
             w.blockProbe = [](const std::string&, const std::string&) { throw std::runtime_error("probe failed"); };
         }},
        {CallKind::function, "SOUND", {"_step"}, "{S\n~0 = SOUND \"_step\"\n_after = ~0 + 1\n}\n",
         [](World& w) {
             // Throws a different exception type from the case above. Both derive from
             // std::exception, and the warning carries the text of what().
             w.soundNameProbe = [](const std::string&) -> std::optional<std::int64_t> {
                 throw std::out_of_range("probe failed");
             };
         }},
    };
    for (const auto& c : cases) {
        Game g(c.script);
        c.arm(g.w);
        // Three failures in a row each give 0, and together they leave the single warning checked
        // next.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(g.w.call(c.kind, c.name, c.args, g.p), ScriptValue(0)) << c.name;
        EXPECT_EQ(g.w.warnings, Texts{std::string(c.name) + ": probe failed"});

        ScriptContext context;
        context.curFig = "GUARD1";
        // With true as the last argument the script runs within spawn itself, so it can be checked
        // without advancing a tick.
        const auto script = g.vm.spawn("S", {}, context, true);
        EXPECT_TRUE(script->done) << c.name;
        // For SOUND the script computes _after from the result: ~0 is 0 and 0 + 1 = 1. The value
        // therefore proves both that the script went on and that the failed call gave 0.
        EXPECT_EQ(g.vm.globals.at("_after"), ScriptValue(1)) << c.name;
        EXPECT_EQ(g.w.warnings, Texts{std::string(c.name) + ": probe failed"});
    }
}

TEST(DispatchTest, InRunningScripts) {
    // The two handlers add different amounts, 1 and 100, so the sum in _added tells which of them
    // ran and how often.
    Game g("{GUARD1_LOG_ADDED\n_added = _added + 1\n}\n"
           "{NOTES_LOG_ADDED\n_added = _added + 100\n}\n"
           "{LOGGER\nADDLOGENTRY \"guard1\" \"clue\"\nADDLOGENTRY \"guard1\" \"clue\"\nADDLOGENTRY \"notes\" \"x\"\n}\n"
           "{SELFKILL\nKILL\n_after = 1\n}\n"
           "{HOLDER\nWAIT 5\n_holder = 1\n}\n"
           "{THROWER\nKILLCURITEM\n_thrower = 1\n}\n");
    ScriptVM& vm = g.vm;
    vm.globals["_added"] = 0;
    ScriptContext context;
    context.curFig = "GUARD1";
    vm.spawn("LOGGER", {}, context, true);
    // The same clue is added twice but stored once. An _added of 1 means that GUARD1's handler ran
    // only for the entry that was new, and that the handler for NOTES did not run.
    EXPECT_EQ(*g.w.logEntries.find("GUARD1"), Texts{"CLUE"});
    EXPECT_EQ(vm.globals.at("_added"), ScriptValue(1));

    // Spawned without running at once, so that the script can be made the figure's own AI process
    // before its first line executes.
    const auto killer = vm.spawn("SELFKILL", {}, context);
    g.figure("GUARD1")->aiProc = killer;
    vm.tickOnce();
    EXPECT_FALSE(g.w.figures.contains("GUARD1"));
    // The figure is gone, yet the script that killed it reaches the line after KILL. Ending the AI
    // process along with the figure would lose this value.
    EXPECT_EQ(vm.globals.at("_after"), ScriptValue(1));

    ScriptContext withItem;
    withItem.curItem = "SWORD";
    // Both processes have the sword as their current item. Removing it ends both, the one that
    // called KILLCURITEM included, so unlike KILL above the line after the call is not reached.
    const auto thrower = vm.spawn("THROWER", {}, withItem);
    const auto holder = vm.spawn("HOLDER", {}, withItem);
    // Ten ticks are more than the WAIT 5 in HOLDER, so the missing _holder shows that it was ended
    // and not that it was still waiting.
    vm.runTicks(10);
    EXPECT_FALSE(g.w.items.contains("SWORD"));
    EXPECT_TRUE(thrower->done);
    EXPECT_EQ(vm.globals.count("_thrower"), 0u);
    EXPECT_TRUE(holder->done);
    EXPECT_EQ(vm.globals.count("_holder"), 0u);
}

} // namespace dispatch_test
