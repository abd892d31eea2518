#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/data/Bed.hpp"
#include "core/data/GameFolder.hpp"
#include "core/render/ColVolume.hpp"
#include "core/render/EORMesh.hpp"
#include "core/render/Motion.hpp"
#include "core/render/Skeleton.hpp"

namespace tarnveil {

// Everything one figure type is drawn and posed from, as named by BODY/<type>.BED.
struct FigureAssets {
    std::string type;
    EORMesh mesh;
    Skeleton skeleton;
    Skin skin;
    std::vector<Motion> motions; // upper-case names, the first of each name kept
    std::vector<ColVolume> col;

    FigureAssets() = default;
    // Loads the type's files from the game folder. Throws FormatError or the file system's error.
    FigureAssets(std::string type, const GameFolder& game);

    // "BODY/" + the first value under `key`; throws "<type>.BED has no <key>".
    static std::string bedPath(const std::string& key, const Bed& bed, const std::string& type);

    // Every vertex carried by its limb from the rest pose into the target pose. Only vertices that have a
    // skin link are returned; a link naming no limb of both poses leaves its vertex where the mesh has it.
    static std::vector<Vec3> poseVertices(std::span<const Vec3> verts, std::span<const int> links,
                                          const SkeletonPose& target, const SkeletonPose& rest);

    // The motion of that name (compared in upper case), or none.
    const Motion* motion(const std::string& name) const;
    // STAND, else the first motion, else none.
    const Motion* initialMotion() const;
    // The mesh posed by one frame, in model space.
    std::vector<Vec3> pose(const MotionFrame& frame) const;
};

} // namespace tarnveil
