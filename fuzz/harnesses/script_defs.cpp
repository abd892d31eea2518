// The definition files (VARS.DEF, DEFINES.DEF, SOUNDS.DEF, SOUNDS2.DEF split by the part marker) read as the
// script constants and as the detokeniser's names.
#include "core/data/FormatError.hpp"
#include "core/script/ScriptDefs.hpp"
#include "core/script/ScriptSymbols.hpp"
#include "fuzz/Harness.hpp"
#include "fuzz/Seeds.hpp"

using namespace tarnveil;

namespace script_defs_harness {

namespace {

// The order is the input's layout: part i is stored under entry i, and the seed joins the files in
// this same order.
const char* const kFiles[] = {"SCRIPT/VARS.DEF", "SCRIPT/DEFINES.DEF", "SCRIPT/SOUNDS.DEF", "SCRIPT/SOUNDS2.DEF"};

bool run(ByteView input) {
    static fuzz::ScratchFolder scratch;
    // The folder outlives the call, so it is emptied first to keep one input from seeing files of
    // another.
    scratch.clear();
    const auto parts = fuzz::splitParts(input, std::size(kFiles));
    for (std::size_t i = 0; i < std::size(kFiles); ++i) {
        scratch.write(kFiles[i], parts[i]);
        (void)ScriptSymbols::readNames(parts[i]);
    }
    bool read = true;
    // Each reader has its own try block, so files that ScriptDefs turns down are still given to
    // ScriptSymbols. The result is true only when both accept them.
    try {
        const ScriptDefs defs(scratch.folder());
        (void)defs;
    } catch (const FormatError&) {
        read = false;
    }
    try {
        const ScriptSymbols symbols(scratch.folder());
        (void)symbols;
    } catch (const FormatError&) {
        read = false;
    }
    return read;
}

std::vector<Bytes> seeds() {
    std::vector<Bytes> parts;
    for (const char* file : kFiles) parts.push_back(fuzz::seedFile(file));
    return {fuzz::joinParts(parts)};
}

} // namespace

TARNVEIL_FUZZ_HARNESS("script_defs", run, seeds);

} // namespace script_defs_harness
