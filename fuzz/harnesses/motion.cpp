// A motion file, each frame posed on a skeleton of as many limbs.
#include "core/data/FormatError.hpp"
#include "core/render/Skeleton.hpp"
#include "fuzz/Harness.hpp"
#include "fuzz/harnesses/FigureSeeds.hpp"

using namespace tarnveil;

namespace motion_harness {

namespace {

bool run(ByteView input) {
    try {
        const std::vector<Motion> motions = Motion::load(input);
        std::size_t posed = 0;
        for (const Motion& motion : motions) {
            for (const MotionFrame& frame : motion.frames) {
                // Asks for each zone from -1 to 6 on every frame, before the posing limit below
                // can skip the rest.
                for (int zone = -1; zone <= 6; ++zone) (void)frame.guardByte(zone);
                // The count runs over all motions together: only the first 64 frames are posed,
                // but later ones still get their guard bytes read.
                if (++posed > 64) continue;
                std::vector<Limb> limbs(frame.limbs.size());
                for (std::size_t i = 0; i < limbs.size(); ++i) {
                    // Makes one chain: limb 0 has parent -1, limb 1 hangs on 0, limb 2 on 1.
                    limbs[i].parent = static_cast<int>(i) - 1;
                    limbs[i].length = 50;
                }
                (void)Skeleton::evaluatePose(&frame, limbs);
            }
        }
    } catch (const FormatError&) {
        return false;
    }
    return true;
}

std::vector<Bytes> seeds() { return {fuzz::seedFigureFiles()[4]}; }

} // namespace

TARNVEIL_FUZZ_HARNESS("motion", run, seeds);

} // namespace motion_harness
