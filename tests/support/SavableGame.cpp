/*
 * Sets up a World with its script interpreter and can then fill both with varied state for tests
 * of saved games. Construction loads the TITLE level and points saves at the fixture's own folder.
 * Making it busy comes afterwards and relies on the loaded level and scripts: GUARD1, GUARD2 and
 * the spawned procedures must exist there.
 */
#include "tests/support/SavableGame.hpp"

#include "core/figures/Figure.hpp"
#include "core/figures/Missile.hpp"
#include "tests/support/SavedGameFixture.hpp"

namespace tarnveil::fixtures {

// Each member is built from earlier ones: resources from env, the World from resources, and the
// interpreter from the World. Their declarations in the class must keep an order that allows this,
// because C++ initialises members in declaration order.
SavableGame::SavableGame(const GameBuilder& game)
    : env(game), resources(std::make_shared<GameResources>(env.game())),
      world(std::make_shared<World>(resources, "TITLE", std::nullopt)),
      vm(ScriptVM::create(world, std::make_shared<ScriptDefs>(env.game()))) {
    vm->loadLevel(world->level, resources->library());
    world->savesDir = saves.path();
}

SavableGame::SavableGame() : SavableGame(SavedGame::builder()) {}

void SavableGame::makeBusy() {
    World& w = *world;
    ScriptVM& v = *vm;

    const auto hero = w.makeFigure("PLAYER");
    hero->pos = Vec3{0, -100, 0};
    hero->heading = 90;
    hero->setMotion("LAND_SOFT", true, false, false, false); // a root that stands below the figure
    v.objects["PLAYER"] = {ScriptValue(100), ScriptValue(3)};

    // A value of 0 and the DIE motion together give the save a dead figure beside the living ones.
    v.objects["GUARD2"] = {ScriptValue(0)};
    const auto dead = *w.figures.find("GUARD2");
    dead->setMotion("DIE", false, false, false, false);

    const auto guard = *w.figures.find("GUARD1");
    guard->setMotion("WALK", false, false, false, false);
    guard->unwaited = true;
    guard->taskName = "WALK";
    guard->enemy = "PLAYER";
    guard->avoid = {{"GUARD2", 300}};
    guard->viewCams = std::vector<std::string>{"CAM1", "CAM2"};
    guard->aiType = "GUARD";
    // The procedure is stored on the guard before it runs, so the figure already refers to it
    // during its first run.
    guard->aiProc = v.spawn(ScriptValue("GUARD_AI"));
    v.run(guard->aiProc);

    // KEY is held by GUARD1 in the level file; SWORD lies free.
    const auto missile = launchMissile(w, "SWORD", {0, 400, 60},
                                       IntRows{IntVector{0, 256, 0}, IntVector{-256, 0, 0}, IntVector{0, 0, 256}}, 2048,
                                       5000, {0, 0, 10}, guard);
    missile->noCollide = true;

    w.keyboardCaptured = true;
    w.show.keyHook = "KEYHOOK";

    w.logEntries.setValue(std::vector<std::string>{"MET_GUARD", "FOUND_KEY"}, "DIARY");
    // Times run parallel to the entries: MET_GUARD has 5 and FOUND_KEY has 9. Both lists must stay
    // the same length.
    w.logEntryTimes["DIARY"] = {5, 9};
    w.logEntries.setValue(std::vector<std::string>{"CAM2"}, "PLACES");
    w.logEntryTimes["PLACES"] = {12};
    v.setGlobal("_w", ScriptValue(17));
    v.setGlobal("_difficulty_level", ScriptValue(2));
    w.scriptAuto = false;

    const auto worker = v.spawn(ScriptValue("WORKER"));
    v.run(worker);
    // Set after the run so that the script's own start cannot overwrite them. The slots are not
    // adjacent and one value is negative, so a slip in position or sign would show up.
    worker->locals[2] = ScriptValue(7);
    worker->locals[5] = ScriptValue(-4);
    const auto parent = v.spawn(ScriptValue("PARENT"));
    v.run(parent);
    v.timedHandle(12, "level");
    const auto ramp = v.spawn(ScriptValue("RAMP"));
    v.run(ramp);
    // Bound to cameras: asleep while another camera shows, awake under its own.
    const auto elsewhere = v.spawn(ScriptValue("WORKER"));
    elsewhere->cameras = {"CAM2"};
    v.run(elsewhere);
    // Put to sleep by hand after its run, while the next procedure is left as its run leaves it.
    elsewhere->suspended = true;
    const auto here = v.spawn(ScriptValue("WORKER"));
    // Shares CAM2 with the sleeping one but also lists the camera now showing, so the World must
    // have a current camera by this point.
    here->cameras = {"CAM2", *w.currentCamera()};
    v.run(here);
}

} // namespace tarnveil::fixtures
