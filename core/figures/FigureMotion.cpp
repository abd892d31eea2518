#include <algorithm>
#include <cstdlib>

#include "core/data/GameText.hpp"
#include "core/figures/Figure.hpp"
#include "core/world/WorldAssets.hpp"

namespace tarnveil {

// The start of a motion only; the frame clock, turning and rising motions arrive with the motion controller.
bool Figure::setMotion(const std::string& motionName, bool loopIt, bool freeze, bool engine, bool noIdleAfter) {
    const Motion* found = assets ? assets->assets.motion(motionName) : nullptr;
    if (found == nullptr) return false;
    if (motion == "DIE" && !finished) return false;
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

bool Figure::currentMotionLoops() const {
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
            if (turning && limb == 0 && axis == 2) continue;
            std::int64_t d = std::llabs(std::int64_t{first[limb][axis]} - last[limb][axis]);
            worst = std::max(worst, d);
        }
    }
    return worst < 21;
}

bool motionLoops(const Motion& motion) {
    return motion.loops ? *motion.loops : motionLoops(motion.frames, (motion.flags & 1) != 0);
}

} // namespace tarnveil
