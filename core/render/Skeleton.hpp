#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/data/Bytes.hpp"
#include "core/render/CosTable.hpp"
#include "core/render/Mat3.hpp"
#include "core/render/Motion.hpp"

namespace tarnveil {

struct Limb {
    std::string name;
    int parent = -1; // negative for a root limb
    IVec3 rest{};    // fixed orientation relative to the parent, 1/256 turn
    IVec3 angle{};   // default pose angles, used only by the integer rest pose
    std::int32_t length = 0;
    IVec3 offset{}; // joint position in the parent's frame, from the parent's end

    bool operator==(const Limb&) const = default;
};

// Each limb's joint start and orientation, as the drawing evaluator gives them.
struct SkeletonPose {
    std::vector<Vec3> starts;
    std::vector<Mat3> mats;
};

// Each limb's end and orientation in the game's fixed point (256 = 1.0).
struct RestPose {
    std::vector<IVec3> ends;
    std::vector<IMat3> mats;
};

struct Skeleton {
    std::vector<Limb> limbs;

    Skeleton() = default;
    // Reads the LIMB table of a skeleton file. Throws FormatError.
    explicit Skeleton(ByteView data);

    // Drawing pose in doubles; without a frame, the bind pose. A limb whose parent is not an earlier
    // limb starts from the root.
    static SkeletonPose evaluatePose(const MotionFrame* frame, std::span<const Limb> limbs);
    // Integer rest pose with the game's cosine table, applying the rest and the default angles.
    static RestPose evaluateRestPose(const CosTable& table, std::span<const Limb> limbs);
};

// How far the rest pose reaches below the first limb's end; 0 for a skeleton without limbs.
std::int64_t restFootOffset(const CosTable& table, std::span<const Limb> limbs);

struct Skin {
    std::vector<int> links; // limb index per mesh vertex

    Skin() = default;
    // Reads the LINK table of a skin file. Throws FormatError.
    explicit Skin(ByteView data);
};

} // namespace tarnveil
