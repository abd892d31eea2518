#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/audio/VoiceState.hpp"
#include "core/render/Mat3.hpp"
#include "core/script/ScriptValue.hpp"

// The World's sound effects: sound look-ups, starting, changing and stopping effects, positional volume and the
// sounds of motion cues. Every sound is a timed process whose handle is the sound's handle.
namespace tarnveil {

class Figure;
class Item;
class World;
struct SoundBank;

// Voice priorities: a sound takes the slot of a playing one of lower or equal priority.
namespace SoundPriority {
constexpr std::int64_t motionCue = 0;
constexpr std::int64_t effect = 1;
constexpr std::int64_t speech = 2;
} // namespace SoundPriority

// A looping sound's timed process lives this many ticks; so does a sound at rate 0.
constexpr std::int64_t kSoundForever = 1000000000;

// The bank of the player's language.
std::shared_ptr<const SoundBank> soundBank(const World& world);
// The sample index of a sound name; none when nothing names a sample of the current bank.
std::optional<std::int64_t> soundNameIndex(const World& world, const std::string& name);
// The sample index of a sound given by number or name in the current language's bank; none for a list, an
// unknown name or a number outside the bank. A replaced name gives its replacement.
std::optional<std::int64_t> soundIndex(const World& world, const ScriptValue& sound);
// The sound of a name, dropping its last "_" part until one is found (names of more than 25 characters are cut to
// 24 first); -1 when none is.
std::int64_t resolveSoundName(const World& world, const std::string& name);

// The voice of a playing sound.
std::optional<VoiceState> voice(const World& world, std::int64_t handle);
// The level is the volume modulo 65536, at most 255; logged, and kept as a positional sound's last volume.
void setVoiceVolume(World& world, std::int64_t handle, std::int64_t volume);
// A new rate (0-65535) from now on; a sound that does not loop ends when its remaining samples are played.
void setVoiceRate(World& world, std::int64_t handle, std::int64_t rate);
// Ends the sound's process; a listed sound's stop is logged once.
void stopSound(World& world, std::int64_t handle);
// Lets a looping sound play out to its end instead of stopping it.
void releaseVoice(World& world, std::int64_t handle);
// Starts a sound effect; gives its handle, 0 when none could be made. A figure (else an item) places the sound:
// its volume then follows the distance to the camera.
std::int64_t playEffect(World& world, std::int64_t index, std::int64_t volume, std::int64_t pitch, bool loop,
                        std::int64_t priority, const std::shared_ptr<Figure>& figure, const std::shared_ptr<Item>& item);
// The most specific sound for a figure's motion cue in the current camera and room, played at the figure.
void playMotionCueSound(World& world, Figure& figure, std::int64_t cue);

// Whether soundHandles, or soundStops, holds the handle.
bool soundListed(const World& world, std::int64_t handle);
bool soundStopLogged(const World& world, std::int64_t handle);

// The position of the current camera; none when its name names no camera of the level.
std::optional<Vec3> cameraPosition(const World& world);
// 255 up to 2175 units, then 65536 / (d / 128)^2 in steps of 128 units.
std::int64_t volumeAtDistance(double distance);
// The start volume of a sound at a position: from its distance to the camera, half the volume without either.
std::int64_t distanceVolume(const World& world, const std::optional<Vec3>& position, std::int64_t volume);

// The non-negative remainder modulo 65536.
std::int64_t wrap16(std::int64_t value);

} // namespace tarnveil
