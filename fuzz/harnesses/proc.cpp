// A script process's two records (A, then B after the part marker).
#include "core/data/FormatError.hpp"
#include "core/save/Proc.hpp"
#include "fuzz/Harness.hpp"
#include "fuzz/Seeds.hpp"
#include "demo/KernelSlotWriter.hpp"

using namespace tarnveil;

namespace proc_harness {

namespace {

// Parses the two records into one process and queries it. The encoding is then parsed as record B
// beside the input's own record A, since encode supplies only B.
bool run(ByteView input) {
    const auto parts = fuzz::splitParts(input, 2);
    try {
        const Proc proc = Proc::parse(parts[0], parts[1]);
        (void)proc.script();
        (void)proc.blockName(fuzz::seedGame());
        (void)Proc::parse(parts[0], proc.encode());
    } catch (const FormatError&) {
        return false;
    }
    return true;
}

std::vector<Bytes> seeds() {
    std::vector<Bytes> out;
    // Each slot's two records are joined with the marker that run splits at; the second slot
    // varies the script, the number and the last flag.
    for (const Slot& slot : {fixtures::procSlot(6, 77, fixtures::sampleProc()),
                             fixtures::procSlot(7, 78, fixtures::sampleProc("TITLE.SCR", 2), true)})
        out.push_back(fuzz::joinParts({slot.a, slot.b}));
    return out;
}

} // namespace

TARNVEIL_FUZZ_HARNESS("proc", run, seeds);

} // namespace proc_harness
