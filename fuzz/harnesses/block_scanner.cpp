// The block scanner over script source text, directly and through a game folder's script file.
#include "core/save/ScriptBlocks.hpp"
#include "fuzz/Harness.hpp"
#include "fuzz/Seeds.hpp"

using namespace tarnveil;

namespace block_scanner_harness {

namespace {

// The scanner has no way to refuse text, so this returns true for any input that gets through.
bool run(ByteView input) {
    const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
    const auto openers = scanBlockOpeners(text);
    for (const ScriptOpener& o : openers)
        if (o.start >= text.size()) std::abort();
    static fuzz::ScratchFolder scratch;
    // The scratch folder is shared between inputs, so the previous one is cleared first.
    scratch.clear();
    scratch.write("SCRIPT/FUZZ.SCR", input);
    (void)scriptBlocks("FUZZ.SCR", scratch.folder());
    return true;
}

std::vector<Bytes> seeds() {
    // Mixes a comment, a brace inside quotes, a colon inside a time and an opener left unclosed.
    const std::string text = "// blocks\n{TITLE_LOAD\nCAPTION \"a { b\" 10:30\n[TIMER\n10 WAIT 1\n:LABEL\n{\n}";
    return {Bytes(text.begin(), text.end()), fuzz::seedFile("SCRIPT/TITLE.SCP")};
}

} // namespace

TARNVEIL_FUZZ_HARNESS("block_scanner", run, seeds);

} // namespace block_scanner_harness
