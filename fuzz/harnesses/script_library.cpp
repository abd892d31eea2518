// A game's script folder (VARS.DEF, DEFINES.DEF, SOUNDS.DEF, SOUNDS2.DEF, TITLE.LVL and two tokenised scripts,
// split by the part marker) read as the script library, and the level's scripts loaded and run.
#include "core/data/FormatError.hpp"
#include "core/script/ScriptLibrary.hpp"
#include "core/script/ScriptVM.hpp"
#include "fuzz/Harness.hpp"
#include "fuzz/Seeds.hpp"

using namespace tarnveil;

namespace script_library_harness {

namespace {

// Part i of the input is stored under entry i. The last entry is a name of the harness's own,
// which the seed fills with another script.
const char* const kFiles[] = {"SCRIPT/VARS.DEF",    "SCRIPT/DEFINES.DEF", "SCRIPT/SOUNDS.DEF", "SCRIPT/SOUNDS2.DEF",
                              "SCRIPT/TITLE.LVL",   "SCRIPT/TITLE.SCP",   "SCRIPT/OTHER.SCP"};
constexpr std::size_t kCount = std::size(kFiles);

bool run(ByteView input) {
    static fuzz::ScratchFolder scratch;
    scratch.clear();
    const auto parts = fuzz::splitParts(input, kCount);
    for (std::size_t i = 0; i < kCount; ++i) scratch.write(kFiles[i], parts[i]);
    try {
        const ScriptLibrary library(scratch.folder());
        // Built from the input's own files, so the scripts run against the definitions that came
        // with them.
        const auto defs = std::make_shared<ScriptDefs>(scratch.folder());
        const auto vm = ScriptVM::create(nullptr, defs);
        for (const auto& file : vm->loadLevel("TITLE", library)) {
            // Counts anew for each file: of a file with ten blocks the first four are started, and
            // the next file again gets up to four.
            int started = 0;
            for (const auto& block : file->blocks())
                if (++started <= 4) vm->spawn(ScriptValue(block->name), {}, std::nullopt, true);
        }
        // The ticks run after the blocks of all loaded files have been spawned, so scripts of
        // different files run side by side. Unloading stays inside the try block, so a FormatError
        // there turns the input down as well.
        vm->runTicks(3);
        vm->unloadScripts();
    } catch (const FormatError&) {
        return false;
    }
    return true;
}

std::vector<Bytes> seeds() {
    std::vector<Bytes> parts;
    for (std::size_t i = 0; i < kCount; ++i) {
        // Indexes 0 to 5 read the file of their own name; index 6, OTHER.SCP, takes the bytes of
        // FIGURES.SCP.
        const std::string path = i == kCount - 1 ? "SCRIPT/FIGURES.SCP" : kFiles[i];
        parts.push_back(fuzz::seedFile(path));
    }
    return {fuzz::joinParts(parts)};
}

} // namespace

TARNVEIL_FUZZ_HARNESS("script_library", run, seeds);

} // namespace script_library_harness
