#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/script/ScriptValue.hpp"

// The World's sound effects: sound look-ups, starting and stopping effects.
namespace tarnveil {

class Figure;
class Item;
class World;

// The sample index of a sound given by number or name in the current language's bank; none for a list, an
// unknown name or a number outside the bank.
std::optional<std::int64_t> soundIndex(const World& world, const ScriptValue& sound);
// Ends the sound's process; a listed sound's stop is logged once.
void stopSound(World& world, std::int64_t handle);
// Lets a looping sound play out to its end instead of stopping it.
void releaseVoice(World& world, std::int64_t handle);
// Starts a sound effect; gives its handle, 0 when none could be made.
std::int64_t playEffect(World& world, std::int64_t index, std::int64_t volume, std::int64_t pitch, bool loop,
                        std::int64_t priority, const std::shared_ptr<Figure>& figure, const std::shared_ptr<Item>& item);

} // namespace tarnveil
