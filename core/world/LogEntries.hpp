#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/script/ScriptValue.hpp"

// The game's log of discovered entries, kills of figures and items, and the objects processes serve.
namespace tarnveil {

class Figure;
class ScriptProcess;
class World;

// Adds the entry (both texts upper-cased) at the current world clock; false when the category already held it.
bool addLogEntry(World& world, const std::string& category, const std::string& entry);
// Drops every copy of the entry with its time; the category stays, empty, and is created when it was missing.
void removeLogEntry(World& world, const std::string& category, const std::string& entry);
// Marks the figure's record dead (-666), ends its AI process unless that is the caller, stops the sounds that
// follow it, and moves it from the figures to the dead ones for good.
void kill(World& world, const std::shared_ptr<Figure>& figure, const std::shared_ptr<ScriptProcess>& caller);
// KILLCURITEM: removes the current item and ends the processes that serve it.
void killCurrentItem(World& world, const std::shared_ptr<ScriptProcess>& process);
// SETREFERENT: the figure or item named by the first argument becomes the process's referent.
void setReferent(World& world, const std::shared_ptr<ScriptProcess>& process, const std::vector<ScriptValue>& args);
// INCVIRTUALSECONDS: a non-zero integer resets the global "_timetest".
void incVirtualSeconds(World& world, const std::vector<ScriptValue>& args);

} // namespace tarnveil
