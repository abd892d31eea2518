#include "core/figures/FigureStatements.hpp"

namespace tarnveil {

// The figure statements arrive with the figure code; until then they change nothing.
void callFigure(World& world, const std::string& name, const std::vector<ScriptValue>& args,
                const std::shared_ptr<ScriptProcess>& process, const std::shared_ptr<Figure>& figure) {
    (void)world, (void)name, (void)args, (void)process, (void)figure;
}

} // namespace tarnveil
