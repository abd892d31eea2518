#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/items/FigureHull.hpp"
#include "core/script/ScriptValue.hpp"

// The statements that move the level's PHYS volumes while the game runs (lifts and platforms), and carry
// what stands on one volume over to another.
namespace tarnveil {

class Figure;
class World;

// A statement's words (upper case) and integers in argument order, a list argument spliced in one level.
struct WordsAndNumbers {
    std::vector<std::string> names;
    std::vector<std::int64_t> numbers;
};
WordsAndNumbers wordsAndNumbers(const std::vector<ScriptValue>& args);

// The figure's hull at its own position with its bottom raised onto the floor it stands on.
Hull standingHull(World& world, const Figure& figure);

// SETFLOOROFPHYS name floor: the volume's floor face to floor × 256, its height kept.
void setFloorOfPhys(World& world, const std::vector<ScriptValue>& args);
// TELEPORTALLONPHYS from to: figures and items inside the plan of one volume to the same place on the other.
void teleportAllOnPhys(World& world, const std::vector<ScriptValue>& args);

} // namespace tarnveil
