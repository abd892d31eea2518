// "SCRIPT.DAT" read without class names and with those of an executable built around the kernel's table.
#include "core/data/FormatError.hpp"
#include "core/save/ClassNames.hpp"
#include "core/save/ScriptDat.hpp"
#include "fuzz/Harness.hpp"
#include "demo/GameExeWriter.hpp"
#include "demo/KernelSlotWriter.hpp"
#include "demo/SaveGameBuilder.hpp"

using namespace tarnveil;

namespace script_dat_harness {

namespace {

// A FormatError at any step gives false, including one raised when the encoded form is read back
// with the same names.
bool read(ByteView input, const ClassNames* names) {
    try {
        const ScriptDat dat = ScriptDat::parse(input, names);
        (void)dat.kernelFields();
        (void)dat.defines();
        (void)ScriptDat::parse(dat.encode(), names);
    } catch (const FormatError&) {
        return false;
    }
    return true;
}

bool run(ByteView input) {
    static const std::optional<ClassNames> names = ClassNames::fromExe(fixtures::gameExecutable());
    // The dereference below needs a value, so the program stops here when the executable yields no
    // names.
    if (!names) std::abort();
    // Run before the return expression, so both reads take place on each input even when one of
    // them fails.
    const bool plain = read(input, nullptr);
    return read(input, &*names) && plain;
}

std::vector<Bytes> seeds() {
    std::vector<Slot> slots = fixtures::kernelSlots();
    // The second seed is the kernel's slots with one sample process appended.
    slots.push_back(fixtures::procSlot(6, 77, fixtures::sampleProc()));
    return {fixtures::SaveGameBuilder().files().at("SCRIPT.DAT"), fixtures::scriptDat(slots).encode()};
}

} // namespace

TARNVEIL_FUZZ_HARNESS("script_dat", run, seeds);

} // namespace script_dat_harness
