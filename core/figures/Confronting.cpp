#include "core/figures/Confronting.hpp"

#include <algorithm>
#include <cmath>

#include "core/figures/Figure.hpp"
#include "core/figures/FigureMotion.hpp"
#include "core/items/FigureHull.hpp"
#include "core/script/ScriptProcess.hpp"
#include "core/world/World.hpp"
#include "core/world/WorldAssets.hpp"

namespace tarnveil {

namespace {

// The placed enemy of a figure; none without an enemy, an unknown one or one not placed.
std::shared_ptr<Figure> placedEnemy(World& world, const Figure& figure) {
    if (!figure.enemy) return nullptr;
    auto enemy = world.makeFigure(figure.enemy);
    return enemy && enemy->pos ? enemy : nullptr;
}

} // namespace

void turnTowardEnemy(World& world, Figure& figure, std::optional<double> limit) {
    if (!figure.pos) return;
    const auto enemy = placedEnemy(world, figure);
    if (!enemy) return;
    double a = angleTo(figure, (*enemy->pos)[0], (*enemy->pos)[1]);
    if (limit) a = std::clamp(a, -*limit, *limit);
    figure.heading -= a;
}

void confrontEnemy(World& world, const std::shared_ptr<Figure>& figure, const std::shared_ptr<ScriptProcess>& process) {
    // An enemy that exists but is not placed still gets a task: the confront step drops it at once, so the
    // script waits one tick as it does for any confront.
    if (!figure || !figure->pos || !figure->enemy || !world.makeFigure(figure->enemy)) return;
    const bool canTurn = figure->frames && !figure->frames->empty() && figure->assets &&
                         figure->assets->assets.motion(figure->combat ? "ATK_M4" : "TURN_LEFT") &&
                         figure->assets->assets.motion(figure->combat ? "ATK_M6" : "TURN_RIGHT");
    if (!canTurn) {
        turnTowardEnemy(world, *figure, std::nullopt);
        return;
    }
    auto task = std::make_shared<ConfrontTask>();
    figure->confront = task;
    if (process) process->waitPred = confrontWaitPredicate(figure, std::move(task), world.weak_from_this());
}

void stepConfront(World& world, Figure& figure) {
    if (!figure.confront) return;
    if (figure.confront->settled) {
        if (++figure.confront->count >= 2) figure.confront.reset();
        return;
    }
    const auto enemy = figure.pos ? placedEnemy(world, figure) : nullptr;
    if (!enemy || !figure.frames || figure.frames->empty()) {
        figure.confront.reset();
        return;
    }
    double turned = 0;
    if (figure.turning())
        turned = static_cast<double>(figure.frameOnShow()->rootYaw() - figure.frames->front().rootYaw()) *
                 45.0 / 32.0;
    const double r = angleTo(figure, (*enemy->pos)[0], (*enemy->pos)[1]) - turned;
    if (std::fabs(r) < 11.25) {
        figure.stopUnlessDying(false);
        turnTowardEnemy(world, figure, std::nullopt);
        figure.confront->settled = true;
        return;
    }
    const char* turn = figure.combat ? (r > 0 ? "ATK_M4" : "ATK_M6") : (r > 0 ? "TURN_LEFT" : "TURN_RIGHT");
    // A stopped or frozen turn is not turning: it is started again, or the task would never settle.
    if ((figure.motion == turn && !figure.frozen && !figure.finished) || figure.isBusyWith(turn)) return;
    figure.setMotion(turn, true, false, true, false);
}

std::function<bool()> confrontWaitPredicate(const std::shared_ptr<Figure>& figure, std::shared_ptr<ConfrontTask> task,
                                            std::weak_ptr<World> world) {
    return [weakFigure = std::weak_ptr<Figure>(figure), task = std::move(task),
            weakWorld = std::move(world)] {
        const auto f = weakFigure.lock();
        if (!f || f->confront != task) return true;
        const auto w = weakWorld.lock();
        if (!w) return true;
        const auto* held = w->figures.find(f->name);
        return !held || *held != f;
    };
}

} // namespace tarnveil
