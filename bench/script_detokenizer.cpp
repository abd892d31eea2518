/*
 * Times turning a tokenised script back into text, with the corpus, its symbols and the
 * detokenizer made once before the loop.
 */
#include <benchmark/benchmark.h>

#include "core/script/ScriptDetokenizer.hpp"
#include "tests/support/ScriptCorpus.hpp"
#include "demo/ScriptTokenizer.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

static void BM_DetokenizeCorpus200KB(benchmark::State& state) {
    const ScriptSymbols symbols = corpusSymbols();
    const Bytes file = tokenizeScript(corpusText(200 * 1024), symbols);
    const ScriptDetokenizer detokenizer(symbols);
    for (auto _ : state) benchmark::DoNotOptimize(detokenizer.decode(file, "CORPUS.scr").text.size());
    // The rate counts the tokenised bytes read, not the text produced.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_DetokenizeCorpus200KB);
