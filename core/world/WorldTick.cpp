/*
 * Advances the world by one tick. World::step updates the screens first and goes no further when
 * paused; then come queued keys and the show, and a frozen show ends the tick there. After that
 * the player moves, the collision boxes are rebuilt, and missiles, loose items and figures step
 * against them, before the camera and sound steps follow at the end. For each figure, stepFigure
 * runs visibility, AI, the frame clock, gravity, contacts and triggers in a fixed order, and
 * settleMotion picks the motion to go on with.
 */
#include <memory>

#include "core/audio/WorldSound.hpp"
#include "core/data/CutScenePlayer.hpp"
#include "core/figures/Confronting.hpp"
#include "core/figures/Figure.hpp"
#include "core/figures/FigureAI.hpp"
#include "core/figures/FigureMotion.hpp"
#include "core/figures/Forms.hpp"
#include "core/figures/Missile.hpp"
#include "core/figures/PlayerControl.hpp"
#include "core/figures/RootMotion.hpp"
#include "core/figures/WeaponContact.hpp"
#include "core/items/Explosions.hpp"
#include "core/items/FlatObjects.hpp"
#include "core/items/Effects.hpp"
#include "core/items/Gravity.hpp"
#include "core/items/Item.hpp"
#include "core/items/ItemPhysics.hpp"
#include "core/items/MotionCues.hpp"
#include "core/render/CameraSwitching.hpp"
#include "core/render/LevelTriggers.hpp"
#include "core/render/TextureAnimation.hpp"
#include "core/render/Visibility.hpp"
#include "core/screens/Options.hpp"
#include "core/screens/PaletteOverride.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/OptionsGlue.hpp"
#include "core/world/World.hpp"
#include "core/world/WorldAssets.hpp"

