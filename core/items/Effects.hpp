#pragma once

namespace tarnveil {

class World;

// Per tick: advance and expire flat picture objects and explosion fragments.
void stepFlatObjects(World& world);
void stepFragments(World& world);

} // namespace tarnveil
