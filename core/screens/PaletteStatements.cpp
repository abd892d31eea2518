/*
 * Runs the script statements that change how the picture is presented. callPresentation looks a
 * statement up by name and hands its handler the flattened arguments. fade either switches the
 * picture at once or starts a script process whose generator rescales the palette step by step.
 * The two halves of a fade meet in the world's PresentationState: fade sets palState to 1 or 3 and
 * records the handle, and the generator's last step moves palState on to 2 or 0.
 */
#include "core/screens/PaletteStatements.hpp"

#include <map>

#include "core/data/GameText.hpp"
#include "core/screens/Captions.hpp"
#include "core/screens/MonitorScreen.hpp"
#include "core/screens/Presentation.hpp"
#include "core/screens/ScreenShake.hpp"
#include "core/script/ScriptMath.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

namespace {

using Statement = void (*)(World&, const Presentation::FlatArguments&, const std::shared_ptr<ScriptProcess>&);

// A missing argument reads as 0, so the handlers need no check of the argument count.
std::int64_t number(const std::vector<std::int64_t>& ints, std::size_t i) { return i < ints.size() ? ints[i] : 0; }

void changePalette(World& world, const Presentation::FlatArguments& args, const std::shared_ptr<ScriptProcess>&) {
    PresentationState& state = world.presentation;
    state.cp = {ScriptMath::low16Signed(number(args.integers, 0)), ScriptMath::low16Signed(number(args.integers, 1)),
                ScriptMath::low16Signed(number(args.integers, 2))};
    // With a length that is missing, zero or negative the offsets stay in force, because
    // expirePaletteOverride returns early below 1.
    state.cpTicks = ScriptMath::low16Signed(number(args.integers, 3));
    // Forgetting the old age gives the new override its full length even if an earlier one was
    // still running.
    state.cpAge.reset();
}

void rumbleStatement(World& world, const Presentation::FlatArguments& args, const std::shared_ptr<ScriptProcess>&) {
    rumble(world, args.texts, args.integers);
}

void captionStatement(World& world, const Presentation::FlatArguments& args,
                      const std::shared_ptr<ScriptProcess>& process) {
    caption(world, args.texts, args.integers, process);
}

// The pointer's feel on the open monitor screen; without one nothing changes.
void setPointerMovement(World& world, const Presentation::FlatArguments& args, const std::shared_ptr<ScriptProcess>&) {
    const auto& screen = world.monitor();
    if (!screen) return;
    screen->pointerMovement = {ScriptMath::low16(number(args.integers, 0)), ScriptMath::low16(number(args.integers, 1))};
}

void setPointerPressTime(World& world, const Presentation::FlatArguments& args, const std::shared_ptr<ScriptProcess>&) {
    const auto& screen = world.monitor();
    if (!screen) return;
    screen->pointerPressTime = {ScriptMath::low16(number(args.integers, 0)), ScriptMath::low16(number(args.integers, 1)),
                                ScriptMath::low16(number(args.integers, 2))};
}

const std::map<std::string, Statement, std::less<>>& statements() {
    static const std::map<std::string, Statement, std::less<>> table{
        {"CHANGEPALETTE", changePalette},
        {"RUMBLE", rumbleStatement},
        {"CAPTION", captionStatement},
        {"SET_PTR_MOVEMENT", setPointerMovement},
        {"SET_PTR_PRESS_TIME", setPointerPressTime},
    };
    return table;
}

enum class Direction { down, up };

// The generator of a fade's process: one palette step per script tick, n steps in all.
ScriptProcess::Generator fadeStep(std::weak_ptr<World> owner, std::int64_t handle, Direction direction, std::int64_t n) {
    // The world is held weakly, so the generator does not keep it alive and ends once it is gone.
    // The step count t lives in the closure and carries over from call to call.
    return [owner = std::move(owner), handle, direction, n, t = std::int64_t{0}]() mutable -> std::optional<std::int64_t> {
        const auto world = owner.lock();
        if (!world) return std::nullopt;
        PresentationState& state = world->presentation;
        ++t;
        // For n = 20 a fade down starts at 19 * 256 / 20 = 243 and ends at 0; a fade up starts at
        // 12 and ends at 256, which is full level.
        const std::int64_t s = direction == Direction::down ? (n - t) * 256 / n : t * 256 / n;
        // A later fade stores its own handle here, and from then on this generator no longer
        // writes the scale.
        if (state.fadeHandle == handle) {
            if (direction == Direction::down || state.palState != 2) {
                state.fade = PaletteFade::scale(s);
            } else if (t < n) {
                return 1; // a HIDE came during the fade in: black until its end
            }
        }
        if (t < n) return 1;
        if (direction == Direction::down) {
            // The last scale, 0, is left in state.fade, so the picture stays faded after the
            // process has ended.
            state.palState = 2;
        } else {
            state.fade.reset();
            state.palState = 0;
        }
        return std::nullopt;
    };
}

} // namespace

void callPresentation(World& world, const std::string& name, const std::vector<ScriptValue>& args,
                      const std::shared_ptr<ScriptProcess>& process) {
    const auto& table = statements();
    const auto it = table.find(name);
    // Names are compared exactly, case included, and an unknown one is ignored.
    if (it != table.end()) it->second(world, Presentation::flattenArgs(args), process);
}

// Returns the process handle when UP or DOWN starts a fade, and 0 when nothing is started.
std::int64_t fade(World& world, const std::vector<ScriptValue>& args) {
    const auto flat = Presentation::flattenArgs(args);
    const std::string word = flat.texts.empty() ? std::string() : GameText::upper(flat.texts.front());
    PresentationState& state = world.presentation;
    if (word == "HIDE") {
        // Black is stronger than a scale of 0: channelTable returns zeros for it at once, so
        // positive colour offsets cannot lift it.
        state.fade = PaletteFade::black();
        state.palState = 2;
        return 0;
    }
    if (word == "SHOW") {
        state.fade.reset();
        state.palState = 0;
        return 0;
    }
    if (word != "UP" && word != "DOWN") {
        world.warnOnce("FADE " + (word.empty() ? std::string("(no word)") : word) +
                       ": needs HIDE, SHOW, UP or DOWN (error 0x69)");
        return 0;
    }
    const Direction direction = word == "DOWN" ? Direction::down : Direction::up;
    std::int64_t n = ScriptMath::low16(number(flat.integers, 0));
    // The generator divides by n, so a missing or zero count must be replaced before it gets
    // there.
    if (n == 0) n = 20;
    const auto vm = world.vm.lock();
    // Checked before palState changes; otherwise the state would say "fading" with no generator to
    // finish it.
    if (!vm) return 0;
    // A fade may reverse the opposite one while that is still running, but one towards the state
    // already reached or under way is refused. The reversed fade starts at its own first step, not
    // at the current level.
    if (direction == Direction::up && (state.palState == 0 || state.palState == 3)) return 0;
    if (direction == Direction::down && (state.palState == 1 || state.palState == 2)) return 0;
    state.palState = direction == Direction::down ? 1 : 3;
    const std::int64_t handle = vm->nativeHandle("Fade", "level");
    state.fadeHandle = handle;
    if (const auto process = vm->process(handle)) {
        process->gen = fadeStep(world.weak_from_this(), handle, direction, n);
        // The first step is due one tick after this one, so the call itself leaves the palette as
        // it was.
        process->wake = ScriptMath::addSaturating(vm->tick, 1);
    }
    return handle;
}

} // namespace tarnveil
