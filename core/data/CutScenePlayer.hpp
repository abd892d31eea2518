#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/script/ScriptValue.hpp"

namespace tarnveil {

class FlicPlayer;
class ScriptProcess;
class World;

// The scripts' cut-scenes: one FLIC show open at a time, its handler process, freezing the rest of the world,
// the captured keyboard with its key hook, keystrokes queued by the scripts and the installation options.

// The show statements that reach callShow.
inline constexpr std::array<std::string_view, 9> showStatementNames{
    "STARTFLIC", "STOPFLIC", "SETFLICRATE", "FLICLOOP", "FREEZE", "THAW", "ADDKEY", "MENU", "UNMENU"};

void callShow(World& world, const std::string& name, const std::vector<ScriptValue>& args,
              const std::shared_ptr<ScriptProcess>& caller);
// RUNFLIC, WASALTPRESSED, GETOPTDATA, CREDITSSTATE; 0 for any other name.
std::int64_t callShowFunction(World& world, const std::string& name, const std::vector<ScriptValue>& args,
                              const std::shared_ptr<ScriptProcess>& caller);

// Opens "SHOW/<NAME>.SHO"; a show that cannot be opened leaves none open and a warning.
void startFlic(World& world, const std::string& name);
// Arms the open show and starts its handler as a scene process; the handle to wait on.
std::int64_t runFlic(World& world, const std::shared_ptr<ScriptProcess>& caller, const std::vector<ScriptValue>& args);
void freezeShow(World& world, const std::shared_ptr<ScriptProcess>& caller);
void thawShow(World& world);
void captureKeyboard(World& world, const std::shared_ptr<ScriptProcess>& caller, const std::vector<ScriptValue>& args);
void releaseKeyboard(World& world);
// Each captured keystroke starts the key hook, ending the one before.
void runKeyHook(World& world, std::int64_t scan, std::int64_t mods);
// An integer from the installation options ("INSTALL.OPT", read once per World).
std::int64_t getOptData(World& world, const std::string& key);

// Per tick: the queued keystrokes go to the key handling, unrecorded; the armed show steps by its clock or
// its variable.
void feedKeyQueue(World& world);
void advanceFlic(World& world, FlicPlayer& flic);

} // namespace tarnveil
