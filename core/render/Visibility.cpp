/*
 * Decides each tick whether a figure is shown to the current camera, and binds script processes to
 * cameras. The two meet in the process's camera list: linkMeToCameras fills it, and stepVisibility
 * reads it for the figure's AI process when the figure's visibility changes.
 */
#include "core/render/Visibility.hpp"

#include <algorithm>

#include "core/data/GameText.hpp"
#include "core/figures/Figure.hpp"
#include "core/render/CameraSwitching.hpp"
#include "core/script/ScriptProcess.hpp"
#include "core/script/ScriptStmt.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

namespace {

constexpr std::size_t kMostCameras = 10;

bool lists(const std::vector<std::string>& cameras, const std::string& camera) {
    return std::find(cameras.begin(), cameras.end(), camera) != cameras.end();
}

} // namespace

void stepVisibility(World& world, Figure& figure, const std::optional<std::string>& camera) {
    bool hide = false;
    if (figure.exploded) {
        figure.hidden = true;
        hide = true;
    } else {
        // Without a list or a current camera the figure is not hidden; an empty list hides it from
        // every camera.
        hide = figure.viewCams && camera && !lists(*figure.viewCams, *camera);
    }
    if (isFollowed(world, figure.name)) {
        if (!figure.exploded) figure.hidden = false;
        return;
    }
    // What follows runs only on a change, so motion is stopped once and not on every tick.
    if (hide == figure.hidden) return;
    if (world.playerName() && figure.name == *world.playerName()) return;
    // Before any camera was switched to, the room the figures belong to is not known yet.
    if (!world.camera && figure.viewCams) return;

    figure.hidden = hide;
    ScriptProcess* ai = figure.aiProc && !figure.aiProc->done ? figure.aiProc.get() : nullptr;
    if (hide) {
        figure.stopUnlessDying(true);
        if (ai) ai->suspended = true;
    } else if (ai && figure.hold <= 0) {
        ai->suspended = false;
    }
    // The AI's own camera list has the last word over both branches above.
    if (ai && !ai->cameras.empty()) ai->suspended = !camera || !lists(ai->cameras, *camera);
}

void linkMeToCameras(World& world, const std::shared_ptr<ScriptProcess>& process, const std::vector<ScriptValue>& args) {
    if (!process) return;
    const std::size_t n = std::min(args.size(), kMostCameras);
    for (std::size_t i = 0; i < n; ++i) {
        const ScriptValue& arg = args[i];
        const std::string name =
            GameText::upper(arg.isStr() ? arg.str() : arg.isInt() ? std::to_string(arg.asInt()) : pyRepr(arg));
        if (!world.data.cameras.count(name)) {
            // An unknown name takes none of the process's ten places; a repeated known one takes
            // another.
            world.warnOnce("LINKMETOCAMERAS " + name + ": unknown camera (error 0x1e)");
        } else if (process->cameras.size() < kMostCameras) {
            process->cameras.push_back(name);
        } else {
            const std::string block = process->block ? process->block->name : std::string();
            world.warnOnce("LINKMETOCAMERAS " + name + ": " + block + " already has 10 cameras (error 0xe1)");
        }
    }
}

} // namespace tarnveil
