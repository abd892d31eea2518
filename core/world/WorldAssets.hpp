#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/render/CosTable.hpp"
#include "core/render/FigureAssets.hpp"

namespace tarnveil {

// What every figure of one type is drawn and posed from, shared by all of them.
class WorldAssets final {
public:
    WorldAssets(FigureAssets figureAssets, std::int64_t foot) : assets(std::move(figureAssets)), footOffset(foot) {}

    FigureAssets assets;
    // Posed points by motion name, "#" and frame number.
    std::map<std::string, std::vector<Vec3>> cache;
    // Height of the feet above the figure's origin in the rest pose.
    std::int64_t footOffset = 0;

    static std::int64_t restFootOffset(const CosTable& table, const FigureAssets& assets) {
        return tarnveil::restFootOffset(table, assets.skeleton.limbs);
    }
};

} // namespace tarnveil
