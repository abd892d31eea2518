#pragma once

#include <memory>
#include <string>

#include "core/figures/Figure.hpp"
#include "core/script/ScriptProcess.hpp"
#include "tests/support/WorldFixture.hpp"

namespace tarnveil::fixtures {

// The small game with its walking course and figures of type HIKER on it: extents 10 10 10 and a foot offset
// of 0, so a hull reaches 204 to each side and 204 up from the position. Figures are alive (energy 100).
struct Course {
    RunningGame game;
    World& world;

    explicit Course(const GameBuilder& builder = GameBuilder::smallGame().withCourse())
        : game(RunningGame::start(builder)), world(*game.world) {}

    std::shared_ptr<Figure> hiker(const std::string& name, Vec3 pos, double heading = 0) {
        auto f = std::make_shared<Figure>(name, "HIKER", game.resources->worldAssets("HIKER"), 512, 200);
        f->footOverride = 0;
        f->setMotion("STAND", true, false, false, false);
        f->pos = pos;
        f->heading = heading;
        world.figures.setValue(f, name);
        game.vm->objects[name] = std::vector<ScriptValue>(10, ScriptValue(100));
        return f;
    }
};

} // namespace tarnveil::fixtures
