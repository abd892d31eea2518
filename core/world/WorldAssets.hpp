#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/render/CosTable.hpp"
#include "core/render/FigureAssets.hpp"

namespace tarnveil {

// What every figure of one type is drawn and posed from, shared by all of them.
class WorldAssets final {
public:
    using Vertices = std::shared_ptr<const std::vector<Vec3>>;
    // A posed frame and the frame it was posed from: a held frame that differs from the motion's own (a stopped
    // turn, a raised root) under the same name and index is never served for it.
    struct CachedPose {
        MotionFrame frame;
        Vertices verts;
    };

    WorldAssets(FigureAssets figureAssets, std::int64_t foot) : assets(std::move(figureAssets)), footOffset(foot) {}

    FigureAssets assets;
    // Posed points by motion name, "#" and frame number.
    std::map<std::string, CachedPose> cache;
    // Height of the feet above the figure's origin in the rest pose.
    std::int64_t footOffset = 0;

    static std::int64_t restFootOffset(const CosTable& table, const FigureAssets& assets) {
        return tarnveil::restFootOffset(table, assets.skeleton.limbs);
    }

    // Poses for drawing (core/figures/FigurePose.cpp). The mesh posed between frame `index` and the next at the
    // fraction (0 up to below 1); the exact frame, from the cache, at fraction 0 and on the last frame.
    Vertices interpolatedPose(std::string_view motion, std::span<const MotionFrame> frames, std::int64_t index,
                              double fraction);
    // The mesh posed by frame `index`, posed once per type and frame and then shared; an index outside the
    // frames gives no vertices.
    Vertices cachedPose(std::string_view motion, std::span<const MotionFrame> frames, std::int64_t index);

private:
    // Held frames cached per motion frame besides the frame itself; any more are posed at each draw.
    static constexpr int kHeldVariants = 8;

    // The last few poses blended between frames: figures of a type often stand on the same frame at once.
    static constexpr std::size_t kBlendedKept = 4;

    const SkeletonPose& restPose();
    std::optional<SkeletonPose> restPose_;
    std::array<CachedPose, kBlendedKept> blended_;
    std::size_t nextBlended_ = 0;
};

} // namespace tarnveil
