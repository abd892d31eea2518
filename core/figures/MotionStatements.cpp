/*
 * Carries out three script statements on one figure: play a motion, jump to a pose, set the
 * heading. The two motion statements end manual control, upper-case the name and give up with a
 * warning when the figure lacks the motion. playMotion starts the motion at once or, while a walk
 * runs, parks it in afterGo; a shared MotionToken links the waiting process to that playing.
 */
#include "core/figures/MotionStatements.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include "core/data/DecimalText.hpp"
#include "core/data/GameText.hpp"
#include "core/figures/Figure.hpp"
#include "core/figures/FigureMotion.hpp"
#include "core/script/ScriptProcess.hpp"
#include "core/world/NativeHelpers.hpp"
#include "core/world/World.hpp"
#include "core/world/WorldAssets.hpp"

namespace tarnveil {

namespace {

const Motion* findMotion(const Figure& figure, const std::string& name) {
    return figure.assets ? figure.assets->assets.motion(name) : nullptr;
}

bool hasOption(const std::vector<std::string>& options, std::string_view word) {
    return std::find(options.begin(), options.end(), word) != options.end();
}

// Both callers run setMotion first, so the limit belongs to the new motion: with a last frame of
// 20, 99 becomes 20 and -3 becomes 0.
std::int64_t clampedFrame(const Figure& figure, std::int64_t frame) {
    return std::clamp<std::int64_t>(frame, 0, figure.lastFrame());
}

} // namespace

void playMotion(World& world, const std::shared_ptr<Figure>& figure, const std::string& name,
                const std::vector<std::string>& options, const std::shared_ptr<ScriptProcess>& process) {
    Figure& f = *figure;
    const std::string n = GameText::upper(name);
    f.manualControl = false;
    const Motion* motion = findMotion(f, n);
    if (!motion) {
        world.warnOnce(f.type + " has no motion " + n);
        return;
    }
    const bool noScript = hasOption(options, "NO_SCRIPT");
    // Repeating the motion the figure is busy with neither restarts it nor makes the process wait;
    // NO_SCRIPT skips this check.
    if (!noScript && f.isBusyWith(n)) return;
    const bool noIdle = hasOption(options, "FREEZE");
    const bool cont = hasOption(options, "CONTINUE");
    // Taunts close a loop in their frames, yet always play once.
    const bool taunt =
        n.ends_with("TAUNT1") || n.ends_with("TAUNT2") || n.ends_with("TAUNT3") || n.ends_with("TAUNT4");
    const bool loop = cont && motionLoops(*motion) && !taunt;
    std::int64_t frame = 0;
    // The first option that parses as a number wins: FREEZE 5 9 gives frame 5.
    for (const std::string& option : options) {
        if (const auto number = parseSignedDecimal(option)) {
            frame = *number;
            break;
        }
    }
    const auto token = cont ? nullptr : std::make_shared<MotionToken>();

    if (!f.go) {
        // A refused motion returns before waitPred is set, so the script does not wait for
        // something that never started.
        if (!f.setMotion(n, loop, false, false, noIdle)) return;
        if (noScript) f.taskName.reset();
        else f.taskName = n;
        f.unwaited = cont;
        f.idx = clampedFrame(f, frame);
        if (token) token->id = f.motId;
    } else {
        // The slot holds one motion, so an earlier queued one is released before it is
        // overwritten.
        f.releaseAfterGo();
        f.afterGo = Figure::AfterGo{n, loop, token};
    }
    if (token && process) process->waitPred = motionWaitPredicate(figure, token);
}

void snapToPose(World& world, Figure& figure, const std::vector<ScriptValue>& args) {
    figure.manualControl = false;
    const std::string n = GameText::upper(valueText(args[0]));
    if (!findMotion(figure, n)) {
        world.warnOnce(figure.type + " has no motion " + n);
        return;
    }
    const std::int64_t frame = args.size() >= 2 && args[1].isInt() ? args[1].asInt() : 0;
    // The walk is dropped only once the motion is known to exist; an unknown name leaves it
    // running.
    figure.go.reset();
    figure.releaseAfterGo();
    bool freeze = false;
    for (std::size_t i = 2; i < args.size(); ++i) freeze = freeze || GameText::upperIs(valueText(args[i]), "FREEZE");
    if (figure.setMotion(n, false, freeze, false, false)) figure.idx = clampedFrame(figure, frame);
}

void face(World& world, Figure& figure, const ScriptValue& value) {
    if (value.isInt()) {
        figure.heading = static_cast<double>(value.asInt());
        return;
    }
    const std::string t = valueText(value);
    const auto target = world.namedPosition(t);
    if (!target) {
        world.warnOnce("FACE " + t + ": unknown object");
        return;
    }
    const double x = figure.pos ? (*figure.pos)[0] : 0.0;
    const double y = figure.pos ? (*figure.pos)[1] : 0.0;
    const double dx = target->pos[0] - x;
    const double dy = target->pos[1] - y;
    // A target at the figure's own spot gives no direction, so the heading stays.
    if (std::hypot(dx, dy) <= 1e-6) return;
    // Heading 0 looks along negative y and 90 along negative x: dx = -5, dy = 0 gives 90.
    figure.heading = std::atan2(-dx, -dy) * 57.29577951308232;
}

} // namespace tarnveil
