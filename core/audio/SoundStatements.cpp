/*
 * Carries out the script statements that alter sounds: volume and pitch, replacing one sound name
 * by another, and gradual changes. callSound picks the handler by statement name, while
 * modifyOverTime works out a Ramp and hands it to the script VM, which drives it step by step. A
 * volume change goes to the playing voice and, for an ambient sound, also to the current camera's
 * binding. Unusable arguments lead to a warning or to nothing.
 */
#include "core/audio/SoundStatements.hpp"

#include <algorithm>
#include <memory>
#include <optional>

#include "core/audio/AmbientBinding.hpp"
#include "core/audio/SoundEffects.hpp"
#include "core/audio/WorldSound.hpp"
#include "core/data/GameText.hpp"
#include "core/script/ScriptMath.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

namespace {

bool isAmbient(const World& world, std::int64_t handle) {
    return handle == world.roomAmbient || handle == world.cameraAmbient;
}

// The binding a volume change of an ambient sound carries into, so that a fade survives the next camera change.
std::shared_ptr<AmbientBinding> ambientOf(World& world, std::int64_t handle) {
    // Null without a current camera, and for 0 and -1 before the comparison, so these two cannot
    // match an ambient field holding the same number.
    const auto cam = world.currentCamera();
    if (!cam || handle == 0 || handle == -1 || !isAmbient(world, handle)) return nullptr;
    return ambientBinding(world, *cam);
}

void pitchStatement(World& world, const std::string& name, const std::vector<ScriptValue>& args) {
    if (args.empty() || !args[0].isInt()) return;
    const std::int64_t handle = args[0].asInt();
    if (handle == 0 || handle == -1) return;
    // A missing or non-integer value counts as 0, so SETVOLUME with a handle alone silences the
    // sound.
    const std::int64_t value = args.size() > 1 && args[1].isInt() ? args[1].asInt() : 0;
    if (name == "SETVOLUME") {
        setVoiceVolume(world, handle, value);
        if (const auto binding = ambientOf(world, handle)) binding->set(world.vm.lock().get(), value);
        return;
    }
    const auto v = voice(world, handle);
    if (!v) return;
    // Wrapping the value first turns a negative step into its 16-bit equivalent: -1025 becomes
    // 64511, and with a rate of 11025 the sum 75536 wraps to 10000. It also keeps the addition
    // from overflowing.
    setVoiceRate(world, handle, name == "SETPITCH" ? wrap16(value) : wrap16(wrap16(value) + v->rate));
}

void replaceSound(World& world, const std::vector<ScriptValue>& args) {
    if (args.empty() || !args[0].isStr() || !soundNameIndex(world, args[0].str())) {
        world.warnOnce("REPLACESOUND: not a sound name (error 0x34)");
        return;
    }
    std::optional<std::int64_t> replacement;
    if (args.size() < 2) {
        // Without a second argument the name is mapped to sample 0.
        replacement = 0;
    } else if (args[1].isInt()) {
        replacement = args[1].asInt();
    } else if (args[1].isStr()) {
        const auto it = world.soundOverrides.find(GameText::lower(args[1].str()));
        // A replacement that is itself replaced is resolved now and stored as a number, so later
        // changes to that second name do not carry over.
        replacement = it != world.soundOverrides.end() ? std::optional(it->second) : soundNameIndex(world, args[1].str());
    }
    if (!replacement) {
        // args[1] exists here, because the case without it has already set a replacement.
        world.warnOnce("REPLACESOUND " + args[0].str() + ": unknown value " + pyRepr(args[1]));
        return;
    }
    world.soundOverrides[GameText::lower(args[0].str())] = *replacement;
}

void revertSound(World& world, const std::vector<ScriptValue>& args) {
    if (args.empty() || !args[0].isStr() || !soundNameIndex(world, args[0].str())) {
        world.warnOnce("REVERTSOUND: not a sound name (error 0x34)");
        return;
    }
    // Keys are stored in lower case, so the same folding is needed to find the entry; a name
    // without a replacement is left as it is.
    world.soundOverrides.erase(GameText::lower(args[0].str()));
}

void setSoundCache(World& world, const std::vector<ScriptValue>& args) {
    for (std::size_t i = 0; i < 3; ++i) {
        if (i >= args.size() || !args[i].isInt() || args[i].asInt() == 0) {
            world.warnOnce("SETSOUNDCACHE: needs three non-zero values (error 0x17c)");
            return;
        }
    }
}

// One ramp of a sound's volume or pitch: a fixed increment every `period` ticks for `steps` ticks, then the
// remainder. A level stops at 0 and 255, a rate at 0 and 65535.
struct Ramp {
    // The weak pointer keeps a running ramp from holding the World alive; once the World is gone,
    // the ramp counts on without changing anything.
    std::weak_ptr<World> world;
    std::int64_t handle = 0;
    bool volume = false;
    // Looked up once at the start, so the ramp stays with this ambient sound even when the camera
    // changes.
    std::shared_ptr<AmbientBinding> binding;
    std::int64_t increment = 0;
    std::int64_t period = 1;
    std::int64_t steps = 0;
    std::int64_t remainder = 0;
    bool started = false;
    std::int64_t count = 0;
    std::int64_t countdown = 0;

