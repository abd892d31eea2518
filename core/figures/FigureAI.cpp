/*
 * Starts, holds and resumes the AI script process of a figure. The two functions share the
 * figure's hold count and aiProc: stepAI starts a process only at hold 0, and switchAI raises or
 * lowers the count and suspends or resumes that process.
 */
#include "core/figures/FigureAI.hpp"

#include <algorithm>

#include "core/data/GameText.hpp"
#include "core/figures/Figure.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

void stepAI(World& world, Figure& figure) {
    const auto vm = world.vm.lock();
    if (!vm || figure.hold > 0 || !figure.aiType || figure.aiType->empty()) return;
    if (figure.hidden || !figure.pos || (figure.aiProc && !figure.aiProc->done)) return;
    std::string block = *figure.aiType;
    block += "_AI";
    if (!vm->blocks.count(block) && !vm->blocks.count(GameText::upper(block))) return;
    // World::energy also gives 0 for a figure without a usable record, so such a figure gets no
    // AI.
    if (world.energy(figure) < 1) return;
    ScriptContext context;
    context.curFig = figure.name;
    figure.aiProc = vm->spawn(ScriptValue(block), {}, context, false);
}

void switchAI(World& world, Figure& figure, bool on, bool stopMotion, const std::shared_ptr<ScriptProcess>& process) {
    if (!on) {
        figure.hold += 1;
        if (figure.aiProc && !figure.aiProc->done) figure.aiProc->suspended = true;
        if (figure.hold == 1 && stopMotion) figure.stopUnlessDying(true);
        if (process && process == figure.aiProc) process->yieldNow = true;
        return;
    }
    if (const auto vm = world.vm.lock()) {
        // Checked before the hold is lowered, so a dead figure keeps its holds. A missing record
        // does not count as dead here.
        const auto record = vm->objects.find(world.objectKey(figure.name));
        if (record != vm->objects.end() && !record->second.empty() && record->second[0].isInt() &&
            record->second[0].asInt() <= 0) {
            world.warnOnce("AI ON: " + figure.name + " is dead");
            return;
        }
    }
    // Kept at 0 or above, so a surplus AI ON cannot cancel a later AI OFF.
    figure.hold = std::max<std::int64_t>(figure.hold - 1, 0);
    // AI OFF twice and AI ON once leaves the AI off: the process stays suspended while an outer AI OFF
    // still holds, and resumes only when the last hold is undone.
    if (figure.hold > 0) return;
    if (figure.aiProc && !figure.aiProc->done) figure.aiProc->suspended = false;
    if (world.player().get() == &figure) figure.requestIdle(world);
}

} // namespace tarnveil
