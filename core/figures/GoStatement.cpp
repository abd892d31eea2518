/*
 * Resolves the arguments of GO to one world point, then either starts the figure walking towards
 * it or puts it there at once. The arguments give x, y and a height first, and the height is
 * adjusted afterwards because it depends on the figure's gravity. Missing walk words, missing
 * motions and distances of practically zero end in a snap, and the script does not wait. A walk
 * stores a Go on the figure, starts the motion and hands the process a predicate built from that
 * same Go.
 */
#include "core/figures/GoStatement.hpp"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "core/data/GameText.hpp"
#include "core/figures/Figure.hpp"
#include "core/figures/FigureMotion.hpp"
#include "core/items/FigureHull.hpp"
#include "core/items/Grip.hpp"
#include "core/items/Physics.hpp"
#include "core/script/ScriptProcess.hpp"
#include "core/world/IntegerGeometry.hpp"
#include "core/world/NativeHelpers.hpp"
#include "core/world/World.hpp"
#include "core/world/WorldAssets.hpp"

namespace tarnveil {

namespace {

// The arrival distance of a GO without one: that of 30 script units.
constexpr std::int64_t kDefaultGoRadius = 614;

// Script coordinates are in 256 game units; any script integer scales without overflow.
double gameCoordinate(std::int64_t value) {
    // Shifting the unsigned form keeps negative values exact: 3 gives 768.0 and -1 gives -256.0.
    return static_cast<double>(static_cast<std::int64_t>(static_cast<std::uint64_t>(value) << 8));
}

bool isWalkWord(const ScriptValue& value) {
    const std::string word = GameText::upper(valueText(value));
    return word == "WALK" || word == "RUN";
}

} // namespace

void startGo(World& world, const std::shared_ptr<Figure>& figure, const std::vector<ScriptValue>& args,
             const std::shared_ptr<ScriptProcess>& process) {
    Figure& f = *figure;
    f.manualControl = false;
    std::vector<std::int64_t> ints;
    for (const ScriptValue& a : args) {
        if (a.isInt()) ints.push_back(a.asInt());
    }

    // A leading integer with fewer than three integers in total is still looked up as a target by
    // its text. At least one argument must be present, since args[0] is read straight away.
    const bool coordinates = args[0].isInt() && ints.size() >= 3;
    double x = 0, y = 0, given = 0;
    bool isFigure = false;
    if (coordinates) {
        for (const ScriptValue& a : args) {
            if (!a.isStr() || isWalkWord(a)) continue;
            world.warnOnce("GO " + a.str() + ": unknown modifier (error 0x120)");
            return;
        }
        x = gameCoordinate(ints[0]);
        y = gameCoordinate(ints[1]);
        given = gameCoordinate(ints[2]);
    } else {
        const std::string t = valueText(args[0]);
        const auto target = world.targetPosition(t);
        if (!target) {
            world.warnOnce("GO " + t + ": unknown target");
            return;
        }
        x = target->pos[0];
        y = target->pos[1];
        given = target->pos[2];
        isFigure = target->isFigure;
    }

    std::optional<std::string> motion;
    // Starts at 1 because args[0] is the target or x, so a target named WALK is not taken as the
    // motion; the first walk word wins.
    for (std::size_t i = 1; i < args.size() && !motion; ++i) {
        if (isWalkWord(args[i])) motion = GameText::upper(valueText(args[i]));
    }

    double z = given;
    // A figure target already supplies the height to stand at, so it is neither lowered by the
    // root height nor moved to a floor.
    if (!isFigure) {
        if (!f.gravity) {
            z = given - static_cast<double>(f.frameRootZ());
        } else {
            const std::int64_t floor = floorUnderPoint(world, truncateToInt64(x), truncateToInt64(y),
                                                       truncateToInt64(given), truncateToInt64(given), 0, nullptr);
            const std::int64_t foot = footOffset(f);
            z = static_cast<double>(floor) + static_cast<double>(foot);
            // Over no floor at all a point given by coordinates keeps its own height.
            if (coordinates && floor <= kNoFloor) z = given;
        }
    }
    const Vec3 target{x, y, z};

    if (!motion || !f.pos) {
        snapTo(f, target);
        return;
    }
    if (!f.assets || !f.assets->assets.motion(*motion)) {
        world.warnOnce(f.type + " has no " + *motion + " motion; snapping");
        snapTo(f, target);
        return;
    }
    const double dx = x - (*f.pos)[0];
    const double dy = y - (*f.pos)[1];
    // Two coinciding plan points give no direction to face, so the snap settles just the remaining
    // height.
    if (std::hypot(dx, dy) <= 1e-6) {
        snapTo(f, target);
        return;
    }
    // Heading 0 faces -y and 90 faces -x: dx = -100 with dy = 0 gives atan2(100, 0), which is 90
    // degrees.
    f.heading = std::atan2(-dx, -dy) * 180.0 / M_PI;
    // A fourth integer of 0 counts as no radius and selects the default.
    const std::int64_t radius = coordinates && ints.size() >= 4 && ints[3] != 0 ? gameLength(ints[3]) : kDefaultGoRadius;
    f.go = std::make_shared<Go>(std::pair<double, double>{x, y}, z, *motion, radius);
    f.releaseAfterGo();
    f.setMotion(*motion, true, false, false, false);
    if (process) process->waitPred = goWaitPredicate(figure, f.go);
}

} // namespace tarnveil
