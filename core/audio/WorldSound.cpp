#include "core/audio/WorldSound.hpp"

#include "core/screens/Presentation.hpp"
#include "core/script/ScriptMath.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/Settings.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

// Positional volumes and ambience arrive with the World's sound side.
void stepSoundPositions(World& world) { (void)world; }

void stepAmbience(World& world) { (void)world; }

// Until the World's sound side plays speech, a subtitle shows its text only: no sample is started, and speech
// timing counts the text's characters alone.
std::int64_t World::subtitle(const std::vector<ScriptValue>& args, bool minor, std::optional<std::int64_t> ticks) {
    const auto attached = vm.lock();
    if (!attached) return 0;
    const bool busy = curSubtitle && attached->process(curSubtitle->first) != nullptr;
    if (minor && busy) return 0;
    const std::string* longest = nullptr;
    for (const ScriptValue& v : args) {
        if (!v.isStr() || (args.front().isStr() && v.str() == args.front().str())) continue;
        if (!longest || v.str().size() > longest->size()) longest = &v.str();
    }
    const std::string text = Presentation::captionText(longest ? *longest : std::string(), settings->language);
    const std::int64_t colour = args.size() > 1 && args[1].isInt() && args[1].asInt() != 0 ? args[1].asInt() : 117;
    if (busy) {
        attached->finish(attached->process(curSubtitle->first));
        const auto index = static_cast<std::size_t>(curSubtitle->second);
        if (index < subtitleLog.size()) subtitleLog[index].end = attached->tick;
    }
    const std::int64_t duration = ticks ? *ticks : static_cast<std::int64_t>(text.size());
    const std::int64_t handle = attached->timedHandle(duration, "level");
    curSubtitle = std::make_pair(handle, static_cast<std::int64_t>(subtitleLog.size()));
    subtitleLog.push_back({attached->tick, handle, colour, text, ScriptMath::addSaturating(attached->tick, std::max<std::int64_t>(1, duration))});
    return handle;
}

} // namespace tarnveil
