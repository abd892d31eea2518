#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarnveil {

class ScriptVM;

// The ambience volume of one camera, bound to a script global when the scripts name one: scripts fade the
// ambience by writing the global, and the sound statements write it back.
class AmbientBinding {
public:
    std::optional<std::string> variable; // the global's lower-case name
    std::int64_t cache = 0;              // last volume read or written
    bool dirty = false;                  // changed since last read; used without a variable

    // The volume; reads the global when bound (0 when it is missing or not an integer).
    std::int64_t get(const ScriptVM* vm);
    // Keeps the volume and writes it into the bound global.
    void set(ScriptVM* vm, std::int64_t volume);
    // Whether the volume differs from what was last read.
    bool changed(const ScriptVM* vm) const;
};

} // namespace tarnveil
