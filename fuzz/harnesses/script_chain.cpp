// Token bytes of one script through the whole chain: detokenised, parsed, compiled, loaded into the
// interpreter, every block started and a few ticks run.
#include "core/script/ScriptDetokenizer.hpp"
#include "core/script/ScriptVM.hpp"
#include "fuzz/Harness.hpp"
#include "fuzz/Seeds.hpp"

using namespace tarnveil;

namespace script_chain_harness {

namespace {

// The detokeniser with the names of the fixture game's definition files, which its tokenised scripts were
// written with.
const ScriptDetokenizer& detokenizer() {
    static const ScriptDetokenizer d{ScriptSymbols(fuzz::seedGame())};
    return d;
}

// The definitions as read from those files, once per program: each input gets a copy, since compiling draws
// call-site numbers from it.
const ScriptDefs& definitions() {
    static const ScriptDefs d(fuzz::seedGame());
    return d;
}

bool run(ByteView input) {
    auto decoded = std::make_shared<const DecodedScript>(detokenizer().decode(input, "FUZZ.scr"));
    const auto defs = std::make_shared<ScriptDefs>(definitions());
    const auto vm = ScriptVM::create(nullptr, defs);
    const auto file = vm->load(decoded);
    int started = 0;
    for (const auto& block : file->blocks()) {
        if (++started > 8) break;
        (void)vm->instructionCount(block);
        (void)vm->locate(block, 0);
        vm->spawn(ScriptValue(block->name), {1, 2}, std::nullopt, true);
    }
    vm->runTicks(4);
    return decoded->unresolved.empty() && file->failures.empty();
}

std::vector<Bytes> seeds() {
    // PIMM.SCP is the options dialog's text table, not script code.
    std::vector<Bytes> out;
    for (const char* name : {"FIGURES", "INPUT", "ITEMS", "SECOND", "TITLE"})
        out.push_back(fuzz::seedFile(std::string("SCRIPT/") + name + ".SCP"));
    return out;
}

} // namespace

TARNVEIL_FUZZ_HARNESS("script_chain", run, seeds);

} // namespace script_chain_harness
