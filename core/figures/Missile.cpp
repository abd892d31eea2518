#include "core/figures/Missile.hpp"

#include "core/script/ScriptProcess.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

// Flight, cargo and hits arrive with the missile code.
void Missile::update(World& world) { (void)world; }

void stepMissileFlight(World& world, Missile& missile) {
    (void)world;
    (void)missile;
}

void stepMissileCargo(World& world, Missile& missile) {
    (void)world;
    (void)missile;
}

// Until missiles fly, none ever touches a figure.
bool missileHitFigure(World& world, Missile& missile) {
    (void)world;
    (void)missile;
    return false;
}

void endMissile(World& world, Missile& missile) {
    if (missile.dead) return;
    missile.dead = true;
    const auto* stored = world.items.find(missile.key);
    if (!stored || stored->get() != &missile) return;
    const std::shared_ptr<Item> held = *stored;
    world.items.setValue(std::nullopt, missile.key);
    world.endProcessesOfReferent(held, nullptr);
}

// Until missiles are launched, FIRE and MAKEMISSILE launch nothing and give 0.
std::int64_t fire(World& world, const std::shared_ptr<ScriptProcess>& process, const std::vector<ScriptValue>& args) {
    (void)world, (void)process, (void)args;
    return 0;
}

std::int64_t makeMissile(World& world, const std::shared_ptr<ScriptProcess>& process, const std::vector<ScriptValue>& args) {
    (void)world, (void)process, (void)args;
    return 0;
}

} // namespace tarnveil
