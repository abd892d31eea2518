#include <benchmark/benchmark.h>

#include "core/script/ScriptParser.hpp"
#include "tests/support/ScriptCorpus.hpp"
#include "demo/ScriptTokenizer.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

static void BM_DetokenizeAndParse2MB(benchmark::State& state) {
    const ScriptSymbols symbols = corpusSymbols();
    const Bytes file = tokenizeScript(corpusText(2 * 1024 * 1024), symbols);
    const ScriptDetokenizer detokenizer(symbols);
    for (auto _ : state) {
        ScriptDefs defs = corpusDefs();
        auto decoded = std::make_shared<const DecodedScript>(detokenizer.decode(file, "CORPUS.scr"));
        benchmark::DoNotOptimize(ScriptParser::parseFile(decoded, defs)->blockCount());
    }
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
