/*
 * Tests a swinging figure's striking limb against the collision cubes of its enemy and turns a
 * contact into a block or a hit. posedLimbs places the limbs of both figures in world axes,
 * volumesContain looks for a weapon point in the target's cubes, and stepWeaponContact picks a
 * zone and reads the target's guard there before it calls resolveHit. The attacker's hitDone flag
 * stops the testing after a contact. stepAutoTurn works apart from this and nudges the player's
 * heading toward the enemy at a period read through propOverride.
 */
#include "core/figures/WeaponContact.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/audio/SoundEffects.hpp"
#include "core/data/GameText.hpp"
#include "core/figures/Combat.hpp"
#include "core/figures/Figure.hpp"
#include "core/items/FigureHull.hpp"
#include "core/render/Scene.hpp"
#include "core/render/Skeleton.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/World.hpp"
#include "core/world/WorldAssets.hpp"

namespace tarnveil {

namespace {

// A guard of 2 turns a blow aside only when the attacker stands within this many degrees of the facing.
constexpr double kGuardArc = 110.0;

bool hasFrames(const Figure& figure) { return figure.frames && !figure.frames->empty(); }

// The figure as stored in the World, or a pointer that does not own it for a figure kept elsewhere.
std::shared_ptr<Figure> shared(World& world, Figure& figure) {
    // The address is compared as well as the name, so a different figure stored under the same
    // name is not handed out.
    if (const auto* stored = world.figures.find(figure.name); stored && stored->get() == &figure) return *stored;
    // An aliasing pointer with an empty owner counts no references, so it must not be used after
    // the figure is gone.
    return std::shared_ptr<Figure>(std::shared_ptr<Figure>(), &figure);
}

} // namespace

std::vector<Vec3> limbEndPoints(std::span<const Vec3> starts, std::span<const Mat3> matrices, std::span<const Limb> limbs) {
    const std::size_t count = std::min({starts.size(), matrices.size(), limbs.size()});
    std::vector<Vec3> ends(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double length = limbs[i].length;
        for (int k = 0; k < 3; ++k) ends[i][k] = starts[i][k] + matrices[i].r[1][k] * length;
    }
    return ends;
}

PosedLimbs posedLimbs(const Figure& figure) {
    if (!hasFrames(figure) || !figure.pos || !figure.assets) return {};
    const auto& frames = *figure.frames;
    // The clamp needs the non-empty list checked above: with 10 frames an idx of 12 shows frame 9
    // and -1 shows frame 0.
    const std::size_t index = static_cast<std::size_t>(
        std::clamp<std::int64_t>(figure.idx, 0, static_cast<std::int64_t>(frames.size()) - 1));
    const auto& limbs = figure.assets->assets.skeleton.limbs;
    const SkeletonPose pose = Skeleton::evaluatePose(&frames[index], limbs);
    std::vector<Vec3> ends = limbEndPoints(pose.starts, pose.mats, limbs);
    std::vector<Vec3> dirs(ends.size());
    for (std::size_t i = 0; i < dirs.size(); ++i) dirs[i] = pose.mats[i].r[1];
    // Directions are turned about the origin and not moved, because callers add multiples of them
    // to the ends, which already hold the position.
    return {Scene::place(ends, *figure.pos, -figure.heading), Scene::place(dirs, Vec3{0, 0, 0}, -figure.heading)};
}

bool volumesContain(const Figure& figure, const PosedLimbs& limbs, const Vec3& point) {
    if (!figure.assets) return false;
    const auto& skeleton = figure.assets->assets.skeleton.limbs;
    for (const ColVolume& volume : figure.assets->assets.col) {
        if (volume.limb < 0 || static_cast<std::size_t>(volume.limb) >= limbs.ends.size()) continue;
        const auto l = static_cast<std::size_t>(volume.limb);
        Vec3 centre = limbs.ends[l];
        // Any mode but 0 takes the middle of the limb as centre: a limb 100 long along +y that
        // ends at y 100 gives y 50.
        if (volume.mode != 0) {
            const double half = skeleton[l].length * 0.5;
            for (int k = 0; k < 3; ++k) centre[k] -= half * limbs.dirs[l][k];
        }
        const double h = volume.half;
        // The cube stays aligned to the world axes however the limb is turned, and a point on a
        // face is outside.
        if (std::abs(point[0] - centre[0]) < h && std::abs(point[1] - centre[1]) < h && std::abs(point[2] - centre[2]) < h)
            return true;
    }
    return false;
}

void stepWeaponContact(World& world, Figure& attacker) {
    const auto vm = world.vm.lock();
    if (!vm || attacker.hitDone || attacker.frozen || !attacker.pos) return;
    if (!attacker.motionInfo || attacker.motionInfo->kind != 1 || !hasFrames(attacker) || !attacker.assets) return;
    const auto count = static_cast<std::int64_t>(attacker.frames->size());
    // Contact is tested from frame 4 to count - 5: 20 frames allow 4 to 15, and a motion of fewer
    // than 9 frames allows none.
    if (attacker.idx < 4 || attacker.idx > count - 5) return;

    if (!attacker.enemy) return;
    const auto target = world.makeFigure(attacker.enemy);
    if (!target || !target->pos || !hasFrames(*target) || !target->assets) return;
    // Done before the contact test, so even a swing that misses makes the attacker the player's
    // enemy.
    if (const auto player = world.player(); player && player.get() != &attacker) player->enemy = attacker.name;

    const PosedLimbs own = posedLimbs(attacker);
    const int strike = attacker.motionInfo->strikeLimb;
    if (strike < 0 || static_cast<std::size_t>(strike) >= own.ends.size()) return;
    const PosedLimbs other = posedLimbs(*target);

    const auto s = static_cast<std::size_t>(strike);
    const Vec3 base = own.ends[s];
    Vec3 tip;
    const double length = attacker.assets->assets.skeleton.limbs[s].length;
    // The weapon is taken to reach one more limb length past the limb's end. Just these two points
    // are tested, and base wins when both are inside.
    for (int k = 0; k < 3; ++k) tip[k] = base[k] + own.dirs[s][k] * length;
    Vec3 contact;
    if (volumesContain(*target, other, base)) contact = base;
    else if (volumesContain(*target, other, tip)) contact = tip;
    else return;

    // Set before the guard is looked at, so a blocked blow uses up the swing too.
    attacker.hitDone = true;

    const std::int64_t foot = target->footOverride ? *target->footOverride : target->assets->footOffset;
    // The 128-bit product cannot overflow; a foot offset of 1000 gives a band of 160.
    const double band = static_cast<double>(static_cast<std::int64_t>(static_cast<__int128>(foot) * 4096 / 25600));
    const double centre = other.ends.empty() ? 0.0 : other.ends.front()[2];
    // Zones run from 0 to 5, the row plus 1 for a negative angle. With centre 500 and band 160, a
    // contact at 700 from an angle of -30 is zone 1.
    const int row = contact[2] > centre + band ? 0 : contact[2] < centre - band ? 4 : 2;
    const double a = angleTo(*target, (*attacker.pos)[0], (*attacker.pos)[1]);
    const int zone = row + (a < 0 ? 1 : 0);

    const auto& targetFrames = *target->frames;
    const MotionFrame& shown = targetFrames[static_cast<std::size_t>(
        std::clamp<std::int64_t>(target->idx, 0, static_cast<std::int64_t>(targetFrames.size()) - 1))];
    const int guard = shown.guardByte(zone) & 3;

    // Outside the arc a guard of 2 does nothing: at 120 degrees the blow goes on to resolveHit.
    if (guard == 2 && std::abs(a) < kGuardArc) {
        const std::int64_t clank = resolveSoundName(world, "_metal_clank_1");
        if (clank >= 0) playEffect(world, clank, 255, 0, false, 1, nullptr, nullptr);
        world.hits.push_back(
            World::Hit{vm->tick, attacker.name, target->name, attacker.motion.value_or(""), "BLOCKED"});
        return;
    }
    const std::int64_t strength = attacker.motionInfo->strength;
    const bool strong = guard == 1 || strength >= 20;
    resolveHit(world, target, shared(world, attacker), strength, 0, zone, strong);
}

void stepAutoTurn(World& world, Figure& figure) {
    const auto vm = world.vm.lock();
    if (!vm || !world.playerName()) return;
    const auto* stored = world.figures.find(*world.playerName());
    if (!stored || stored->get() != &figure) return;
    if (!figure.combat || !figure.enemy || !figure.pos) return;
    const auto enemy = world.makeFigure(figure.enemy);
    if (!enemy || !enemy->pos) return;

    const std::int64_t period = propOverride(world, figure, "AUTO_TURN_SPEED", 0);
    if (period <= 0) return;
    figure.autoTurnCount += 1;
    if (figure.autoTurnCount < period) return;
    // Restarted before the motion and angle are checked, so a refused turn also waits a full
    // period.
    figure.autoTurnCount = 0;

    const std::string motion = GameText::lower(figure.motion.value_or(""));
    if (motion != "atk_stand" && motion != "shoot") return;
    const double a = std::nearbyint(angleTo(figure, (*enemy->pos)[0], (*enemy->pos)[1]));
    const double m = std::abs(a);
    if (m < 3 || m > 54) return;
    // The step is smaller than the angle, so the turn cannot overshoot: 13 gives 6, 5 gives 2, and
    // 14 to 54 give 6.
    const double step = m < 14 ? std::floor(m / 2) : 6.0;
    if (a > 0) figure.heading -= step;
    else figure.heading += step;
}

std::int64_t propOverride(const World& world, const Figure& figure, const std::string& name, std::int64_t fallback) {
    // An override of 0 still counts as found, so it can switch a property off instead of falling
    // through to the figure's type.
    if (const auto it = world.propOverrides.find(name); it != world.propOverrides.end()) return it->second;
    return world.resources->figureProperty(figure.type, figure.type, name, fallback);
}

} // namespace tarnveil
