#pragma once

#include "fuzz/Harness.hpp"
#include "demo/ColWriter.hpp"
#include "demo/GameBuilder.hpp"
#include "demo/SkeletonWriter.hpp"
#include "demo/SkinWriter.hpp"

namespace tarnveil::fuzz {

// The fixture kit's two-limb figure type, its files in the order the figure harnesses split them.
inline fixtures::FigureWriter seedFigure() {
    fixtures::FigureWriter f = fixtures::GameBuilder::figureType("FUZZ");
    std::vector<fixtures::MotionWriter> all;
    for (const auto& file : f.motionFiles) all.insert(all.end(), file.second.begin(), file.second.end());
    f.motionFiles = {{"FUZZ.MTN", all}};
    f.col = std::vector<ColVolume>{{0, 1, 40}, {1, 2, 25}};
    return f;
}

// BED, EOR, SKL, SKN, MTN, COL.
inline std::vector<Bytes> seedFigureFiles() {
    const fixtures::FigureWriter f = seedFigure();
    const std::string bed = f.bedText();
    return {Bytes(bed.begin(), bed.end()),     f.mesh.build(),
            fixtures::skeletonFile(f.limbs),   fixtures::skinFile(f.links),
            fixtures::MotionWriter::file(f.motionFiles.front().second), fixtures::colFile(*f.col)};
}

} // namespace tarnveil::fuzz
