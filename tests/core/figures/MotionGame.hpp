#pragma once

#include <memory>
#include <string>

#include "core/figures/FigureMotion.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/World.hpp"
#include "core/world/WorldAssets.hpp"
#include "tests/support/WorldFixture.hpp"

namespace tarnveil::fixtures {

// The small game running on TITLE at difficulty 0, with helpers for figures outside the World's list.
struct MotionGame {
    RunningGame game;
    World& world;

    explicit MotionGame(const GameBuilder& builder = GameBuilder::smallGame())
        : game(RunningGame::start(builder)), world(*game.world) {
        setDifficulty(0);
    }

    void setDifficulty(std::int64_t d) { game.vm->globals["_difficulty_level"] = ScriptValue(d); }

    // A GUARD of speed 512 at (x, y, 0) in STAND, not stored in the World.
    std::shared_ptr<Figure> guard(double x = 0, double y = 0) {
        auto f = std::make_shared<Figure>("G", "GUARD", game.resources->worldAssets("GUARD"), 512, 200);
        f->pos = Vec3{x, y, 0};
        f->setMotion("STAND", true, false, false, false);
        return f;
    }
    // A GUARD stored in the World under the name.
    std::shared_ptr<Figure> stored(const std::string& name, double x = 0, double y = 0) {
        auto f = guard(x, y);
        f->name = name;
        world.figures.setValue(f, name);
        return f;
    }
    std::shared_ptr<Figure> player() {
        auto hero = world.makeFigure(std::string("PLAYER"));
        hero->speed = 512;
        return hero;
    }
    std::int64_t start(Figure& f, const std::string& motion) {
        f.setMotion(motion, false, false, false, false);
        return motionDuration(world, f);
    }
    // One tick of the frame clock: frames pass while the phase reaches the duration (never on one below 1).
    void clock(Figure& f) {
        f.phase += 512;
        for (std::int64_t d = motionDuration(world, f); d >= 1 && f.phase >= d; d = motionDuration(world, f)) {
            f.phase -= d;
            advanceFrame(world, f);
        }
    }
};

} // namespace tarnveil::fixtures
