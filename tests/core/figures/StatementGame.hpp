#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/items/FigureHull.hpp"
#include "core/script/ScriptProcess.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/World.hpp"
#include "demo/ScriptTokenizer.hpp"
#include "tests/support/WorldFixture.hpp"

namespace tarnveil::fixtures {

// A hall east of ROOM, 3000 high, with a plinth 300 high inside it and a waypoint 1000 above the hall's floor.
inline GameBuilder withHall() {
    GameBuilder b = GameBuilder::smallGame();
    LevelFileWriter& title = b.levels["TITLE"];
    LevelFileWriter hall;
    hall.object("PHYS", "HALL", {2000, -2000, 0}, {6000, 2000, 3000}, 60);
    Bytes open = hall.chunks.front().record;
    open.at(open.size() - 1) = 0;
    title.add("PHYS", open);
    LevelFileWriter plinth;
    plinth.object("PHYS", "PLINTH", {4000, -500, 0}, {5000, 500, 300}, 60);
    Bytes solid = plinth.chunks.front().record;
    solid.at(solid.size() - 1) = 1;
    title.add("PHYS", solid);
    title.object("WAYP", "HIGH", {3000, 0, 1000}, {3000, 0, 1000});
    return b;
}

// The small game with its script motions, TITLE's scripts loaded, and a process to call statements from whose
// current figure is GUARD1 (standing at (300, 0, 0), under gravity, facing 180 degrees).
struct StatementGame {
    RunningGame game;
    World& world;
    ScriptVM& vm;
    std::shared_ptr<ScriptProcess> process;

    explicit StatementGame(GameBuilder builder = GameBuilder::smallGame())
        : game(RunningGame::start(builder.withScriptMotions())), world(*game.world), vm(*game.vm) {
        game.loadScripts();
        process = vm.process(vm.nativeHandle("CALLER", "level"));
        process->curFig = "GUARD1";
    }

    void stmt(const std::string& name, const std::vector<ScriptValue>& args = {}) {
        world.call(CallKind::stmt, name, args, process);
    }
    // GUARD1 standing on the floor.
    std::shared_ptr<Figure> guard() {
        auto f = world.makeFigure("GUARD1");
        if (f->pos) setFigurePosition(world, *f, *f->pos, false);
        return f;
    }
    // Another process calling statements on GUARD1.
    std::shared_ptr<ScriptProcess> caller() {
        auto p = vm.process(vm.nativeHandle("CALLER", "level"));
        p->curFig = "GUARD1";
        return p;
    }
    // The player's figure (KAI) standing at the position in STAND.
    std::shared_ptr<Figure> player(const Vec3& at = {0, 0, 0}) {
        auto hero = world.makeFigure("PLAYER");
        hero->pos = at;
        hero->setMotion("STAND", true, false, true, false);
        return hero;
    }
    void load(const std::string& text) { vm.load(decodeScriptText(text, ScriptSymbols())); }
    bool warned(const std::string& text) const {
        return std::find(world.warnings.begin(), world.warnings.end(), text) != world.warnings.end();
    }
};

} // namespace tarnveil::fixtures
