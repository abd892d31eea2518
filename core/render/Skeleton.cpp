/*
 * Reads limb and link tables and evaluates a limb hierarchy in two ways: in doubles for drawing,
 * and in wrapping 32-bit fixed point for the rest pose. Both evaluators go through the limbs in
 * list order and build each on its parent's finished result, so a parent must come before its
 * children. restFootOffset measures the integer pose.
 */
#include "core/render/Skeleton.hpp"

#include <algorithm>


namespace tarnveil {

namespace {

// Name 9 bytes, parent 2, rest 6, angle 6, length 4, offset 12: together 39, matching the offsets
// read in the constructor.
constexpr std::int64_t kLimbRecordSize = 39;


IVec3 s16Triple(std::int64_t at, ByteView b) {
    return {readI16LE(at, b), readI16LE(at + 2, b), readI16LE(at + 4, b)};
}
IVec3 s32Triple(std::int64_t at, ByteView b) {
    return {readI32LE(at, b), readI32LE(at + 4, b), readI32LE(at + 8, b)};
}

// A parent the evaluators may use: an already evaluated limb.
bool hasParent(const Limb& limb, std::size_t index) {
    // A parent at or after `index` has no result yet, and using it would read past the vectors
    // being filled.
    return limb.parent >= 0 && static_cast<std::size_t>(limb.parent) < index;
}

} // namespace

Skeleton::Skeleton(ByteView data) {
    const std::int64_t tag = findTag("LIMB", data);
    // The table size is big-endian, though the records are little-endian. The division drops an
    // incomplete last record: 80 bytes give 2 limbs.
    const std::int64_t count = readU32BE(tag + 4, data) / kLimbRecordSize;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t at = tag + 8 + i * kLimbRecordSize;
        Limb limb;
        limb.name = cString(at, at + 9, data);
        limb.parent = readI16LE(at + 9, data);
        limb.rest = s16Triple(at + 11, data);
        limb.angle = s16Triple(at + 17, data);
        limb.length = readI32LE(at + 23, data);
        limb.offset = s32Triple(at + 27, data);
        limbs.push_back(std::move(limb));
    }
}

SkeletonPose Skeleton::evaluatePose(const MotionFrame* frame, std::span<const Limb> limbs) {
    // Only the height of the frame's root position enters the pose; posedFigureInto adds the x and
    // y movement itself.
    const double z0 = frame ? static_cast<double>(frame->pos[2]) : 0.0;
    SkeletonPose pose;
    pose.starts.reserve(limbs.size());
    pose.mats.reserve(limbs.size());
    std::vector<Vec3> ends;
    ends.reserve(limbs.size());
    for (std::size_t i = 0; i < limbs.size(); ++i) {
        const Limb& limb = limbs[i];
        Vec3 base{0.0, 0.0, z0};
        Mat3 m = Mat3::identity;
        if (hasParent(limb, i)) {
            base = ends[static_cast<std::size_t>(limb.parent)];
            m = pose.mats[static_cast<std::size_t>(limb.parent)];
        }
        const Vec3 shift =
            m.transform({double(limb.offset[0]), double(limb.offset[1]), double(limb.offset[2])});
        const Vec3 start{base[0] + shift[0], base[1] + shift[1], base[2] + shift[2]};
        // Turns do not commute, so the order z, x, y must stay, with the rest orientation before
        // the frame's angles.
        Mat3 r = m.rotate(limb.rest[2], 2).rotate(limb.rest[0], 0).rotate(limb.rest[1], 1);
        // Limbs beyond the frame's list keep their rest orientation.
        if (frame && i < frame->limbs.size()) {
            const IVec3& a = frame->limbs[i];
            r = r.rotate(a[2], 2).rotate(a[0], 0).rotate(a[1], 1);
        }
        const double length = limb.length;
        // A limb extends along row 1 of its matrix, and its children start from this end.
        ends.push_back(
            {start[0] + length * r.r[1][0], start[1] + length * r.r[1][1], start[2] + length * r.r[1][2]});
        pose.starts.push_back(start);
        pose.mats.push_back(r);
    }
    return pose;
}

RestPose Skeleton::evaluateRestPose(const CosTable& table, std::span<const Limb> limbs) {
    RestPose pose;
    pose.ends.reserve(limbs.size());
    pose.mats.reserve(limbs.size());
    for (std::size_t i = 0; i < limbs.size(); ++i) {
        const Limb& limb = limbs[i];
        IVec3 start{0, 0, 0};
        IMat3 m = kIntegerIdentity;
        if (hasParent(limb, i)) {
            start = pose.ends[static_cast<std::size_t>(limb.parent)];
            m = pose.mats[static_cast<std::size_t>(limb.parent)];
        }
        // Moves the start by the offset along the parent's rows. Products and sums are formed in
        // 64 bits and only then wrapped to 32.
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j)
                start[j] =
                    wrap32(std::int64_t{start[j]} + fixedProduct(std::int64_t{m[k][j]} * limb.offset[k]));
        IMat3 r = m;
        rotateLimbRows(table, r, limb.rest);
        rotateLimbRows(table, r, limb.angle);
        IVec3 end;
        for (int j = 0; j < 3; ++j)
            end[j] = wrap32(std::int64_t{start[j]} + fixedProduct(std::int64_t{r[1][j]} * limb.length));
        pose.ends.push_back(end);
        pose.mats.push_back(r);
    }
    return pose;
}

std::int64_t restFootOffset(const CosTable& table, std::span<const Limb> limbs) {
    if (limbs.empty()) return 0;
    const RestPose pose = Skeleton::evaluateRestPose(table, limbs);
    // `d` is the height change along the first limb, tried below every end as well. With h = 100,
    // d = -20 and ends at 100 and 40, the lowest is 20 and the result 80. As `low` starts at h,
    // the result is not negative.
    const std::int64_t h = pose.ends[0][2];
    const std::int64_t d = fixedProduct(std::int64_t{pose.mats[0][1][2]} * limbs[0].length);
    std::int64_t low = h;
    for (const IVec3& e : pose.ends) low = std::min({low, std::int64_t{e[2]}, e[2] + d});
    return h - low;
}

Skin::Skin(ByteView data) {
    const std::int64_t tag = findTag("LINK", data);
    const std::int64_t count = readU32BE(tag + 4, data) / 2;
    for (std::int64_t k = 0; k < count; ++k) links.push_back(readU16LE(tag + 8 + 2 * k, data));
}

} // namespace tarnveil
