#include <benchmark/benchmark.h>

#include "core/script/ScriptDetokenizer.hpp"
#include "tests/support/ScriptTokenizer.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

ScriptSymbols corpusSymbols() {
    ScriptSymbols s;
    for (int i = 0; i < 400; ++i) s.variables.push_back("_VAR" + std::to_string(i));
    for (int i = 0; i < 300; ++i) s.defines.push_back("_DEF" + std::to_string(i));
    for (int i = 0; i < 200; ++i) s.sounds.push_back("SND" + std::to_string(i));
    return s;
}

// About 200 KB of script text in the game's shapes: headers, labels, conditions, calls, strings, comments.
std::string corpusText() {
    std::string text;
    for (int block = 0; text.size() < 200 * 1024; ++block) {
        const std::string b = std::to_string(block);
        text += "{BLOCK" + b + "\n";
        text += "  LOCALVAR ~0 = 0\n";
        text += ":LOOP" + b + "\n";
        text += "  IF _VAR" + std::to_string(block % 400) + " == _DEF" + std::to_string(block % 300) +
                " THEN SETFLAG CURFIG.~3 2\n";
        text += "  ~1 = RANDOM 10 + COORDX PLAYER // pick a place\n";
        text += "  SOUND SND" + std::to_string(block % 200) + " \"speech " + b + "\"\n";
        text += "  MOTION WALK FAST\n";
        text += "  ~0 += 1\n";
        text += "  IF ~0 < 5 THEN JUMP LOOP" + b + "\n";
        text += "  WAIT 2 SECONDS\n";
        text += "}\n";
        text += "[TIMELINE" + b + "\n0:15 CAPTION \"hello\"\n1:00 MUSIC 3\n]\n";
    }
    return text;
}

} // namespace

static void BM_DetokenizeCorpus200KB(benchmark::State& state) {
    const ScriptSymbols symbols = corpusSymbols();
    const Bytes file = tokenizeScript(corpusText(), symbols);
    const ScriptDetokenizer detokenizer(symbols);
    for (auto _ : state) benchmark::DoNotOptimize(detokenizer.decode(file, "CORPUS.scr").text.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_DetokenizeCorpus200KB);
