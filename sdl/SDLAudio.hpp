#pragma once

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

class HostLog;

// The audio device with its three streams. Until the device is opened here, it never opens and the game runs
// silent: every operation but the mute state does nothing.
class SDLAudio : public HostAudio {
public:
    struct Setup {
        std::shared_ptr<HostLog> log;
        HostPaths::Environment environment;
        std::vector<std::filesystem::path> soundFontFolders;
        std::vector<std::filesystem::path> soundFontFiles;
        std::optional<std::string> soundFontSetting;
        std::function<void(const std::string&)> note; // a line for the play log
    };

    explicit SDLAudio(Setup setup);

    // The folders and the fixed file paths the SoundFont search looks in.
    static std::vector<std::filesystem::path> soundFontFolders(const HostPaths& paths,
                                                               const HostPaths::Environment& environment);
    static std::vector<std::filesystem::path> soundFontFiles();

    bool muted() const override { return muted_; }
    void setMuted(bool muted) override { muted_ = muted; }
    void newGame(const GameFolder& game, std::int64_t musicLevel, std::optional<MusicArrangement> device) override;
    void setMusicDevice(std::optional<MusicArrangement> device, World* world) override;
    void sync(World& world) override;
    void setPaused(bool paused) override;
    void stop() override;

    bool isOpen() const { return false; }
    // Pauses and closes the device and its streams.
    void close();

private:
    Setup setup_;
    bool muted_ = false;
};

} // namespace tarnveil
