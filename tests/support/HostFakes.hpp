#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/HostAudio.hpp"
#include "host/HostLog.hpp"
#include "host/HostPlatform.hpp"
#include "host/MIDISynth.hpp"

namespace tarnveil::fixtures {

// Every line as "<info|error> <tag>: <text>".
class RecordingLog : public HostLog {
public:
    void info(const std::string& tag, const std::string& text) override { lines.push_back("info " + tag + ": " + text); }
    void error(const std::string& tag, const std::string& text) override {
        lines.push_back("error " + tag + ": " + text);
    }
    std::vector<std::string> lines;
};

// Calls recorded by several fakes, in the order they came.
using Journal = std::vector<std::string>;

// Records each call by name ("terminate", "startNewGame", "startPendingLoad", "reportFileError", "afterTicks",
// "redrawGame"; reading the clock is not recorded), also into `journal` when one is set. `clock` is the time
// now() gives; the hooks run inside the session switches, as a front end replaces its session there.
class RecordingPlatform : public HostPlatform {
public:
    void terminate() override { record("terminate", onTerminate); }
    void startNewGame() override { record("startNewGame", onStartNewGame); }
    void startPendingLoad() override { record("startPendingLoad", onStartPendingLoad); }
    void reportFileError(World&) override { record("reportFileError", nullptr); }
    void afterTicks(World&) override { record("afterTicks", nullptr); }
    void redrawGame() override { record("redrawGame", nullptr); }
    double now() override { return clock; }

    std::vector<std::string> calls;
    Journal* journal = nullptr;
    double clock = 0.0;
    std::function<void()> onTerminate, onStartNewGame, onStartPendingLoad;

private:
    void record(const std::string& name, const std::function<void()>& hook) {
        calls.push_back(name);
        if (journal) journal->push_back(name);
        if (hook) hook();
    }
};

// Records each call, also into `journal` when one is set: "newGame <level> <device|none>",
// "setMusicDevice <device|none> <world|none>", "sync", "setPaused <0|1>", "stop", "setMuted <0|1>". `onSync`
// sees the World as each tick leaves it.
class RecordingAudio : public HostAudio {
public:
    bool muted() const override { return muted_; }
    void setMuted(bool muted) override {
        muted_ = muted;
        record(std::string("setMuted ") + (muted ? "1" : "0"));
    }
    void newGame(const GameFolder&, std::int64_t musicLevel, std::optional<MusicArrangement> device) override {
        record("newGame " + std::to_string(musicLevel) + " " + name(device));
    }
    void setMusicDevice(std::optional<MusicArrangement> device, World* world) override {
        record("setMusicDevice " + name(device) + (world ? " world" : " none"));
    }
    void sync(World& world) override {
        record("sync");
        if (onSync) onSync(world);
    }
    void setPaused(bool paused) override { record(std::string("setPaused ") + (paused ? "1" : "0")); }
    void stop() override { record("stop"); }

    std::vector<std::string> calls;
    Journal* journal = nullptr;
    std::function<void(World&)> onSync;

private:
    void record(const std::string& call) {
        calls.push_back(call);
        if (journal) journal->push_back(call);
    }
    static std::string name(std::optional<MusicArrangement> device) {
        return device ? std::string(rawValue(*device)) : "none";
    }
    bool muted_ = false;
};

class RecordingSynth : public MIDISynth {
public:
    struct Message {
        std::vector<std::uint8_t> bytes;
        double delay;
        bool operator==(const Message&) const = default;
    };
    void send(std::span<const std::uint8_t> message, double delay) override {
        messages.push_back({std::vector<std::uint8_t>(message.begin(), message.end()), delay});
    }
    std::vector<Message> messages;
};

} // namespace tarnveil::fixtures
