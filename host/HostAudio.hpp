#pragma once

#include <cstdint>
#include <optional>

#include "core/audio/MusicArrangement.hpp"

namespace tarnveil {

class GameFolder;
class World;

// The audio output. Implemented by a shared object.
class HostAudio {
public:
    virtual ~HostAudio() = default;

    // Takes effect at once on an open device.
    virtual bool muted() const = 0;
    virtual void setMuted(bool muted) = 0;
    // Prepares audio for a new session: opens the device on first use, falls back from General MIDI to AdLib
    // without a SoundFont, resets the engines, loads the music and starts playback. No device means no music.
    virtual void newGame(const GameFolder& game, std::int64_t musicLevel, std::optional<MusicArrangement> device) = 0;
    // Switches the music device; with a world the music is brought back to where that world is.
    virtual void setMusicDevice(std::optional<MusicArrangement> device, World* world) = 0;
    // The audio work of the tick just run.
    virtual void sync(World& world) = 0;
    // A call that does not change the state does nothing.
    virtual void setPaused(bool paused) = 0;
    // Stops the music, resets the synthesiser and pauses the output.
    virtual void stop() = 0;
};

} // namespace tarnveil
