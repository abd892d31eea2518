#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/render/Mat3.hpp"
#include "core/script/ScriptValue.hpp"

namespace tarnveil {

class Figure;
class ScriptProcess;
class World;

// CHANGEMYFORM, GRABCRITTER, RELEASEFROMLIMB and FREEHAND on the process's current figure.
void changeMyForm(World& world, const std::shared_ptr<ScriptProcess>& process, const std::vector<ScriptValue>& args);
void grabCritter(World& world, const std::shared_ptr<ScriptProcess>& process, const std::vector<ScriptValue>& args);
void releaseFromLimb(World& world, const std::shared_ptr<ScriptProcess>& process, const std::vector<ScriptValue>& args);
void freeHand(World& world, const std::shared_ptr<ScriptProcess>& process, const std::vector<ScriptValue>& args);

// What a script waiting for FREEHAND RTHAND asks: true once the figure is gone, started another motion (its motId
// is no longer `motId`) or finished putting the item down.
std::function<bool()> freeHandWaitPredicate(const std::shared_ptr<Figure>& figure, std::int64_t motId);

// Per tick, after every figure moved: each figure held in a limb goes to that limb's grip point; one whose
// holder is gone is let go.
void stepHeldFigures(World& world);
// The world point where `held` goes in the holder's limb: none when the holder is not placed, has no frames or
// no limb of that name (any letter case).
std::optional<Vec3> limbGripPosition(World& world, const Figure& holder, const Figure& held, const std::string& limb);

// A grip table's values as I, J, K, X, Y, Z and LENGTH: seven whole numbers in the order I, J, K, LENGTH, X, Y,
// Z, anything else read by name as item grips are.
std::map<std::string, std::int64_t> gripTableInts(const std::vector<std::string>& texts);
// A figure's grip table "ON_<suffix>": under its name, else under its type; empty when neither has one.
std::vector<std::string> figureGripTable(const World& world, const Figure& figure, const std::string& suffix);

} // namespace tarnveil
