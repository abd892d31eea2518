#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tarnveil {

class Figure;
class World;

// Hit zones by index: row (0 top, 2 middle, 4 bottom) + side (0 left, 1 right as the target sees it).
inline constexpr std::array<const char*, 6> hitZoneNames{"TL", "TR", "ML", "MR", "BL", "BR"};

// One blow of an attacker, or one portion of scripted damage (no attacker), on the target. kind 1 is an energy
// hit (ENERGY_ARMOR), any other an impact hit (IMPACT_ARMOR); zone 0-5 names a hit zone, 6 or more none; a strong
// blow recoils with the SUPER_REC motions. Does nothing without a script interpreter.
void resolveHit(World& world, const std::shared_ptr<Figure>& target, const std::shared_ptr<Figure>& attacker,
                std::int64_t strength, std::int64_t kind, std::int64_t zone, bool strong);

// Runs the label of the figure's "<NAME>_STIMULUS" block with the value as its argument; true when it ran.
bool sendStimulus(World& world, const Figure& figure, const std::string& label, std::int64_t value);
// Element `index` of the figure's script object record; 0 when it is no integer, missing or the record shorter.
std::int64_t recordInt(World& world, const Figure& figure, std::size_t index);
// Stores the element in the figure's record (the god-mode figure's energy never falls); a record shorter than
// the element is left alone.
void setRecordInt(World& world, const Figure& figure, std::size_t index, std::int64_t value);
// The MATERIAL property of the figure's type, upper-cased; none without one.
std::optional<std::string> material(const World& world, const Figure& figure);
// Starts the block, when the scripts define it, with the figure as current figure; true when it started.
bool spawnFigureBlock(World& world, const Figure& figure, const std::string& block);

} // namespace tarnveil
