// A figure type's whole asset set (BED, EOR, SKL, SKN, MTN, COL split by the part marker), loaded from a
// folder and posed by the frames of its motions.
#include <filesystem>

#include "core/data/FormatError.hpp"
#include "core/render/FigureAssets.hpp"
#include "fuzz/Harness.hpp"
#include "fuzz/Seeds.hpp"
#include "fuzz/harnesses/FigureSeeds.hpp"

using namespace tarnveil;

namespace figure_assets_harness {

namespace {

bool run(ByteView input) {
    static fuzz::ScratchFolder scratch;
    scratch.clear();
    const auto parts = fuzz::splitParts(input, 6);
    const char* names[] = {"FUZZ.BED", "FUZZ.EOR", "FUZZ.SKL", "FUZZ.SKN", "FUZZ.MTN", "FUZZ.COL"};
    for (std::size_t i = 0; i < parts.size(); ++i) scratch.write(std::string("BODY/") + names[i], parts[i]);
    try {
        const FigureAssets assets("FUZZ", scratch.folder());
        (void)assets.initialMotion();
        std::size_t posed = 0;
        for (const Motion& motion : assets.motions) {
            (void)assets.motion(motion.name);
            for (const MotionFrame& frame : motion.frames)
                if (++posed <= 32) (void)assets.pose(frame);
        }
    } catch (const FormatError&) {
        return false;
    } catch (const std::filesystem::filesystem_error&) {
        return false; // a BED naming a folder or a path that cannot be read
    }
    return true;
}

std::vector<Bytes> seeds() { return {fuzz::joinParts(fuzz::seedFigureFiles())}; }

} // namespace

TARNVEIL_FUZZ_HARNESS("figure_assets", run, seeds);

} // namespace figure_assets_harness
