/*
 * Formats a script's caption, shows it through World::subtitle and records the handle it gets
 * back. On PAUSE the calling process is given a predicate that asks captionFinished whether that
 * handle still has a process.
 */
#include "core/screens/Captions.hpp"

#include "core/data/GameText.hpp"
#include "core/screens/Presentation.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/Settings.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

namespace {

constexpr std::size_t longestCaption = 350;

} // namespace

void caption(World& world, const std::vector<std::string>& strings, const std::vector<std::int64_t>& ints,
             const std::shared_ptr<ScriptProcess>& process) {
    if (strings.empty() || strings.front().empty()) {
        world.warnOnce("CAPTION: needs a string (error 0x2e)");
        return;
    }
    std::string text = Presentation::sprintf16(strings.front(), ints);
    std::int64_t handle = 0;
    // The limit applies to the formatted text before captionText; a longer one is not shown and
    // leaves the handle 0.
    if (text.size() <= longestCaption && !world.vm.expired()) {
        text = Presentation::captionText(text, world.settings->language);
        // 3.5 ticks per byte, rounded up: 10 bytes give 35, 11 give 39.
        const auto ticks = (7 * static_cast<std::int64_t>(text.size()) + 1) / 2;
        handle = world.subtitle({ScriptValue(-1), ScriptValue(117), ScriptValue(255), ScriptValue(text)}, false, ticks);
        if (handle != 0) world.captionHandles.insert(handle);
    }
    if (strings.size() < 2 || strings[1].empty()) return;
    if (GameText::upper(strings[1]) != "PAUSE") {
        world.warnOnce("CAPTION: unexpected word " + strings[1] + " (error 0x127)");
        return;
    }
    // Without a shown caption there is nothing to wait for, so the process runs on.
    if (handle == 0 || !process) return;
    // Holding the World weakly keeps the predicate from extending its life; once it is gone, the
    // wait ends.
    process->waitPred = [owner = world.weak_from_this(), handle] {
        const auto alive = owner.lock();
        return !alive || captionFinished(*alive, handle);
    };
}

bool captionFinished(World& world, std::int64_t handle) {
    const auto vm = world.vm.lock();
    return !vm || vm->process(handle) == nullptr;
}

} // namespace tarnveil
