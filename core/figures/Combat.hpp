#pragma once

namespace tarnveil {

class Figure;
class World;

// Per-tick combat steps run by the World's tick.
// Tests an attacking figure's weapon against its enemy and resolves hits.
void stepWeaponContact(World& world, Figure& figure);
// Turns a figure in combat toward its enemy at its auto-turn rate.
void stepAutoTurn(World& world, Figure& figure);
// Places every figure held in another figure's limb at that limb.
void stepHeldFigures(World& world);

} // namespace tarnveil
