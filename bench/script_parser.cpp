#include <benchmark/benchmark.h>

#include "core/script/ScriptParser.hpp"
#include "tests/support/ScriptCorpus.hpp"
#include "demo/ScriptTokenizer.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

// The fixture's own work (symbols, corpus, tokenised bytes, definitions) is done before the timed loop. So is one
// parse: the first one of a process also pays for the fresh pages its heap grows into, once however many
// scripts follow, and on a virtual machine that can be several times the parse itself.
static void BM_DetokenizeAndParse2MB(benchmark::State& state) {
    const ScriptSymbols symbols = corpusSymbols();
    const Bytes file = tokenizeScript(corpusText(2 * 1024 * 1024), symbols);
    const ScriptDetokenizer detokenizer(symbols);
    ScriptDefs defs = corpusDefs();
    const auto parse = [&] {
        defs.nextCallID = 0; // only call numbers change the definitions: every parse starts from the same ones
        auto decoded = std::make_shared<const DecodedScript>(detokenizer.decode(file, "CORPUS.scr"));
        return ScriptParser::parseFile(decoded, defs)->blockCount();
    };
    parse();
    for (auto _ : state) benchmark::DoNotOptimize(parse());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_DetokenizeAndParse2MB)->Unit(benchmark::kMillisecond);

static void BM_UnclosedQuote100KB(benchmark::State& state) {
    std::string text = "{B\nCAPTION \"never closed\n";
    while (text.size() < 100 * 1024) text += "WAIT 1 // a line swallowed by the open string\n";
    auto decoded = std::make_shared<DecodedScript>();
    decoded->text = text;
    for (auto _ : state) {
        ScriptDefs defs;
        benchmark::DoNotOptimize(ScriptParser::parseFile(decoded, defs)->failures.size());
    }
}
BENCHMARK(BM_UnclosedQuote100KB)->Unit(benchmark::kMillisecond);
