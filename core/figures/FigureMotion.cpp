/*
 * Runs a figure's current motion: starting it, stopping it, stepping and timing its frames, and
 * telling waiting script processes when it is over. setMotion installs a motion's frames,
 * advanceFrame moves idx through them, and stopMotion cuts the list down to one held frame. Both
 * setMotion and stopMotion raise motId: motionDuration caches under that number, and
 * motionWaitPredicate takes a changed number as the end of its wait. A turn's yaw and a rise's
 * height live in the frames until they are folded into heading and pos, which has to happen before
 * the frames are replaced.
 */
#include "core/figures/FigureMotion.hpp"

#include <algorithm>
#include <cstdlib>

#include "core/data/GameText.hpp"
#include "core/figures/RootMotion.hpp"
#include "core/script/ScriptMath.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/World.hpp"
#include "core/world/WorldAssets.hpp"

namespace tarnveil {

namespace {

std::int64_t difficulty(const ScriptVM* vm) {
    if (!vm) return 0;
    const auto it = vm->globals.find(std::string_view("_difficulty_level"));
    return it != vm->globals.end() && it->second.isInt() ? it->second.asInt() : 0;
}

} // namespace

// An idx past either end shows the nearest frame. The pointer goes into frames and is void once
// that list is replaced, so stopMotion copies the frame first.
const MotionFrame* Figure::frameOnShow() const {
    if (!frames || frames->empty()) return nullptr;
    const auto last = static_cast<std::int64_t>(frames->size()) - 1;
    return &(*frames)[static_cast<std::size_t>(std::clamp<std::int64_t>(idx, 0, last))];
}

// Refuses, with nothing changed, a motion the assets lack or one that would interrupt an
// unfinished DIE.
bool Figure::setMotion(const std::string& motionName, bool loopIt, bool freeze, bool engine, bool noIdleAfter) {
    const Motion* found = assets ? assets->assets.motion(motionName) : nullptr;
    if (found == nullptr) return false;
    if (motion == "DIE" && !finished) return false;
    // Turn yaw, root height and a finished rise are read from the old frames, so this has to come
    // before the assignments below.
    applyTurnFrames();
    if (const MotionFrame* shown = frameOnShow(); shown && !rootStart) appliedRootZ = shown->pos[2];
    const bool hadFrames = frames && !frames->empty();
    if (rises) {
        if (finished && pos && hadFrames) (*pos)[2] += frames->back().pos[2];
        teeter = true;
    } else if (!gravity && finished && hoverMotion && pos && hadFrames && frames->back().pos[2] >= 100) {
        (*pos)[2] += frames->back().pos[2];
    }
    frozen = freeze;
    finished = false;
    hitDone = false;
    noIdle = noIdleAfter;
    taskName.reset();
    pendingIdle.reset();
    stopped = false;
    unwaited = false;
    idleRequest = false;
    hoverMotion = !gravity;
    engineRequest = engine;
    motId += 1;
    motion = GameText::upper(motionName);
    frames = found->frames;
    motionInfo = *found;
    idx = 0;
    loop = loopIt;
    phase = 0;
    rootStart = true;
    rises = (found->flags & 2) != 0;
    return true;
}

void Figure::stopMotion() {
    pendingIdle.reset();
    const MotionFrame* shown = frameOnShow();
    if (!shown) return;
    MotionFrame held = *shown;
    // The yaw reached goes into heading, so the held frame takes frame 0's yaw; keeping its own
    // would turn the figure twice.
    if (turning()) {
        applyTurnFrames();
        if (!held.limbs.empty()) held.limbs.front()[2] = static_cast<std::int32_t>(frames->front().rootYaw());
    }
    if (rises && pos) {
        (*pos)[2] += held.pos[2];
        held.pos[2] = 0;
        rises = false;
        teeter = true;
    }
    frames = std::vector<MotionFrame>{std::move(held)};
    idx = 0;
    loop = false;
    phase = 0;
    frozen = true;
    finished = true;
    go.reset();
    stopped = true;
    releaseAfterGo();
    motId += 1;
}

void Figure::stopUnlessDying(bool dropConfront) {
    if (motion == "DIE" && !finished) return;
    if (!frames || frames->empty()) return;
    if (dropConfront) confront.reset();
    idleRequest = !noIdle;
    stopMotion();
}

void Figure::requestIdle(const World& world) {
    const char* idle = combat ? "ATK_STAND" : "STAND";
    // While the VM is walking, the idle is stored with its tick instead of set; a stopMotion or a
    // successful setMotion drops it.
    if (const auto vm = world.vm.lock(); vm && vm->walking) {
        pendingIdle = PendingIdle{idle, vm->tick};
        return;
    }
    setMotion(idle, true, false, true, false);
}

void Figure::applyTurnFrames() {
    if (!turning()) return;
    const MotionFrame* shown = frameOnShow();
    if (!shown) return;
    // 256 yaw units make 360, with the sign reversed: a yaw 64 above frame 0 changes heading by 64
    // × -45/32 = -90. A second call on the same frame would add that again.
    heading += static_cast<double>(shown->rootYaw() - frames->front().rootYaw()) * (-45.0 / 32.0);
}

bool Figure::isBusyWith(std::string_view name) const {
    if (!taskName || finished) return false;
    const std::string_view task = *taskName;
    return task.starts_with("RECOIL") || task.starts_with("DIE") || task.starts_with("SUPER_REC") ||
           task == name;
}

void Figure::releaseAfterGo() {
    // No running motion is expected under -1, so motionWaitPredicate sees a mismatch and ends the
    // wait for the motion after the walk.
    if (afterGo && afterGo->token && !afterGo->token->id) afterGo->token->id = -1;
    afterGo.reset();
}

std::int64_t motionDuration(World& world, Figure& figure) {
    // One evaluation per motId matters beyond speed: a second pass would count the same attack as
    // another combo repeat.
    if (figure.duration && figure.durId == figure.motId) return *figure.duration;
    const auto vm = world.vm.lock();
    const std::int64_t base =
        ScriptMath::mul(figure.speed, figure.motionInfo ? figure.motionInfo->frameTime : 0);
    const std::int64_t d = difficulty(vm.get());
    std::int64_t result = base;

    if (world.player().get() != &figure) {
        // With base 512, difficulty 0 gives 640, 1 gives 448 and 2 gives 384.
        result = d == 0 ? ScriptMath::add(base, 128) : ScriptMath::sub(base, ScriptMath::mul(64, d));
    } else {
        const std::int64_t c = ScriptMath::mul(2, world.show.worldClock(vm ? vm->tick : 0));
        if (world.comboTimer != 0 && ScriptMath::add(c, -world.comboTimer) >= 46) {
            figure.comboName.clear();
            figure.comboCount = 0;
            world.comboTimer = 0;
        }
        const std::string_view n = figure.motion ? std::string_view(*figure.motion) : std::string_view();
        const bool combo = (n.starts_with("ATK_H") || n.starts_with("ATK_F")) && !n.starts_with("ATK_F2") &&
                           !n.starts_with("ATK_SHO") && !n.starts_with("ATK_F9");
        if (!combo) {
            // An ATK_F9 motion neither counts toward the combo nor breaks it; it starts the timer
            // if none is running.
            if (n.starts_with("ATK_F9")) {
                if (world.comboTimer == 0) world.comboTimer = c;
            } else {
                figure.comboName.clear();
                figure.comboCount = 0;
                world.comboTimer = 0;
            }
        } else {
            if (n == figure.comboName) {
                figure.comboCount = (figure.comboCount + 1) & 255;
                // The first attack has count 0, the second 1. At difficulty 1 the second adds 16 ×
                // 64 = 1024; count 32 would give 32768, which wraps to -32768 in 16 bits.
                const auto extra = static_cast<std::int16_t>(static_cast<std::uint16_t>(
                    ScriptMath::mul(ScriptMath::mul(d, 16), figure.comboCount * 64)));
                result = ScriptMath::add(base, extra);
            } else {
                figure.comboCount = 0;
            }
            figure.comboName.assign(n);
            world.comboTimer = 0;
        }
    }
    figure.duration = result;
    figure.durId = figure.motId;
    return result;
}

void advanceFrame(World& world, Figure& figure) {
    if (figure.frozen || figure.arriving || !figure.frames || figure.frames->empty()) return;
    const auto count = static_cast<std::int64_t>(figure.frames->size());
    figure.idx = std::clamp<std::int64_t>(figure.idx, 0, count - 1);
    std::int64_t next = figure.idx + 1;
    if (next >= count) {
        const bool recovery = figure.motion && inMotionSet(recoveryMotions, *figure.motion);
        // A GO walk wraps even a one-shot, except a recovery motion, which has to finish. A
        // finished motion keeps showing its last frame.
        if (!figure.loop && (!figure.go || recovery)) {
            figure.finished = true;
            return;
        }
        figure.hitDone = false;
        // idx is still on the last frame, so the whole turn is folded in; setting it to 0 first
        // would lose the turn.
        figure.applyTurnFrames();
        if (figure.rises && figure.pos) (*figure.pos)[2] += figure.frames->back().pos[2];
        figure.idx = 0;
        next = 0;
    }
    frameChangeRootMotion(world, figure, figure.idx, next);
    figure.idx = next;
}

std::function<bool()> goWaitPredicate(const std::shared_ptr<Figure>& figure, std::shared_ptr<Go> go) {
    // The weak pointer lets the figure be freed during the wait. Holding go keeps its address from
    // being reused by a new task, so comparing pointers is enough.
    return [weak = std::weak_ptr<Figure>(figure), go = std::move(go)] {
        const auto f = weak.lock();
        return !f || f->go != go;
    };
}

std::function<bool()> motionWaitPredicate(const std::shared_ptr<Figure>& figure, std::shared_ptr<MotionToken> token) {
    return [weak = std::weak_ptr<Figure>(figure), token = std::move(token)] {
        const auto f = weak.lock();
        if (!f) return true;
        if (!token) return true;
        if (!token->id) return false;
        return f->motId == *token->id ? f->finished : true;
    };
}

bool Figure::currentMotionLoops() const {
    // Asks the assets by name rather than frames, which stopMotion may have cut to one.
    const Motion* found = motion && assets ? assets->assets.motion(*motion) : nullptr;
    return found != nullptr && motionLoops(*found);
}

bool motionLoops(const std::vector<MotionFrame>& frames, bool turning) {
    if (frames.size() < 2 || frames.front().limbs.empty()) return true;
    const auto& first = frames.front().limbs;
    const auto& last = frames.back().limbs;
    std::int64_t worst = 0;
    for (std::size_t limb = 0; limb < first.size() && limb < last.size(); ++limb) {
        for (int axis = 0; axis < 3; ++axis) {
            // A turn ends at another yaw than it began, so root yaw does not count against it.
            if (turning && limb == 0 && axis == 2) continue;
            std::int64_t d = std::llabs(std::int64_t{first[limb][axis]} - last[limb][axis]);
            worst = std::max(worst, d);
        }
    }
    // A largest difference of 20 still loops, 21 does not. Angles are compared straight, with no
    // wrap at a full turn.
    return worst < 21;
}

bool motionLoops(const Motion& motion) {
    return motion.loops ? *motion.loops : motionLoops(motion.frames, (motion.flags & 1) != 0);
}

} // namespace tarnveil
