#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/save/LevelIff.hpp"
#include "core/save/ObjRec.hpp"
#include "core/save/Proc.hpp"
#include "core/save/SaveState.hpp"
#include "core/save/Slot.hpp"
#include "core/script/ScriptExpr.hpp"

namespace tarnveil {

class Figure;
class GameSession;
class ScriptFile;
class ScriptProcess;
class World;
struct ScriptStmt;

// How a record's object indexes name objects: through the level's object list while a level loads, through
// the saved copy's records while a saved game is restored. Both answer none outside their objects.
struct ObjectIndex {
    std::function<std::optional<std::string>(std::int64_t)> name;
    std::function<std::optional<std::string>(std::int64_t)> tag;
};

// One record's saved state onto a figure: its motion, flags, velocity, enemy and avoid points. The warning for
// a motion that does not start names the figure as `name`.
void applyFigureRecord(World& world, Figure& figure, const ObjRec& record, const std::string& name,
                       const ObjectIndex& objects);

// Rebuilding a running game from an unpacked saved game, after its World and interpreter are made.
namespace NativeRestore {

using Resumed = std::map<std::int64_t, std::shared_ptr<ScriptProcess>>;

// The saved copy of the current level, object by object: object n (from 1) is recs[n - 1].
struct Names {
    std::vector<std::pair<LevelIff::Object, std::optional<ObjRec>>> recs;
    std::map<std::int64_t, std::string> itemKeys; // object index → key of an item the restore made

    std::int64_t count() const { return static_cast<std::int64_t>(recs.size()); }
    // The record's own name (upper case) when it has one, else the object's; none outside the objects.
    std::optional<std::string> objectName(std::int64_t i) const;
    std::optional<std::string> objectTag(std::int64_t i) const;
    ObjectIndex index() const;
};

// The current level's copy in the state: under the level's name, else under the same name in another letter
// case; none without one.
const LevelIff* currentLevelCopy(const SaveState& state, const std::string& level);

// The objects and processes of the current level; gives the restored script processes by slot.
Resumed restoreWorld(GameSession& session, const SaveState& state);

// Figures of the "FIGR" and "PLAY" records, each with its record, in record order.
std::vector<std::pair<std::shared_ptr<Figure>, ObjRec>> restoreFigures(GameSession& session, const Names& names);
// Matches the level's items to the "ITEM" records and makes the held ones; the matched and made come first.
void restoreItems(GameSession& session, Names& names);
// The motion-task, key-hook and AI passes over the restored figures.
void restoreFigureTasks(GameSession& session, const SaveState& state,
                        const std::vector<std::pair<std::shared_ptr<Figure>, ObjRec>>& figures, Resumed& resumed);

// Processes of the task kernel's slots; gives the script processes by slot.
Resumed restoreTasks(GameSession& session, const SaveState& state, const Names& names);
std::shared_ptr<ScriptProcess> resumeScriptSlot(GameSession& session, const Slot& slot, const Proc& proc,
                                                const Names& names);
// A loaded script file of that name (letter case and extension aside), else the library's, loaded now.
std::shared_ptr<ScriptFile> scriptFile(GameSession& session, const std::string& name);
void restoreBlockers(GameSession& session, const ScriptDat& script, const std::shared_ptr<ScriptProcess>& process,
                     const Proc& proc, const Resumed& slots);
std::shared_ptr<ScriptProcess> restoreMissile(GameSession& session, const Slot& slot, const Names& names);
std::shared_ptr<ScriptProcess> restoreModifyVar(GameSession& session, const Slot& slot);

struct CallSite {
    std::string name;
    std::vector<ScriptExpr> args;
    std::int64_t id = 0;
};
// The calls of an expression, depth first: a call before the calls inside its arguments.
std::vector<CallSite> calls(const ScriptExpr& expr);
// The first CALL of the block among the statement's arguments.
std::optional<CallSite> findCallSite(const ScriptStmt& stmt, const std::string& block);

} // namespace NativeRestore
} // namespace tarnveil
