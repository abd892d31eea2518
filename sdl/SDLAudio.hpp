#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/HostAudio.hpp"
#include "host/HostPaths.hpp"

namespace tarnveil {

class AudioScheduler;
class GMStream;
class HostLog;
class OPL2Stream;
class SoundMixer;

// The audio device: one SDL device whose callback pulls the three engines (effects, AdLib music, General MIDI
// music) through one conversion stream each and sums them. It opens at the first game and, when it cannot, the
// game runs silent and every operation but the mute state does nothing. Main thread, except the callback.
class SDLAudio : public HostAudio {
public:
    // One engine and the stream that converts its format to the device's.
    class Feed {
    public:
        enum class Kind { effects, music, midi };

        Feed(Kind kind, SoundMixer* mixer, OPL2Stream* opl, GMStream* gm);

        // The format the engine renders.
        SDL_AudioFormat format() const;
        int channels() const;
        int rate() const;
        int bytesPerFrame() const;
        int framesPerBlock() const;

        // Audio thread: renders the whole frames `bytes` hold, in blocks, and hands each block to `put` (which
        // defaults to the feed's stream). Nothing is allocated.
        void pull(std::size_t bytes);

        Kind kind;
        SoundMixer* mixer = nullptr;
        OPL2Stream* opl = nullptr;
        GMStream* gm = nullptr;
        SDL_AudioStream* stream = nullptr;
        std::function<void(const void* data, int bytes)> put;

    private:
        std::vector<std::uint8_t> block_;
    };

    struct Setup {
        std::shared_ptr<HostLog> log;
        std::shared_ptr<GMStream> gm;
        std::shared_ptr<AudioScheduler> scheduler; // made with `gm` as its synthesiser
        std::optional<std::filesystem::path> soundFont;
        std::string soundFontHelp;
        std::function<void(const std::string&)> note; // a line for the play log
    };

    explicit SDLAudio(Setup setup);
    ~SDLAudio() override;
    SDLAudio(const SDLAudio&) = delete;
    SDLAudio& operator=(const SDLAudio&) = delete;

    // The folders the SoundFont search looks in after the data folder: the program's base folder, its
    // "../share/Tarnveil", and the folder of the AppImage the program runs from.
    static std::vector<std::filesystem::path> soundFontFolders(const HostPaths::Environment& environment);
    // The system's usual General MIDI SoundFonts.
    static std::vector<std::filesystem::path> soundFontFiles();
    // The setting when it names an existing file; else the first ".sf2" file by name in the first folder that
    // holds one; else the first existing file.
    static std::optional<std::filesystem::path> chooseSoundFont(const std::optional<std::string>& setting,
                                                                const std::vector<std::filesystem::path>& folders,
                                                                const std::vector<std::filesystem::path>& files);
    // What the player is told to do when no SoundFont is found.
    static std::string soundFontHelp(const HostPaths& paths);

    bool muted() const override { return muted_; }
    void setMuted(bool muted) override;
    void newGame(const GameFolder& game, std::int64_t musicLevel, std::optional<MusicArrangement> device) override;
    void setMusicDevice(std::optional<MusicArrangement> device, World* world) override;
    void sync(World& world) override;
    void setPaused(bool paused) override;
    void stop() override;

    bool isOpen() const { return device_ != 0; }
    // Pauses and closes the device and its streams; it is not opened again.
    void close();

    // Inspection for tests.
    SDL_AudioDeviceID device() const { return device_; }
    bool wanted() const { return wanted_; }
    const SDL_AudioSpec& obtained() const { return obtained_; }
    const std::shared_ptr<AudioScheduler>& scheduler() const { return setup_.scheduler; }
    const std::shared_ptr<GMStream>& gm() const { return setup_.gm; }
    // Whether General MIDI can play: the first call loads the SoundFont and reports the outcome, later ones only
    // read it.
    bool generalMIDIReady();
    // The device callback's work for one buffer of `bytes` bytes of the device's format.
    void mix(std::uint8_t* out, int bytes);

private:
    void open();
    std::optional<MusicArrangement> playable(std::optional<MusicArrangement> device);
    void reportSoundFont(std::optional<int> presets);
    static void callback(void* user, std::uint8_t* out, int bytes);

    Setup setup_;
    SDL_AudioDeviceID device_ = 0;
    SDL_AudioSpec obtained_{};
    bool tried_ = false;
    bool wanted_ = false;
    bool soundFontTried_ = false;
    bool soundFontLoaded_ = false;
    bool muted_ = false;
    std::atomic<float> gain_{1.0f};
    std::vector<std::unique_ptr<Feed>> feeds_;
    std::vector<float> sum_;
    std::vector<float> part_;
};

} // namespace tarnveil
