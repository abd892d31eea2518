/*
 * Times the writing of a save: one benchmark builds the save's files from a fixed input and packs
 * them with a screen picture, the other makes the thumbnail alone. saveInput fills the input by
 * hand, from the fixture's game and start state plus made-up figures, items, tasks and a second
 * level. It runs once before the timed loop, so only building and packing are measured. Both
 * benchmarks draw the same pixels and report against the same 2.5 ms, so their shares can be
 * compared directly.
 */
#include <benchmark/benchmark.h>

#include "bench/BudgetShare.hpp"
#include "core/data/Framebuffer.hpp"
#include "core/save/SaveWrite.hpp"
#include "tests/support/GameWithGamedat.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// The small game beside its start state, saved on TITLE with its figures, its items, the player (a record made
// from the start state's template), a remembered SECOND level and 40 script processes, each of the ten last
// sleeping with a wait object of its own.
SaveWrite::BuildInput saveInput(const GameWithGamedat& env) {
    SaveWrite::BuildInput in;
    in.slotName = "GAME1.IM1";
    in.level = "TITLE";
    in.camera = "CAM1";
    in.autoCamera = true;
    in.variables = {{"_SPEED", 4}};
    in.lists = {{"DIARY", {{"MET_GUARD", 120}, {"OPENED_GATE", 300}}}};
    in.levelDir = env.initgame();
    in.game = env.game();
    in.player = "KAI1";
    // The template is the PLAY chunk of level CHAOS; with several such chunks the last would win,
    // with none playerTemplate stays as it was.
    const SaveState start = SaveState::load(env.gamedat);
    for (const auto& c : start.levels.at("CHAOS").chunks)
        if (c.id == "PLAY") in.playerTemplate = c.data;
    const auto figure = [](const std::string& type, double x) {
        SaveWrite::FigureState s(type, {x, 10.5, 0}, 45, "WALK", 1, {40, 1, 2}, "KAI1", 0);
        s.viewCams = std::vector<std::string>{"CAM1"};
        s.avoid = std::vector<SaveWrite::Avoid>{{"EXIT", 50}};
        return s;
    };
    in.figureStates = {{"GUARD1", figure("GUARD", 300)}, {"GUARD2", figure("GUARD", -300)}, {"KAI1", figure("KAI", 0)}};
    in.figureStates.at("GUARD1").motionTask = true;
    in.figureStates.at("GUARD1").aiHandle = 1;
    in.positions = {{"GUARD1", {300, 10, 0}}, {"GUARD2", {-300, 10, 0}}, {"KAI1", {0, 0, 0}}};
    SaveWrite::ItemState sword;
    sword.pos = Vec3{12, 20, 0};
    sword.matrix = std::vector<std::vector<double>>{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
    SaveWrite::ItemState key;
    key.owner = "GUARD1";
    key.slot = "RTHAND";
    SaveWrite::ItemState spare;
    spare.pos = Vec3{0, 0, 30};
    in.itemStates = std::map<std::string, SaveWrite::ItemState>{{"SWORD", sword}, {"KEY", key}, {"SPAREKEY", spare}};
    // The map sorts its keys as KEY, SPAREKEY, SWORD, so this order has to be given apart from it.
    in.itemOrder = {"SWORD", "KEY", "SPAREKEY"};
    std::vector<SaveWrite::TaskState> tasks;
    for (int i = 0; i < 40; ++i) {
        SaveWrite::TaskState t(i + 1);
        t.script = "TASKS.SCR";
        t.block = 1;
        t.pc = 20;
        // Parentheses matter here: they give ten locals all equal to i, where braces would give a
        // list of two values, 10 and i.
        t.locals = std::vector<std::int64_t>(10, i);
        t.cur = "GUARD1";
        t.cameras = {"CAM1"};
        if (i >= 30) t.wait = 30;
        // Tasks are numbered from 1, so i is the number of the task before: at i = 5 task 6 is
        // blocked by task 5. The first has none before it.
        if (i > 0) t.blockers = {i};
        tasks.push_back(t);
    }
    in.tasks = tasks;
    ExportedState::OtherLevel second;
    second.figures = std::map<std::string, SaveWrite::FigureState>{{"WARDEN", figure("GUARD", 50)}};
    in.otherLevels = {{"SECOND", second}};
    return in;
}

void BM_SaveFiles(benchmark::State& state) {
    GameWithGamedat env;
    env.gameFolder.writeText("SCRIPT/TASKS.SCR", "{ WORKER\n  WAIT 30\n  IF x { WAIT 1 }\n}\n");
    const SaveWrite::BuildInput in = saveInput(env);
    Framebuffer frame;
    // Row number plus a band for every 40 columns: pixel 6500 is row 20, column 100, so 20 + 2 =
    // 22.
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) frame.pixels[i] = std::uint8_t(i / 320 + (i % 320) / 40);
    for (std::size_t i = 0; i < frame.palette.size(); ++i) frame.palette[i] = std::uint8_t(i);
    std::size_t size = 0;
    for (auto _ : state) {
        const Bytes im1 = SaveWrite::packIM1(SaveWrite::buildFiles(in), frame);
        size = im1.size();
        benchmark::DoNotOptimize(size);
    }
    state.counters["bytes"] = static_cast<double>(size);
    // Half of the 5 ms a save may take.
    state.counters["share_of_2.5ms"] = tarnveil::bench::shareOf(state, 2.5e-3);
}
BENCHMARK(BM_SaveFiles)->Unit(benchmark::kMillisecond);

void BM_Thumbnail(benchmark::State& state) {
    Framebuffer frame;
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) frame.pixels[i] = std::uint8_t(i / 320 + (i % 320) / 40);
    for (auto _ : state) benchmark::DoNotOptimize(SaveWrite::thumbnail(frame));
    state.counters["share_of_2.5ms"] = tarnveil::bench::shareOf(state, 2.5e-3);
}
BENCHMARK(BM_Thumbnail)->Unit(benchmark::kMicrosecond);

} // namespace
