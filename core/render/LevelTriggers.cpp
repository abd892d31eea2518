#include "core/render/LevelTriggers.hpp"

#include "core/world/IntegerGeometry.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

std::vector<std::int64_t> World::triggersInBox(std::int64_t box) {
    if (auto cached = areaTriggerCache.find(box); cached != areaTriggerCache.end()) return cached->second;
    std::vector<std::int64_t> found;
    if (box >= 0 && box < static_cast<std::int64_t>(data.phys.size())) {
        const Phys& p = data.phys[static_cast<std::size_t>(box)];
        std::array<std::int64_t, 3> lo{}, hi{};
        for (int k = 0; k < 3; ++k) {
            lo[k] = truncateToInt64(p.lo[k]);
            hi[k] = truncateToInt64(p.hi[k]);
        }
        for (std::size_t t = 0; t < data.triggers.size(); ++t) {
            const Trigger& trigger = data.triggers[t];
            bool overlaps = true;
            for (int k = 0; k < 3; ++k) overlaps = overlaps && lo[k] <= trigger.hi[k] && trigger.lo[k] <= hi[k];
            if (overlaps) found.push_back(static_cast<std::int64_t>(t));
        }
    }
    areaTriggerCache.emplace(box, found);
    return found;
}

// Triggers fire once figures entering and leaving them are followed.
void stepTriggers(World& world, Figure& figure) {
    (void)world;
    (void)figure;
}

} // namespace tarnveil
