/*
 * Times what scripts pay to ask the world something, by two routes. The call mix goes through
 * World::call by kind and name, once with recording off and once with it on, so the difference is
 * the price of the log. The spatial queries are called as plain functions, without that dispatch.
 * Each benchmark makes its own Scene, which supplies a running game and a calling process, and
 * reports its time against the same budget for a call.
 */
#include <benchmark/benchmark.h>

#include "core/script/ScriptVM.hpp"
#include "core/world/SpatialQueries.hpp"
#include "core/world/World.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

struct Call {
    CallKind kind;
    std::string name;
    std::vector<ScriptValue> args;
};

// What a level's scripts ask every tick: queries of the current figure, positions, keys, flags and numbers, with
// a few statements that change nothing lasting.
std::vector<Call> callMix() {
    const auto f = CallKind::function;
    const auto s = CallKind::stmt;
    // One pass is 26 calls: 20 functions and 6 statements. The arguments are built here once, so
    // making them is not timed.
    return {
        {f, "ISAION", {}},
        {f, "ISMYMOTION", {"STAND"}},
        {f, "DISTFROMWAYPOINT", {"CURFIG", "START"}},
        {f, "2DDISTFROMWAYPOINT", {"GUARD2", "EXIT"}},
        {f, "AMINTRIGGER", {"CURFIG", "DOOR"}},
        {f, "DISTFROMTRIGGER", {"CURFIG", "DOOR"}},
        {f, "RANDOM", {1, 6}},
        {f, "COORDX", {"CURFIG"}},
        {f, "COORDZ", {"CURITEM"}},
        {f, "ISKEYPRESSED", {57}},
        {f, "VELOCITYZ", {"CURFIG"}},
        {f, "HEADING", {}},
        {f, "COMPASS", {}},
        {f, "ISLEVEL", {"TITLE"}},
        {f, "ISINCOMBATMODE", {}},
        {f, "COUNTBITS", {255, 2, 5}},
        {f, "ISHIDDEN", {}},
        {f, "GETROOMAMBIENT", {}},
        {f, "ISCURRENTCAMERA", {"CAM1"}},
        {f, "ISGRAVITYON", {"CURFIG"}},
        {s, "GRAVITY", {"CURFIG", "ON"}},
        {s, "SETVELOCITY", {"CURFIG", 0, 0, 0}},
        {s, "CAMERAFOLLOW", {"PLAYER"}},
        {s, "COLLISIONS", {"CURFIG", "ON"}},
        {s, "SETREFERENT", {"CURFIG"}},
        {s, "MON_SETTEXT", {"TITLE", "text"}},
    };
}

// Members are initialised in the order declared, so the game is already running when the
// constructor body asks its machine for a process.
struct Scene {
    RunningGame game = RunningGame::start();
    std::shared_ptr<ScriptProcess> process;
    std::vector<Call> calls = callMix();

    Scene() {
        process = game.vm->process(game.vm->nativeHandle("CALLER", "level"));
        // Calls in the mix name CURFIG and CURITEM, and others pass no figure at all, so the
        // process is given a current figure and item before any call is made.
        process->curFig = "GUARD1";
        process->curItem = "SWORD";
        (*game.world->figures.find("GUARD1"))->prevPos = Vec3{310, 5, 0};
    }
};

// The budget is 0.5 µs a call: the counter is the measured time over it.
void reportAgainstBudget(benchmark::State& state, std::size_t callsPerIteration) {
    // For 1,000 passes of 26 calls this is 26,000 calls with a budget of 0.013 s. The rate flag
    // divides by the time and the invert flag turns that over, so a run of 0.0065 s reports 0.5;
    // above 1 is over budget.
    const double calls = static_cast<double>(state.iterations()) * static_cast<double>(callsPerIteration);
    state.SetItemsProcessed(static_cast<std::int64_t>(calls));
    state.counters["time_over_budget"] =
        benchmark::Counter(calls * 0.5e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// World.call as the front end runs it: nothing recorded.
void BM_CallMix(benchmark::State& state) {
    Scene scene;
    World& world = *scene.game.world;
    world.recordLog = false;
    for (auto _ : state) {
        for (const Call& c : scene.calls) benchmark::DoNotOptimize(world.call(c.kind, c.name, c.args, scene.process));
    }
    reportAgainstBudget(state, scene.calls.size());
}
BENCHMARK(BM_CallMix);

// The same with every call recorded, as the tests and the replay checks run it.
void BM_CallMixRecorded(benchmark::State& state) {
    Scene scene;
    World& world = *scene.game.world;
    world.recordLog = true;
    for (auto _ : state) {
        for (const Call& c : scene.calls) benchmark::DoNotOptimize(world.call(c.kind, c.name, c.args, scene.process));
        // Keeps the log from growing for as long as the benchmark runs. The test comes after a
        // whole pass, so the log can go over the limit by what one pass adds.
        if (world.log.size() > 100000) world.log.clear();
    }
    reportAgainstBudget(state, scene.calls.size());
}
BENCHMARK(BM_CallMixRecorded);

// The spatial queries alone, called directly.
void BM_SpatialQueries(benchmark::State& state) {
    Scene scene;
    World& world = *scene.game.world;
    const auto& p = scene.process;
    // The figure and the script values are prepared outside the loop, so finding and building them
    // is not part of a query's time.
    const auto figure = *world.figures.find("GUARD1");
    const ScriptValue curfig("CURFIG"), start("START"), door("DOOR"), room("ROOM");
    for (auto _ : state) {
        benchmark::DoNotOptimize(waypointQuery(world, p, "DISTFROMWAYPOINT", curfig, start));
        benchmark::DoNotOptimize(waypointQuery(world, p, "AMINWAYPOINT", curfig, start));
        benchmark::DoNotOptimize(amInTrigger(world, p, curfig, door));
        benchmark::DoNotOptimize(amInExtent(world, p, curfig, room));
        benchmark::DoNotOptimize(distFromVolume(world, p, "DISTFROMTRIGGER", curfig, door));
        benchmark::DoNotOptimize(distFromCurrentItem(world, p, "DISTFROMITEM"));
        benchmark::DoNotOptimize(distFromCoords2D(world, p, curfig, 3, 4));
        benchmark::DoNotOptimize(enemyQuery(world, figure, "ATTACKRADIUS"));
        benchmark::DoNotOptimize(compass(world, figure));
        benchmark::DoNotOptimize(headingQuery(world, p, curfig));
    }
    // Must equal the number of queries in the loop above; adding or removing one there without
    // changing it would skew the counter.
    reportAgainstBudget(state, 10);
}
BENCHMARK(BM_SpatialQueries);

} // namespace
