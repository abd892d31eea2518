#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/data/FlicDecoder.hpp"

namespace tarnveil {

class ScriptProcess;
struct Framebuffer;

// An open cut-scene animation: the decoder over the whole ".SHO" file and where playback stands.
class FlicPlayer {
public:
    // Throws the decoder's FormatError for a file that is not a FLIC.
    FlicPlayer(const std::string& name, std::shared_ptr<const Bytes> data);

    std::string name; // upper case
    std::shared_ptr<const Bytes> data;
    std::shared_ptr<FlicDecoder> decoder;
    std::int64_t interval = 2;         // show-clock units per frame
    std::optional<std::int64_t> last;  // show-clock time of the last frame shown
    std::int64_t index = 0;            // frames stepped so far
    std::int64_t limit = 0;            // stop when index reaches it; 0: no limit
    std::optional<std::string> variable; // script global driving the frame number
    bool running = true;
    bool armed = false;
    std::optional<std::int64_t> mark; // loop point
    std::optional<FlicFrame> frame;   // the last frame decoded

    // The next frame; one that fails to decode leaves the picture as it was, yet counts.
    void step();
    // Back to frame `to` through a fresh decoder; nothing changes when one cannot be made.
    void seek(std::int64_t to);
    // The frame at the picture's top left with its palette cut to 6 bits and widened again; black without one.
    void drawFrame(Framebuffer& into) const;
};

// The cut-scene side of the World: the open animation, the show clock, freezing and the key hook.
struct ShowState {
    std::shared_ptr<FlicPlayer> flic;
    std::int64_t clock = 0; // 1/60 s; runs only while an animation is open
    bool frozen = false;
    std::vector<std::shared_ptr<ScriptProcess>> freezeMarks;
    std::int64_t freezeTick = 0;
    std::optional<std::int64_t> frozenSince;
    std::int64_t frozenTicks = 0;
    std::optional<std::string> keyHook;
    std::shared_ptr<ScriptProcess> keyHookProc;
    std::string keyHookOwner = "level";
    std::vector<std::pair<std::int64_t, std::int64_t>> keyQueue; // (scan, mods)
    std::optional<std::map<std::string, std::string>> installOpt;

    // The clock figure motion, texture animations, fragments and log times read: it stands still while a
    // show is frozen. `vmTick` is the interpreter's tick, 0 without one.
    // Out of line: inlined into a fresh ShowState, g++ 12 takes the empty optional's payload for uninitialised.
    std::int64_t worldClock(std::int64_t vmTick) const;
};

} // namespace tarnveil
