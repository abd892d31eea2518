/*
 * Starts, changes and ends sound effects, each represented by a timed process in the script VM
 * whose handle identifies the sound. A name or number is first resolved to a sample of the current
 * language's bank, then a voice slot is found and the process created. From then on a voice state
 * keeps the play position, and changes to rate or loop recompute the tick at which the process
 * wakes. Starts, drops, stops and changes are also appended to event lists in the world.
 */
#include "core/audio/SoundEffects.hpp"

#include <algorithm>
#include <cmath>

#include "core/audio/SoundBank.hpp"
#include "core/data/GameText.hpp"
#include "core/figures/Figure.hpp"
#include "core/items/Item.hpp"
#include "core/script/ScriptMath.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/Settings.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

namespace {

// A missing bank counts as empty, so every index check built on this fails without a separate null
// test.
std::int64_t sampleCount(const SoundBank* bank) {
    return bank ? static_cast<std::int64_t>(bank->samples.size()) : 0;
}

// DEF files and the look-up hooks may name any number; only a sample of the bank is a sound.
std::optional<std::int64_t> inBank(const SoundBank* bank, std::optional<std::int64_t> index) {
    if (index && *index >= 0 && *index < sampleCount(bank)) return index;
    return std::nullopt;
}

// The result points into the bank, so the caller must hold the bank for as long as it uses the
// sample.
const SoundSample* sampleAt(const SoundBank* bank, std::int64_t index) {
    if (index < 0 || index >= sampleCount(bank)) return nullptr;
    return &bank->samples[static_cast<std::size_t>(index)];
}

std::optional<std::int64_t> nameIndex(const World& world, const SoundBank* bank, const std::string& name) {
    // A probe replaces the bank's name table entirely, but its answer must still be a sample of
    // the bank.
    if (world.soundNameProbe) return inBank(bank, world.soundNameProbe(name));
    if (!bank) return std::nullopt;
    const auto it = bank->ids.find(GameText::lower(name));
    if (it == bank->ids.end()) return std::nullopt;
    return inBank(bank, it->second);
}

// A name through the replacements first.
std::optional<std::int64_t> textIndex(const World& world, const SoundBank* bank, const std::string& name) {
    // A replacement is final: if its number is outside the bank the result is empty, and the name
    // itself is not tried.
    if (const auto it = world.soundOverrides.find(GameText::lower(name)); it != world.soundOverrides.end())
        return inBank(bank, it->second);
    return nameIndex(world, bank, name);
}

// The tick the sound of a voice ends at when it plays its remaining samples at its rate from now.
std::int64_t endTick(const VoiceState& v, std::int64_t now) {
    // The voice must have a length, and its position must hold for this very tick. Ticks are 1/30
    // second, so with positions scaled by 30 one tick advances by exactly the rate and no fraction
    // is lost.
    const std::int64_t remaining = ScriptMath::sub(ScriptMath::mul(*v.length, 30), v.pos30);
    if (remaining < 1) return ScriptMath::addSaturating(now, 1);
    if (v.rate <= 0) return kSoundForever;
    // Rounds up so the last samples are heard: 11025 samples at rate 11025 leave 330750, which is
    // 30 ticks, and one sample more makes 31.
    return ScriptMath::addSaturating(now, std::max<std::int64_t>(1, (remaining + v.rate - 1) / v.rate));
}

// The play position now, samples x 30.
std::int64_t positionNow(const VoiceState& v, std::int64_t now) {
    // The stored position belongs to tick t0. At rate 11025, ten ticks later it has grown by
    // 110250, which is 3675 samples.
    return ScriptMath::add(v.pos30, ScriptMath::mul(ScriptMath::sub(now, v.t0), v.rate));
}

// Whether the handle's process runs, without taking a share of it: the voice slots ask this for every sound.
bool running(const ScriptVM& vm, std::int64_t handle) {
    const auto it = vm.procs.map.find(handle);
    return it != vm.procs.map.end() && it->second;
}

// The voice of a playing sound, to change in place.
VoiceState* playing(World& world, std::int64_t handle) {
    // Voice states stay in the map after their sound has ended, so finding one proves nothing
    // until the process is known to run.
    const auto attached = world.vm.lock();
    if (!attached || !running(*attached, handle)) return nullptr;
    const auto it = world.voiceState.find(handle);
    return it == world.voiceState.end() ? nullptr : &it->second;
}

// Call this after position, t0, rate and length are up to date, since the new wake tick is worked
// out from them.
void moveEnd(World& world, std::int64_t handle, const VoiceState& v, std::int64_t now) {
    const auto attached = world.vm.lock();
    if (!attached) return;
    if (const auto process = attached->process(handle)) process->wake = endTick(v, now);
}

// Returns the handle of the new sound, or 0 when the sample does not exist, no VM is attached or
// all voices are held by higher priorities.
std::int64_t startEffect(World& world, std::int64_t index, std::int64_t volume, std::int64_t pitch, bool loop,
                         std::int64_t priority, const Figure* figure, const Item* item) {
    const auto bank = soundBank(world);
    const SoundSample* sample = sampleAt(bank.get(), index);
    if (!sample) return 0;
    const auto attached = world.vm.lock();
    const std::int64_t tick = attached ? attached->tick : 0;

    volume = std::min<std::int64_t>(255, volume);
    std::optional<std::string> key;
    std::optional<Vec3> position;
    if (figure) {
        key = figure->name;
        position = figure->pos;
    } else if (item) {
        key = item->key;
        position = item->pos;
    }
    // A figure takes precedence over an item, whose position serves when the figure gives none.
    if (!position && item) position = item->pos;
    // Sounds without a source keep the volume they were given.
    if (key) volume = distanceVolume(world, position, volume);

    // A loop request for a sample without loop points plays it once.
    const bool looping = loop && sample->loopEnd > 0;
    std::int64_t duration = kSoundForever;
    if (!looping) {
        const double ticks = std::ceil(bank->duration(index, pitch) * 30.0);
        // The clamp keeps the value within what the integer can hold, as converting a larger one
        // would be undefined.
        duration = static_cast<std::int64_t>(std::clamp(ticks, -1e18, 1e18));
    }

    World::Voice* slot = nullptr;
    if (attached) {
        for (World::Voice& v : world.voices) {
            // A slot whose process has ended is free, so slots need no clearing when a sound runs
            // out.
            if (!v.handle || !running(*attached, *v.handle)) {
                slot = &v;
                break;
            }
        }
        if (!slot) {
            for (World::Voice& v : world.voices)
                if (!slot || v.priority.value_or(0) < slot->priority.value_or(0)) slot = &v;
            // With running priorities 5, 3 and 3, a new 3 takes the first of the two threes, while
            // a new 2 is dropped and recorded. Equal priority therefore replaces the sound in the
            // slot.
            if (slot && priority < slot->priority.value_or(0)) {
                world.soundDrops.push_back(SoundDrop{tick, index, sample->name});
                return 0;
            }
            if (slot && slot->handle) stopSound(world, *slot->handle);
        }
    }

    const std::int64_t handle = attached ? attached->timedHandle(duration, "level") : 0;
    if (handle != 0 && looping) world.soundLoops.insert(handle);
    if (slot) *slot = World::Voice{handle, priority};
    // Logged before the handle is tested, so a start without a VM is still recorded, with handle
    // 0.
    world.soundLog.push_back(SoundEvent{tick, index, sample->name, volume, pitch, handle});
    if (handle == 0) return 0;
    world.soundHandles.push_back(World::SoundHandle{handle, index});
    // Handles only grow, so the new voice almost always goes at the end of a map that grows all session.
    world.voiceState.insert_or_assign(world.voiceState.end(), handle,
                                      VoiceState{index,
                                                 volume,
                                                 ScriptMath::low16(ScriptMath::sub(sample->rate, pitch)),
                                                 looping ? std::nullopt : std::optional<std::int64_t>(sample->length),
                                                 tick,
                                                 0});
    // Just sounds with a source are entered here, with the volume after distance was applied.
    if (key) {
        world.soundPos[handle] = World::SoundPosition{*key, volume};
        world.soundVolumes.push_back(SoundVolumeChange{tick, handle, volume});
    }
    return handle;
}

} // namespace

