#include "core/figures/Forms.hpp"

namespace tarnveil {

// Forms and limb holds arrive with combat; until then these statements change nothing.
void changeMyForm(World& world, const std::shared_ptr<ScriptProcess>& process, const std::vector<ScriptValue>& args) {
    (void)world, (void)process, (void)args;
}

void grabCritter(World& world, const std::shared_ptr<ScriptProcess>& process, const std::vector<ScriptValue>& args) {
    (void)world, (void)process, (void)args;
}

void releaseFromLimb(World& world, const std::shared_ptr<ScriptProcess>& process, const std::vector<ScriptValue>& args) {
    (void)world, (void)process, (void)args;
}

void freeHand(World& world, const std::shared_ptr<ScriptProcess>& process, const std::vector<ScriptValue>& args) {
    (void)world, (void)process, (void)args;
}

} // namespace tarnveil
