#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/data/GameFolder.hpp"
#include "core/data/Level.hpp"
#include "core/render/Camera.hpp"
#include "core/render/DrawFigure.hpp"
#include "core/render/FigureAssets.hpp"

namespace tarnveil {

// The figures a level file places, standing as the designer put them, without a World: a level's rooms drawn
// as they were made.
struct Stage {
    struct Placed {
        std::string instance;
        std::shared_ptr<const FigureAssets> assets;
        Vec3 position{};
        Motion motion; // the type's initial motion
    };
    // Figure type to its assets, shared between stages so that each type is read once.
    using Cache = std::map<std::string, std::shared_ptr<const FigureAssets>>;

    std::vector<Placed> placed;

    // Throws the error of the first figure type whose assets cannot be read. A type without motions, or whose
    // initial motion has no frames, is left out.
    Stage(const Level& level, const GameFolder& game, Cache& cache);

    std::vector<std::string> instances() const;
    // The placed figures at a tick, one frame per two ticks of their motion, as the camera sees them; those
    // with a vertex within depth 200 of the camera, or behind it, are left out. A tick before 0 shows the
    // first frame.
    std::vector<DrawFigure> figures(const Camera& camera, std::int64_t tick) const;
};

} // namespace tarnveil
