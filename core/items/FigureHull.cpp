#include "core/items/FigureHull.hpp"

#include <cmath>
#include <mutex>
#include <numbers>

#include "core/figures/Figure.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

namespace {

// 1/256-degree units in a full turn.
constexpr double kFullTurn = 92160;

// -256 × heading rounded, halves to even. Headings too large for a 64-bit angle are first folded into one
// turn, which names the same direction.
std::int64_t headingAngle(double heading) {
    const double scaled = heading * -256.0;
    if (std::fabs(scaled) < 4.0e18) return static_cast<std::int64_t>(std::nearbyint(scaled));
    return static_cast<std::int64_t>(std::nearbyint(std::fmod(scaled, kFullTurn)));
}

} // namespace

IMat3 headingMatrix(const std::optional<CosTable>& table, double heading) {
    IMat3 m = kIntegerIdentity;
    if (!table || !std::isfinite(heading)) return m;
    rotateRows(*table, m, headingAngle(heading), 0, 1, +1);
    return m;
}

IMat3 headingMatrix(const World& world, const Figure& figure) {
    std::lock_guard guard(world.resources->lock());
    return headingMatrix(world.resources->cosTable(), figure.heading);
}

double angleTo(const Figure& figure, double x, double y) {
    if (!figure.pos) return 0;
    const double dx = x - (*figure.pos)[0];
    const double dy = y - (*figure.pos)[1];
    const double h = figure.heading * std::numbers::pi / 180.0;
    const double c = std::cos(h);
    const double s = std::sin(h);
    return std::atan2(c * dx - s * dy, -(s * dx + c * dy)) * 180.0 / std::numbers::pi;
}

} // namespace tarnveil
