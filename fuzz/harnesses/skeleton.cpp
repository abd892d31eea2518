// A skeleton file and its poses: the bind pose, the integer rest pose and one posed frame.
#include "core/data/FormatError.hpp"
#include "core/render/Skeleton.hpp"
#include "fuzz/Harness.hpp"
#include "fuzz/harnesses/FigureSeeds.hpp"
#include "demo/ExecutableWriter.hpp"

using namespace tarnveil;

namespace skeleton_harness {

namespace {

bool run(ByteView input) {
    // Does not depend on the input, so it is computed once per program.
    static const CosTable table = fixtures::computedCosTable();
    try {
        const Skeleton skeleton(input);
        (void)Skeleton::evaluatePose(nullptr, skeleton.limbs);
        (void)Skeleton::evaluateRestPose(table, skeleton.limbs);
        (void)restFootOffset(table, skeleton.limbs);
        // The frame gets exactly one entry per limb, however many the input declares. The first
        // number grows by 31 with each limb, so limb 2 gets 62 and the limbs are posed
        // differently.
        MotionFrame frame;
        frame.pos = {10, -20, 300};
        for (std::size_t i = 0; i < skeleton.limbs.size(); ++i)
            frame.limbs.push_back({static_cast<std::int32_t>(i * 31), -64, 128});
        (void)Skeleton::evaluatePose(&frame, skeleton.limbs);
    } catch (const FormatError&) {
        return false;
    }
    return true;
}

// Entry 2 of the figure files is the skeleton; the skin harness takes entry 3.
std::vector<Bytes> seeds() { return {fuzz::seedFigureFiles()[2]}; }

} // namespace

TARNVEIL_FUZZ_HARNESS("skeleton", run, seeds);

} // namespace skeleton_harness