std::int64_t wrap16(std::int64_t value) { return ScriptMath::low16(value); }

// The bank follows the language setting at the time of the call, so an index kept from earlier may
// mean another sample, or none, after the language changes.
std::shared_ptr<const SoundBank> soundBank(const World& world) {
    return world.resources->soundBank(world.settings->language);
}

// Unlike soundIndex, this does not look at the replacements.
std::optional<std::int64_t> soundNameIndex(const World& world, const std::string& name) {
    const auto bank = soundBank(world);
    return nameIndex(world, bank.get(), name);
}

std::optional<std::int64_t> soundIndex(const World& world, const ScriptValue& sound) {
    const auto bank = soundBank(world);
    if (sound.isInt()) return inBank(bank.get(), sound.asInt());
    if (!sound.isStr()) return std::nullopt;
    return textIndex(world, bank.get(), sound.str());
}

// Shortens the name at its last "_" until something matches: "_step_3_orc", then "_step_3", then
// "_step". The leading "_" is never cut off, and -1 means that nothing matched.
std::int64_t resolveSoundName(const World& world, const std::string& name) {
    const auto bank = soundBank(world);
    std::string candidate = name.size() > 25 ? name.substr(0, 24) : name;
    while (true) {
        if (const auto index = textIndex(world, bank.get(), candidate)) return *index;
        const auto cut = candidate.rfind('_');
        if (cut == std::string::npos || cut == 0) return -1;
        candidate.resize(cut);
    }
}

