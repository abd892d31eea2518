/*
 * Advances positional sounds and room and camera ambience tick by tick, and starts speech together
 * with its subtitle. Results go into world state: live voices are started, stopped or set through
 * the sound effect functions, while volume changes, stops and subtitles are also appended to lists
 * stamped with the script tick. The script machine is held weakly and locked on entry, so the
 * per-tick steps and the subtitle call must cope with its absence. Ambience goes from a camera
 * name to a cached volume binding, then to one handle for the camera and one for the room, with 0
 * meaning silence.
 */
#include "core/audio/WorldSound.hpp"

#include <cmath>

#include "core/audio/AmbientBinding.hpp"
#include "core/audio/SoundBank.hpp"
#include "core/audio/SoundEffects.hpp"
#include "core/data/GameText.hpp"
#include "core/figures/Figure.hpp"
#include "core/items/Item.hpp"
#include "core/screens/Presentation.hpp"
#include "core/script/ScriptMath.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/Settings.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

namespace {

// Figures are searched before items, so a key present in both gives the figure's position.
std::optional<Vec3> objectPositionOf(const World& world, const std::string& key) {
    if (const auto* figure = world.figures.find(key)) return (*figure)->pos;
    if (const auto* item = world.items.find(key)) return (*item)->pos;
    return std::nullopt;
}

} // namespace

// Entries are dropped once the script machine, the sound's process or the object it follows is
// gone. With no current camera, or one absent from the camera data, the sound stays at volume 127.
void stepSoundPositions(World& world) {
    const auto attached = world.vm.lock();
    const auto cam = world.currentCamera();
    const auto camera = cam ? world.data.cameras.find(*cam) : world.data.cameras.end();
    for (auto it = world.soundPos.begin(); it != world.soundPos.end();) {
        const auto position = objectPositionOf(world, it->second.key);
        // The test for a missing script machine must come first: the lookup after it, and the tick
        // used further down, both dereference it.
        if (!attached || !attached->procs.map.count(it->first) || !position) {
            it = world.soundPos.erase(it);
            continue;
        }
        std::int64_t v = 127;
        if (camera != world.data.cameras.end()) {
            const double dx = (*position)[0] - camera->second.pos[0];
            const double dy = (*position)[1] - camera->second.pos[1];
            const double dz = (*position)[2] - camera->second.pos[2];
            v = volumeAtDistance(std::sqrt(dx * dx + dy * dy + dz * dz));
        }
        // Only a changed volume is logged, so a still object under a still camera adds nothing to
        // the list.
        if (v != it->second.volume) {
            it->second.volume = v;
            world.soundVolumes.push_back(SoundVolumeChange{attached->tick, it->first, v});
        }
        ++it;
    }
}

// A camera named "ABC4" tries "_abc4_volume" first and then "_abc_volume". The result is stored
// even when neither global exists, so later calls return the same binding without searching again.
std::shared_ptr<AmbientBinding> ambientBinding(World& world, const std::string& camera) {
    if (const auto it = world.ambientBindings.find(camera); it != world.ambientBindings.end()) return it->second;
    auto binding = std::make_shared<AmbientBinding>();
    binding->cache = 255;
    if (const auto attached = world.vm.lock()) {
        for (const std::string& name : {GameText::concat({"_", GameText::lower(camera), "_volume"}),
                                        GameText::concat({"_", GameText::lower(camera.substr(0, 3)), "_volume"})}) {
            const auto global = attached->globals.find(name);
            if (global == attached->globals.end()) continue;
            binding->variable = name;
            // A global that holds something other than an integer starts the cache at 0, not at
            // the unbound 255.
            binding->cache = global->second.isInt() ? global->second.asInt() : 0;
            break;
        }
    }
    world.ambientBindings[camera] = binding;
    return binding;
}

std::int64_t ambientSound(World& world, std::int64_t current, const std::string& name, std::int64_t volume) {
    const std::int64_t index = resolveSoundName(world, name);
    const auto playing = voice(world, current);
    // The current handle is kept when it already plays the wanted sample, or when nothing plays
    // and the name resolves to nothing. Only its volume is then updated, so the sound does not
    // restart.
    if ((!playing && index == -1) || (playing && playing->index == index)) {
        if (current == 0) return 0;
        setVoiceVolume(world, current, volume);
        return current;
    }
    // The old sound is stopped before its successor starts. This also covers a handle whose voice
    // has ended while the name still resolves: the sound is started anew under a new handle.
    if (current != 0) {
        stopSound(world, current);
        // An ambient sound that had already ended is still logged as stopped.
        if (soundListed(world, current) && !soundStopLogged(world, current))
            world.soundStops.push_back(SoundTickHandle{world.vmTick(), current});
    }
    // An unknown name reaches this point only after the old sound was stopped, so the ambience
    // falls silent.
    if (index < 0) return 0;
    return playEffect(world, index, volume & 255, 0, true, SoundPriority::effect, nullptr, nullptr);
}