namespace tarnveil {

namespace {

// The frame clock: a tick is 512 phase units, a frame lasts motionDuration of them. A duration below 1 could
// never be used up, so such a frame moves on once a tick and the clock starts again from 0.
void runFrameClock(World& world, Figure& f) {
    // The sum is made unsigned so that an extreme phase wraps instead of overflowing a signed
    // value. From phase 0 with frames of 200 units, 512 passes two frames and leaves 112 for the
    // next tick.
    f.phase = static_cast<std::int64_t>(static_cast<std::uint64_t>(f.phase) + 512u);
    while (true) {
        // Read anew for each frame, since advanceFrame can bring in a frame of another length.
        const std::int64_t duration = motionDuration(world, f);
        if (duration < 1) {
            f.phase = 0;
            advanceFrame(world, f);
            return;
        }
        if (f.phase < duration) return;
        f.phase -= duration;
        advanceFrame(world, f);
    }
}

// A recoil that ended releases the figure's record from its recoiling mark (element 3 at 1).
void endRecoil(World& world, Figure& f, ScriptVM* vm) {
    // A recoil is over once another motion has replaced it or its own has finished.
    if (!f.recoilId || (*f.recoilId == f.motId && !f.finished)) return;
    f.recoilId.reset();
    if (vm == nullptr) return;
    const std::string key = world.objectKey(f.name);
    auto record = vm->objectRecord(key);
    // Only a mark of exactly 1 is cleared, so any other value in element 3 survives.
    if (record.size() < 4 || !record[3].isInt() || record[3].asInt() != 1) return;
    record[3] = ScriptValue(0);
    vm->objects[key] = vm->guardGodWrite(key, std::move(record));
}

// The end-of-tick motion rules: recoil end, idle request, idle after a finished motion, recovery into the walk.
void settleMotion(World& world, Figure& f, ScriptVM* vm) {
    endRecoil(world, f, vm);

    if (f.idleRequest && world.energy(f) >= 1) {
        f.idleRequest = false;
        f.heldPose = f.currentPose();
        // The height is saved and put back because starting the motion may change it; the figure
        // must not jump when it goes idle.
        const auto height = f.pos ? std::optional<double>((*f.pos)[2]) : std::nullopt;
        f.setMotion(f.combat ? "ATK_STAND" : "STAND", true, false, true, false);
        if (height && f.pos) (*f.pos)[2] = *height;
    }

    if (f.finished && !f.frozen && !f.noIdle && !f.go && f.motion != "DIE" && world.energy(f) >= 1) {
        const auto hasMotion = [&](const char* name) { return f.assets && f.assets->assets.motion(name) != nullptr; };
        const char* idle = f.combat && hasMotion("ATK_STAND") ? "ATK_STAND" : "STAND";
        if (hasMotion(idle)) {
            f.heldPose = f.currentPose();
            f.setMotion(idle, true, false, true, false);
        }
    }

    if (f.finished && !f.noIdle && f.motion && inMotionSet(recoveryMotions, *f.motion) &&
        (vm == nullptr || world.energy(f) >= 1)) {
        f.setMotion(f.go ? f.go->motion : std::string("STAND"), true, false, false, false);
    }
}

void stepFigure(World& world, Figure& f, const std::optional<std::string>& cam, ScriptVM* vm) {
    stepVisibility(world, f, cam);
    stepAI(world, f);
    // A pose stored by settleMotion at the end of one tick lasts until here in the next.
    f.heldPose.reset();
    stepConfront(world, f);
    // Visibility, AI and confronting have already run, so hidden figures and those without a
    // position or frames still get those steps.
    if (!f.pos || !f.frames || f.frames->empty() || f.hidden) return;

    f.prevPos = f.pos;
    f.lastGood = f.pos;
    if (f.rootStart) startRootMotion(world, f);
    f.steerToGo();
    runFrameClock(world, f);

    if (f.carrier && !world.items.contains(*f.carrier)) f.carrier.reset();
    // A carried or held figure is placed by its holder: its own root motion and step are cleared,
    // and gravity is left out.
    if (f.carrier || f.limbHolder) {
        f.rootDelta = {0, 0};
        f.rootMoved = false;
        f.step = {0, 0, 0};
        f.arriving = false;
    } else {
        stepGravity(world, f);
    }

    stepWeaponContact(world, f);
    stepAutoTurn(world, f);
    stepMotionCues(world, f);
    settleMotion(world, f, vm);
    stepTriggers(world, f);
}

std::shared_ptr<Missile> asMissile(const std::shared_ptr<Item>& item) { return std::dynamic_pointer_cast<Missile>(item); }

} // namespace

void World::step() {
    ++frames;
    updateScreens(*this);
    if (paused()) return;

    // The lock is held for the whole tick, which keeps the raw pointer given to stepFigure valid.
    const auto attached = vm.lock();
    feedKeyQueue(*this);
    if (show.flic) {
        show.clock += 2;
        if (show.flic->running && show.flic->armed) advanceFlic(*this, *show.flic);
    }
    // Once no show is running, unfinished scene procs are finished so that they do not wait on it.
    if (attached && (!show.flic || !show.flic->running)) {
        for (const auto& p : attached->procs.ordered()) {
            if (p->scene && !p->done) attached->finish(p);
        }
    }
    if (show.frozen) return;

    expirePaletteOverride(*this);
    stepPlayer(*this);
    boxes.reset();
    // Cleared on both sides of the rebuild, so no cached area from before the player's step or
    // from the rebuild itself is used afterwards.
    areaCache.reset();
    boxes = physBoxes();
    areaCache.reset();

    const MissileField field(*this);
    for (const auto& item : items.values()) {
        const auto missile = asMissile(item);
        if (!missile) continue;
        stepMissileFlight(*this, *missile, field);
        if (missile->carries()) stepMissileCargo(*this, *missile);
    }
    for (const auto& item : items.values()) {
        // Missiles had their turn above, and owned items or those without a position have no
        // motion of their own.
        if (asMissile(item) || item->owner || !item->pos) continue;
        if (item->vel[0] != 0 || item->vel[1] != 0 || item->vel[2] != 0) stepItemPhysics(*this, *item);
    }

    const auto cam = currentCamera();
    for (const auto& figure : figures.values()) {
        // An earlier figure's step may remove this one or put another under its name; only the
        // object still registered is stepped.
        const auto* stored = figures.find(figure->name);
        if (stored == nullptr || *stored != figure) continue;
        stepFigure(*this, *figure, cam, attached.get());
    }

    stepTextureAnims(*this);
    stepHeldFigures(*this);
    for (const auto& item : items.values()) {
        const auto missile = asMissile(item);
        if (missile && !missile->dead) missile->update(*this);
    }
    stepFlatObjects(*this);
    stepFragments(*this);
    // The boxes date from before the moves above, so they are dropped before the camera and sound
    // steps.
    boxes.reset();
    areaCache.reset();

    stepAutoCamera(*this);
    stepSoundPositions(*this);
    stepAmbience(*this);
}

} // namespace tarnveil