std::optional<VoiceState> voice(const World& world, std::int64_t handle) {
    const auto attached = world.vm.lock();
    if (!attached || !running(*attached, handle)) return std::nullopt;
    const auto it = world.voiceState.find(handle);
    if (it == world.voiceState.end()) return std::nullopt;
    return it->second;
}

void setVoiceVolume(World& world, std::int64_t handle, std::int64_t volume) {
    // The value is wrapped to 16 bits before the cap, so the order matters for large input.
    const std::int64_t level = std::min<std::int64_t>(255, wrap16(volume));
    VoiceState* v = playing(world, handle);
    if (!v) return;
    v->level = level;
    world.soundVolumes.push_back(SoundVolumeChange{world.vmTick(), handle, level});
    if (const auto it = world.soundPos.find(handle); it != world.soundPos.end()) it->second.volume = level;
}

void setVoiceRate(World& world, std::int64_t handle, std::int64_t rate) {
    VoiceState* v = playing(world, handle);
    if (!v) return;
    const std::int64_t now = world.vmTick();
    world.soundRates.push_back(SoundRateChange{now, handle, rate});
    // The position must be brought up to now at the old rate before the new one is stored, or the
    // time already played would be counted at the wrong speed. A sound of 11025 samples, ten ticks
    // in at rate 11025, has 220500 left, so at 22050 it ends ten ticks from now.
    v->pos30 = positionNow(*v, now);
    v->t0 = now;
    v->rate = rate;
    // A looping voice has no length and so no end to move.
    if (v->length) moveEnd(world, handle, *v, now);
}

void stopSound(World& world, std::int64_t handle) {
    const auto attached = world.vm.lock();
    if (!attached) return;
    const auto process = attached->process(handle);
    // Stopping a sound that has already ended does nothing and logs nothing, so repeated calls are
    // harmless.
    if (!process || process->done) return;
    attached->finish(process);
    if (soundListed(world, handle)) world.soundStops.push_back(SoundTickHandle{attached->tick, handle});
}

// Lets a looping sound leave its loop and play on to the end of the sample. Voices that already
// have a length, including released ones, are left alone.
void releaseVoice(World& world, std::int64_t handle) {
    const auto v = voice(world, handle);
    if (!v || v->length) return;
    const auto bank = soundBank(world);
    const SoundSample* sample = sampleAt(bank.get(), v->index);
    if (!sample) {
        // The language changed under the sound and this bank has no such sample to play out: it ends.
        stopSound(world, handle);
        return;
    }
    const std::int64_t now = world.vmTick();
    std::int64_t pos = positionNow(*v, now);
    const std::int64_t ls = ScriptMath::mul(sample->loopStart, 30);
    const std::int64_t le = ScriptMath::mul(sample->loopEnd, 30);
    // The position has kept growing through every pass, so it is folded back into the loop. With a
    // loop from sample 1000 to 3000 and position 7500, it becomes 1500; unfolded, it could lie
    // past the end and cut the sound off.
    if (ls < le && pos >= le) pos = ls + (pos - ls) % (le - ls);
    VoiceState& state = world.voiceState[handle];
    state.pos30 = pos;
    state.t0 = now;
    // Having a length is what marks the voice as no longer looping, and moveEnd needs it to
    // compute the end.
    state.length = sample->length;
    world.soundReleases.push_back(SoundTickHandle{now, handle});
    moveEnd(world, handle, state, now);
}

