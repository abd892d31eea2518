#include "core/world/OptionsGlue.hpp"

#include "core/script/ScriptVM.hpp"
#include "core/world/NativeHelpers.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

bool World::reloadForced() {
    if (forcingReload) return true;
    auto attached = vm.lock();
    return attached && globalIsSet(*attached, "_forcing_reload");
}

// Only logged so far; what each action does arrives with the options glue.
std::optional<std::string> World::performOptionAction(const std::optional<std::string>& action) {
    if (!action) return std::nullopt;
    optionActions.push_back(TickText{vmTick(), *action});
    return action;
}

// The screens stand still until their updates arrive with the options glue.
void updateScreens(World& world) { (void)world; }

} // namespace tarnveil
