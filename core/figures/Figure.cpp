/*
 * Builds a figure from just its identity, assets, speed and elasticity; it stays unplaced and
 * without a motion until callers set them.
 */
#include "core/figures/Figure.hpp"

#include "core/world/WorldAssets.hpp"

namespace tarnveil {

Figure::Figure(std::string figureName, std::string figureType, std::shared_ptr<WorldAssets> figureAssets,
               std::int64_t figureSpeed, std::int64_t figureElasticity)
    : name(std::move(figureName)),
      type(std::move(figureType)),
      assets(std::move(figureAssets)),
      speed(figureSpeed),
      elasticity(figureElasticity) {}

} // namespace tarnveil
