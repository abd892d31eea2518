#include "core/audio/SoundEffects.hpp"

#include <algorithm>
#include <cmath>

#include "core/audio/SoundBank.hpp"
#include "core/data/GameText.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/Settings.hpp"
#include "core/world/World.hpp"

// Until the sound side is complete: look-ups and stops as they will stay; an effect is a timed process as long as
// its sample, logged as started, without voices or positions.
namespace tarnveil {

namespace {

std::shared_ptr<const SoundBank> bank(const World& world) { return world.resources->soundBank(world.settings->language); }

} // namespace

std::optional<std::int64_t> soundIndex(const World& world, const ScriptValue& sound) {
    const auto sounds = bank(world);
    const auto count = sounds ? static_cast<std::int64_t>(sounds->samples.size()) : 0;
    const auto inBank = [&](std::int64_t n) -> std::optional<std::int64_t> {
        if (n >= 0 && n < count) return n;
        return std::nullopt;
    };
    if (sound.isInt()) return inBank(sound.asInt());
    if (!sound.isStr()) return std::nullopt;
    const std::string name = GameText::lower(sound.str());
    if (const auto it = world.soundOverrides.find(name); it != world.soundOverrides.end()) return inBank(it->second);
    if (world.soundNameProbe) return world.soundNameProbe(sound.str());
    if (!sounds) return std::nullopt;
    const auto it = sounds->ids.find(name);
    if (it == sounds->ids.end()) return std::nullopt;
    return it->second;
}

void stopSound(World& world, std::int64_t handle) {
    const auto attached = world.vm.lock();
    if (!attached) return;
    const auto process = attached->process(handle);
    if (!process || process->done) return;
    attached->finish(process);
    const bool listed = std::any_of(world.soundHandles.begin(), world.soundHandles.end(),
                                    [&](const World::SoundHandle& h) { return h.handle == handle; });
    if (listed) world.soundStops.push_back(SoundTickHandle{attached->tick, handle});
}

void releaseVoice(World& world, std::int64_t handle) {
    world.soundReleases.push_back(SoundTickHandle{world.vmTick(), handle});
}

std::int64_t playEffect(World& world, std::int64_t index, std::int64_t volume, std::int64_t pitch, bool loop,
                        std::int64_t priority, const std::shared_ptr<Figure>& figure, const std::shared_ptr<Item>& item) {
    (void)loop, (void)priority, (void)figure, (void)item;
    const auto sounds = bank(world);
    const auto attached = world.vm.lock();
    std::int64_t handle = 0;
    std::string name;
    if (sounds && index >= 0 && index < static_cast<std::int64_t>(sounds->samples.size())) {
        name = sounds->samples[static_cast<std::size_t>(index)].name;
        const double ticks = std::ceil(sounds->duration(index, pitch) * 30.0);
        if (attached) handle = attached->timedHandle(static_cast<std::int64_t>(std::clamp(ticks, 1.0, 1e9)), "level");
    }
    world.soundLog.push_back(SoundEvent{world.vmTick(), index, name, std::min<std::int64_t>(volume, 255), pitch, handle});
    if (handle != 0) world.soundHandles.push_back(World::SoundHandle{handle, index});
    return handle;
}

} // namespace tarnveil
