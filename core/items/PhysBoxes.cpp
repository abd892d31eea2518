#include "core/world/World.hpp"

namespace tarnveil {

// The level's PHYS records as they are; script overrides of their state arrive with the physics boxes.
std::vector<PhysBox> World::physBoxes() {
    if (boxes) return *boxes;
    std::vector<PhysBox> result;
    result.reserve(data.phys.size());
    for (const Phys& phys : data.phys) {
        PhysBox box;
        box.name = phys.name;
        box.state = phys.state;
        for (int axis = 0; axis < 3; ++axis) {
            box.lo[axis] = static_cast<std::int64_t>(phys.lo[axis]);
            box.hi[axis] = static_cast<std::int64_t>(phys.hi[axis]);
        }
        result.push_back(std::move(box));
    }
    return result;
}

} // namespace tarnveil
