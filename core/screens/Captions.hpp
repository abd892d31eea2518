#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarnveil {

class ScriptProcess;
class World;

// CAPTION format [PAUSE] [numbers…]: the formatted text in the player's language as a subtitle that shows
// even with subtitles off, for (7 × length + 1) / 2 ticks; with PAUSE the caller sleeps until it is gone.
void caption(World& world, const std::vector<std::string>& strings, const std::vector<std::int64_t>& ints,
             const std::shared_ptr<ScriptProcess>& process);
// Whether the caption of that handle has ended (also when the interpreter is gone).
bool captionFinished(World& world, std::int64_t handle);

} // namespace tarnveil
