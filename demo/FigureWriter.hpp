#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/render/ColVolume.hpp"
#include "core/render/Skeleton.hpp"
#include "demo/EORWriter.hpp"
#include "demo/MotionWriter.hpp"
#include "demo/TempGameFolder.hpp"

namespace tarnveil::fixtures {

// One figure type in a game folder: BODY/<type>.BED naming <type>.EOR, .SKL, .SKN and the motion files,
// and BODY/<type>.COL when `col` is set.
struct FigureWriter {
    std::string type;
    EORWriter mesh;
    std::vector<Limb> limbs;
    std::vector<int> links;
    std::vector<std::pair<std::string, std::vector<MotionWriter>>> motionFiles; // file name, its motions
    std::string motionKey = "LIST";                                             // or "MOTN"
    std::optional<std::vector<ColVolume>> col;

    std::string bedText() const;
    void writeInto(TempGameFolder& folder) const;
};

} // namespace tarnveil::fixtures
