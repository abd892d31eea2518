#pragma once

#include <memory>
#include <string>

#include "tests/support/WorldFixture.hpp"

namespace tarnveil::fixtures {

// The small game made ready for fights and missiles, in the script "COMBAT.scr" of level TITLE:
// - the figure type FIGHTER: figureType's limbs and motions, a collision cube of half 60 on the end of BODY and
//   one of half 80 on the middle of HEAD (a third names limb 9, which it lacks); the attacks ATK_9 (9 frames,
//   strength 10, striking with BODY), ATK_8 (8 frames) and ATK_HARD (9 frames, strength 20); the guards
//   GUARD_TOP (top row guard 2 on both sides) and OPEN_MID (middle row guard 1 on both sides); the recoils
//   RECOIL_TL, RECOIL_TR, RECOIL_ML and SUPER_REC_MR; PUT_DOWN_RTHAND (3 frames) and the limb RTHAND; every one
//   frame time 1. Properties: MATERIAL flesh, EXTENT 10 10 40, ON_RTHAND 0 0 0 100 0 0 0; a figure named NAMED
//   has ON_RTHAND 0 0 0 50LENGTH.
// - the form BRUTE: FIGHTER's body with only STAND, WALK (2 frames) and ATK_9.
// - the missile types BOLT (EXTENT 3 3 3: 61 units each way, big enough for the volume arithmetic to see a wall),
//   GLANCER (IS_REFLECTIVE 1), BALLBOLT (IS_BOUNCY 1, ELASTICITY 0), both the same size, and SPECK (no extent); the figure type MIRROR (FIGHTER's files, IS_REFLECTIVE 1).
// - the waypoints GUN (0, -800, 100) and FAR (0, 800, 100); the sounds _BOLT_FIRE (STEP), _BOLT_TRAVEL (DOOR)
//   and _METAL_CLANK (DOOR).
GameBuilder combatGame();

// A figure of the type stored in the World under the name, standing at the position with the heading.
std::shared_ptr<Figure> standingFigure(World& world, const std::string& name, const std::string& type, const Vec3& at,
                                       double heading = 0);

} // namespace tarnveil::fixtures
