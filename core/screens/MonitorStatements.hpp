#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/data/Framebuffer.hpp"
#include "core/script/ScriptValue.hpp"

namespace tarnveil {

class ScriptProcess;
class World;

// The monitor statements: every "MON_" name, ADDENTRY and REMOVEENTRY. Integers and strings are matched by
// type, not position; lists are ignored. An unknown "MON_" name does nothing.
void callMonitor(World& world, const std::string& name, const std::vector<ScriptValue>& args,
                 const std::shared_ptr<ScriptProcess>& process);

// The clock of computer screens and journal entries: the interpreter's tick less the time the show stood
// frozen.
std::int64_t virtualNow(const World& world);
// Ticks as days-hours-minutes: 1 day, 2 hours and 5 minutes give "1-0205".
std::string formatVirtualTime(std::int64_t ticks);
// A script global as text for a screen's placeholders, "0" when there is none; none without an interpreter.
std::optional<std::string> monitorVariable(const World& world, const std::string& name);
// The scene of a camera for a screen's viewport.
std::optional<Framebuffer> monitorViewportFrame(World& world, const std::string& camera);
// Whether the interpreter's tick has reached `until`; also when there is no interpreter.
bool monitorWaitOver(const World& world, std::int64_t until);

} // namespace tarnveil
