/*
 * Times the script machine at three loads: one process that never waits, many that mostly sleep,
 * and a single expression without any ticking. The first two drive the machine through tickOnce;
 * the third parses its expression once and evaluates it over and over for one process.
 */
#include <benchmark/benchmark.h>

#include "bench/AllocationCounter.hpp"

#include "core/script/ExprParser.hpp"
#include "core/script/ScriptVM.hpp"
#include "demo/ScriptTokenizer.hpp"

using namespace tarnveil;

namespace {

// The text is decoded with an empty symbol table, so the scripts here keep to names that need no
// entry in one.
std::shared_ptr<ScriptVM> vmWith(const std::string& text) {
    auto vm = ScriptVM::create(nullptr, nullptr);
    vm->load(fixtures::decodeScriptText(text, ScriptSymbols()));
    return vm;
}

} // namespace

// A runaway loop: each tick runs the statement budget of 99,999 instructions.
static void BM_SimpleInstructions(benchmark::State& state) {
    const auto vm = vmWith("{SPIN\n:L\n~0 += 1\nJUMP L");
    vm->spawn("SPIN");
    for (auto _ : state) vm->tickOnce();
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * (ScriptVM::statementBudget - 1));
    // Time divided by iterations / 30 is the mean tick over a thirtieth of a second: a 1 ms tick
    // gives 0.03.
    state.counters["budget_share_of_tick"] = benchmark::Counter(
        static_cast<double>(state.iterations()) / 30.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SimpleInstructions);

// 300 processes, each awake once a second: ten run per tick.
static void BM_Tick300MostlySleeping(benchmark::State& state) {
    const auto vm = vmWith("{S\n:L\n~0 += 1\nWAIT 30\nJUMP L");
    // One tick between spawns staggers the sleepers; spawned together, they would all wake on the
    // same tick.
    for (int i = 0; i < 300; ++i) {
        vm->spawn("S");
        vm->tickOnce();
    }
    for (auto _ : state) vm->tickOnce();
}
BENCHMARK(BM_Tick300MostlySleeping)->Unit(benchmark::kMicrosecond);

static void BM_IntegerExpression(benchmark::State& state) {
    const auto vm = vmWith("{B\nSUSPEND");
    const auto p = vm->spawn("B", {5, 9});
    ScriptDefs defs;
    ExprParser parser(ScriptLexer::tokenize("(~0 * 3 + 7) / 2 - ~1 % 5 + (~0 > 2 AND ~1 != 4) + (~0 IN (1, 9))", 0),
                      defs, true);
    const ScriptExpr expr = parser.parseOr();
    // Read after parsing, so the parser's allocations stay out of the count.
    const std::int64_t before = tarnveil::bench::allocationCount();
    std::int64_t sum = 0;
    for (auto _ : state) sum += vm->evaluate(p, expr).asInt();
    benchmark::DoNotOptimize(sum);
    state.counters["allocations_per_evaluation"] =
        static_cast<double>(tarnveil::bench::allocationCount() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_IntegerExpression);