    // Voice and binding each move from their own present value, so the binding goes on changing
    // after the voice has ended.
    void apply(World& w, std::int64_t x) const {
        const auto v = voice(w, handle);
        if (volume) {
            if (v) setVoiceVolume(w, handle, std::clamp<std::int64_t>(v->level + x, 0, 255));
            if (binding) {
                const auto vm = w.vm.lock();
                // The saturating sum keeps a large stored level from overflowing before the clamp.
                binding->set(vm.get(), std::clamp<std::int64_t>(ScriptMath::addSaturating(binding->get(vm.get()), x), 0, 255));
            }
        } else if (v) {
            setVoiceRate(w, handle, std::clamp<std::int64_t>(v->rate + x, 0, 65535));
        }
    }

    // The first call changes nothing. The following `steps` calls do the counting, and the last of
    // them also adds the remainder and ends the ramp by returning nothing.
    std::optional<std::int64_t> operator()() {
        if (!started) {
            started = true;
            return 1;
        }
        const auto w = world.lock();
        ++count;
        if (--countdown <= 0) {
            countdown = period;
            if (w) apply(*w, increment);
        }
        if (count >= steps) {
            if (w) apply(*w, remainder);
            return std::nullopt;
        }
        return 1;
    }
};

} // namespace

void callSound(World& world, const std::string& name, const std::vector<ScriptValue>& args) {
    if (name == "SETVOLUME" || name == "SETPITCH" || name == "ADDTOPITCH")
        pitchStatement(world, name, args);
    else if (name == "REPLACESOUND")
        replaceSound(world, args);
    else if (name == "REVERTSOUND")
        revertSound(world, args);
    else if (name == "SETSOUNDCACHE")
        setSoundCache(world, args);
    // BANKINSFX and REVERTSOUNDCACHE have nothing to do here.
}

// Takes a handle, change and duration, or a handle, start, end and duration; a non-zero fourth
// number selects the second form. Returns 0 when no ramp is started.
std::int64_t modifyOverTime(World& world, const std::string& name, const std::vector<ScriptValue>& args) {
    const bool volume = name == "MODIFYVOLUMEOVERTIME";
    std::int64_t n[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < 4 && i < args.size(); ++i) n[i] = args[i].isInt() ? args[i].asInt() : 0;
    const auto [h, a, b, c] = n;
    const bool fromTo = c != 0;
    // The game counts both in 32 bits; their magnitudes are taken in 64.
    const std::int64_t change = static_cast<std::int32_t>(fromTo ? ScriptMath::sub(b, a) : a);
    const std::int64_t steps = static_cast<std::int32_t>(fromTo ? c : b);
    // Excluding zero here makes both divisions below valid.
    if (change == 0 || steps <= 0) {
        world.warnOnce(name + ": nothing to ramp (error 0x3a)");
        return 0;
    }
    // Checked before the start value is applied, so a World without a VM is left unchanged.
    const auto attached = world.vm.lock();
    if (!attached) return 0;

    Ramp ramp;
    ramp.world = world.weak_from_this();
    ramp.handle = h;
    ramp.volume = volume;
    if (volume) {
        ramp.binding = ambientOf(world, h);
        // The start value is set at once, and the ramp then works from the level it finds.
        if (fromTo) {
            setVoiceVolume(world, h, a);
            if (ramp.binding) ramp.binding->set(attached.get(), a);
        }
    } else if (fromTo && voice(world, h)) {
        setVoiceRate(world, h, wrap16(a));
    }
    const std::int64_t magnitude = change < 0 ? -change : change;
    // A change of 3 over 10 ticks is less than one per tick, so it becomes 1 every 3 ticks, at
    // ticks 3, 6 and 9.
    if (magnitude < steps) {
        ramp.increment = change < 0 ? -1 : 1;
        ramp.period = steps / magnitude;
    } else {
        // A change of 100 over 30 ticks gives 3 per tick and a remainder of 10; -100 gives -3 and
        // -10, as division truncates towards zero.
        ramp.increment = change / steps;
        ramp.remainder = change - steps * ramp.increment;
    }
    ramp.steps = steps;
    // Starting at a full period puts the first increment at the end of that period.
    ramp.countdown = ramp.period;
    return attached->nativeGenerator(name, "level", ramp);
}

} // namespace tarnveil