void stepAmbience(World& world) {
    const auto cam = world.currentCamera();
    const auto attached = world.vm.lock();
    // Returning here leaves ambientPending set, so the change of ambience waits for a tick that
    // has both a camera and a script machine.
    if (!cam || !attached) return;
    const auto binding = ambientBinding(world, *cam);
    if (world.ambientPending) {
        const std::int64_t v = binding->get(attached.get());
        world.cameraAmbient = ambientSound(world, world.cameraAmbient, "_" + *cam + "_AMBIENT", v);
        // The room is the first three characters of the camera name: "ABC4" asks for
        // "_ABC4_AMBIENT" above and "_ABC_AMBIENT" here.
        world.roomAmbient = ambientSound(world, world.roomAmbient, GameText::concat({"_", cam->substr(0, 3), "_AMBIENT"}), v);
        world.ambientPending = false;
    }
    // Checked after the handles were replaced, so a volume change reaches the sounds that are
    // playing now.
    if (binding->changed(attached.get())) {
        const std::int64_t v = binding->get(attached.get());
        for (const std::int64_t handle : {world.roomAmbient, world.cameraAmbient})
            if (handle != 0) setVoiceVolume(world, handle, v);
    }
}

// Speech with its subtitle. A new subtitle cuts the running one short and stops its speech; a minor one waits
// its turn and is lost.
std::int64_t World::subtitle(const std::vector<ScriptValue>& args, bool minor, std::optional<std::int64_t> ticks) {
    const auto attached = vm.lock();
    if (!attached) return 0;
    // A subtitle counts as running for as long as its handle still has a process in the script
    // machine.
    const bool busy = curSubtitle && attached->process(curSubtitle->first) != nullptr;
    if (minor && busy) return 0;
    const std::string* longest = nullptr;
    for (const ScriptValue& v : args) {
        // Strings equal to a leading string argument are skipped, since that argument names the
        // sound. Of the rest the longest is the text, and the earliest wins a tie.
        if (!v.isStr() || (args.front().isStr() && v.str() == args.front().str())) continue;
        if (!longest || v.str().size() > longest->size()) longest = &v.str();
    }
    const std::string text = Presentation::captionText(longest ? *longest : std::string(), settings->language);
    // A missing, non-integer or zero argument selects the default: 117 for the colour, 255 for the
    // volume.
    const auto nonZero = [&](std::size_t i) { return args.size() > i && args[i].isInt() && args[i].asInt() != 0; };
    const std::int64_t colour = nonZero(1) ? args[1].asInt() : 117;
    const std::int64_t volume = args.size() >= 4 && nonZero(3) ? args[3].asInt() : 255;

    const auto index = args.empty() ? std::nullopt : soundIndex(*this, args.front());
    std::int64_t sampleLength = 0;
    if (index) {
        const auto bank = soundBank(*this);
        sampleLength = bank->samples[static_cast<std::size_t>(*index)].length;
        if (busy && subtitleVoice) stopSound(*this, *subtitleVoice);
        subtitleVoice = playEffect(*this, *index, volume, 0, false, SoundPriority::speech, nullptr, nullptr);
    } else {
        // Text without a sample still silences the speech of the subtitle it replaces.
        if (busy && subtitleVoice) stopSound(*this, *subtitleVoice);
        subtitleVoice.reset();
    }
    if (busy) {
        attached->finish(attached->process(curSubtitle->first));
        // After a restore the log may no longer reach the entry.
        const auto entry = static_cast<std::size_t>(curSubtitle->second);
        if (curSubtitle->second >= 0 && entry < subtitleLog.size()) subtitleLog[entry].end = attached->tick;
    }

    // Without an explicit duration, each byte of text adds one tick and the sample adds its length
    // at 11025 samples per second and 30 ticks per second. Twenty characters with 22050 samples
    // give 20 + 60 = 80 ticks.
    const std::int64_t duration =
        ticks ? *ticks
              : ScriptMath::add(static_cast<std::int64_t>(text.size()), ScriptMath::mul(sampleLength, 30) / 11025);
    const std::int64_t handle = attached->timedHandle(duration, "level");
    // The log index is taken before the push, so it names the entry appended next.
    curSubtitle = std::make_pair(handle, static_cast<std::int64_t>(subtitleLog.size()));
    // The logged end lies at least one tick after the start, even for a duration of 0, and
    // saturates instead of overflowing.
    subtitleLog.push_back({attached->tick, handle, colour, text,
                           ScriptMath::addSaturating(attached->tick, std::max<std::int64_t>(1, duration))});
    return handle;
}

} // namespace tarnveil