std::int64_t playEffect(World& world, std::int64_t index, std::int64_t volume, std::int64_t pitch, bool loop,
                        std::int64_t priority, const std::shared_ptr<Figure>& figure, const std::shared_ptr<Item>& item) {
    return startEffect(world, index, volume, pitch, loop, priority, figure.get(), item.get());
}

// Looks for the most specific sound first. For motion walk, cue 2, type orc and camera A01b it
// tries "_walk_2_orc_A01b", "_walk_2_orc_A01", "_walk_2_A01b" and "_walk_2_A01", then lets
// resolveSoundName shorten "_walk_2_orc".
void playMotionCueSound(World& world, Figure& figure, std::int64_t cue) {
    if (world.motionCueProbe) {
        world.motionCueProbe(figure, cue);
        return;
    }
    // A camera being switched to counts before the current one, and the default comes last.
    const std::string cam = world.switchingTo   ? *world.switchingTo
                            : world.camera      ? *world.camera
                            : world.defaultCamera ? *world.defaultCamera
                                                  : std::string();
    const std::string room = cam.substr(0, 3);
    const std::string stem = GameText::concat({"_", figure.motion.value_or(""), "_", std::to_string(cue)});
    const auto bank = soundBank(world);
    std::optional<std::int64_t> found;
    for (const std::string& candidate : {stem + "_" + figure.type + "_" + cam, stem + "_" + figure.type + "_" + room,
                                         stem + "_" + cam, stem + "_" + room}) {
        if ((found = textIndex(world, bank.get(), candidate))) break;
    }
    const std::int64_t index = found ? *found : resolveSoundName(world, stem + "_" + figure.type);
    if (index < 0) return;
    startEffect(world, index, 255, 0, false, SoundPriority::motionCue, &figure, nullptr);
}

bool soundListed(const World& world, std::int64_t handle) {
    return world.soundHandlesIndex.contains(world.soundHandles, handle);
}

bool soundStopLogged(const World& world, std::int64_t handle) {
    return world.soundStopsIndex.contains(world.soundStops, handle);
}

std::optional<Vec3> cameraPosition(const World& world) {
    const auto name = world.currentCamera();
    if (!name) return std::nullopt;
    const auto it = world.data.cameras.find(*name);
    if (it == world.data.cameras.end()) return std::nullopt;
    return it->second.pos;
}

// Volume falls with the square of the distance in steps of 128 units. Distance 2560 is 20 steps,
// and 65536 / 400 gives 163. Up to 16 steps the result is capped at 255, and at 256 steps it is 1.
std::int64_t volumeAtDistance(double distance) {
    // From 257 steps of 128 units on (and for no number at all) the volume is 0.
    if (!(distance < 257.0 * 128)) return 0;
    const auto di = static_cast<std::int64_t>(distance);
    // Anything nearer than one step counts as one, which also avoids a division by zero.
    const std::int64_t u = di > 127 ? di / 128 : 1;
    return std::min<std::int64_t>(255, 65536 / (u * u));
}

// The given volume matters just when the position or the camera is unknown, and is then halved,
// 255 to 127. Otherwise distance alone decides and the given value is discarded.
std::int64_t distanceVolume(const World& world, const std::optional<Vec3>& position, std::int64_t volume) {
    const auto cam = cameraPosition(world);
    if (!position || !cam) return volume >> 1; // rounded down
    const double dx = (*position)[0] - (*cam)[0];
    const double dy = (*position)[1] - (*cam)[1];
    const double dz = (*position)[2] - (*cam)[2];
    return volumeAtDistance(std::sqrt(dx * dx + dy * dy + dz * dz));
}

} // namespace tarnveil
