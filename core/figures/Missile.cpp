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
    if (const auto attached = world.vm.lock()) {
        for (const auto& p : attached->processes()) {
            if (p->referent.lock() == std::static_pointer_cast<void>(held)) attached->finish(p);
        }
    }
}

} // namespace tarnveil
