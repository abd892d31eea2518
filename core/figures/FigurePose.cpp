/*
 * Turns a figure's place in its motion into posed mesh vertices. currentPoseAt yields a frame
 * index and the share of the way to the next frame; interpolatedPose blends those two frames,
 * while cachedPose serves whole ones. Both pose the mesh against restPose and keep their results:
 * whole frames in a map under a text key, blends in a small ring whose oldest entry is
 * overwritten.
 */
#include "core/figures/FigurePose.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/figures/Figure.hpp"
#include "core/world/WorldAssets.hpp"

namespace tarnveil {

namespace {

// NaN gives 0 and values out of range stop at the 32-bit limits, since casting them directly would
// be undefined. -2.7 becomes -2.
std::int32_t truncateToInt32(double v) {
    if (!(v == v)) return 0;
    v = std::trunc(v);
    v = std::clamp<double>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(v);
}

std::shared_ptr<const std::vector<Vec3>> noVertices() {
    static const auto empty = std::make_shared<const std::vector<Vec3>>();
    return empty;
}

} // namespace

IVec3 lerpInt3(const IVec3& a, const IVec3& b, double t) {
    IVec3 out{};
    for (int k = 0; k < 3; ++k) {
        const double from = a[k];
        out[k] = truncateToInt32(from + (static_cast<double>(b[k]) - from) * t);
    }
    return out;
}

std::vector<IVec3> blendLimbs(double t, const std::vector<IVec3>& a, const std::vector<IVec3>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    std::vector<IVec3> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = lerpInt3(a[i], b[i], t);
    return out;
}

std::optional<Figure::PoseAt> Figure::currentPoseAt() const {
    const MotionFrame* shown = frameOnShow();
    if (!shown) return std::nullopt;
    // Without a cached duration for this motion, speed × frame time stands in, lacking
    // motionDuration's difficulty and combo terms. The product is unsigned so that an overflow
    // wraps.
    const std::int64_t d =
        duration && durId == motId
            ? *duration
            : static_cast<std::int64_t>(static_cast<std::uint64_t>(speed) *
                                        static_cast<std::uint64_t>(motionInfo ? motionInfo->frameTime : 0));
    // Phase 256 of 1024 gives 0.25. A frozen figure or a length of 0 or less gives 0, which also
    // avoids a division by zero.
    return PoseAt{shown - frames->data(), !frozen && d > 0 ? static_cast<double>(phase) / static_cast<double>(d) : 0};
}

std::optional<HeldPose> Figure::currentPose() const {
    const std::optional<PoseAt> at = currentPoseAt();
    if (!at) return std::nullopt;
    return HeldPose{motion, *frames, at->idx, at->fraction};
}

// Evaluated on first use and kept, as the skeleton without a motion frame is the same for each
// pose.
const SkeletonPose& WorldAssets::restPose() {
    if (!restPose_) restPose_ = Skeleton::evaluatePose(nullptr, assets.skeleton.limbs);
    return *restPose_;
}

WorldAssets::Vertices WorldAssets::interpolatedPose(std::string_view motion, std::span<const MotionFrame> frames,
                                                    std::int64_t index, double fraction) {
    // The negated test sends NaN to the whole frame too. A motion's last frame is shown unblended;
    // it is not mixed with frame 0 even when the motion loops.
    if (!(fraction > 0) || index < 0 || index + 1 >= static_cast<std::int64_t>(frames.size()))
        return cachedPose(motion, frames, index);
    const MotionFrame& a = frames[static_cast<std::size_t>(index)];
    const MotionFrame& b = frames[static_cast<std::size_t>(index) + 1];
    MotionFrame blended;
    // Blended coordinates are whole numbers, so close fractions can give the same frame: from 0 to
    // 2, both 0.2 and 0.4 give 0. That is what lets the lookup below find matches.
    blended.pos = lerpInt3(a.pos, b.pos, fraction);
    blended.rootAngle = a.rootAngle;
    blended.limbs = blendLimbs(fraction, a.limbs, b.limbs);
    // The vertices depend on the blended frame alone, so an equal one is served what it was posed to before.
    for (const CachedPose& kept : blended_)
        if (kept.verts && kept.frame == blended) return kept.verts;
    const SkeletonPose target = Skeleton::evaluatePose(&blended, assets.skeleton.limbs);
    auto verts = std::make_shared<const std::vector<Vec3>>(
        FigureAssets::poseVertices(assets.mesh.verts, assets.skin.links, target, restPose()));
    blended_[nextBlended_] = CachedPose{std::move(blended), verts};
    nextBlended_ = (nextBlended_ + 1) % kBlendedKept;
    return verts;
}

WorldAssets::Vertices WorldAssets::cachedPose(std::string_view motion, std::span<const MotionFrame> frames,
                                              std::int64_t index) {
    if (index < 0 || index >= static_cast<std::int64_t>(frames.size())) return noVertices();
    const MotionFrame& frame = frames[static_cast<std::size_t>(index)];
    const auto pose = [&] {
        const SkeletonPose target = Skeleton::evaluatePose(&frame, assets.skeleton.limbs);
        return std::make_shared<const std::vector<Vec3>>(
            FigureAssets::poseVertices(assets.mesh.verts, assets.skin.links, target, restPose()));
    };
    // A held frame (a stopped turn keeps frame 0's yaw, a stopped rise its root on the floor) goes under a
    // variant of its key, so neither it nor the motion's own frame is ever served for the other.
    std::string key;
    key.reserve(motion.size() + 16);
    // Frame 3 of WALK is tried as WALK#3, then WALK#3~1 and so on. The first free key takes the
    // new pose; a taken one serves if its stored frame is equal.
    for (int variant = 0; variant <= kHeldVariants; ++variant) {
        key.assign(motion).append("#").append(std::to_string(index));
        if (variant > 0) key.append("~").append(std::to_string(variant));
        const auto found = cache.find(key);
        if (found == cache.end()) {
            auto verts = pose();
            cache.emplace(std::move(key), CachedPose{frame, verts});
            return verts;
        }
        if (found->second.frame == frame) return found->second.verts;
    }
    // Each variant already holds a different frame, so this pose is computed and not kept, which
    // bounds the entries per frame.
    return pose();
}

} // namespace tarnveil
