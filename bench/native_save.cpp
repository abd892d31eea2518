#include <benchmark/benchmark.h>

#include "bench/BudgetShare.hpp"
#include "core/data/GameFolder.hpp"
#include "core/save/Im1.hpp"
#include "core/save/SaveBytes.hpp"
#include "tests/support/SavableGame.hpp"
#include "tests/support/SavedGameFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// The small game's saved TITLE with the player, two more guards, a held item and twelve script processes of
// every kind (sleeping, waiting on a child, on a timed wait, with locals), four timed waits and a ramp.
SavedGame busySave() {
    SavedGame g;
    ObjRecWriter hero = ObjRecWriter::player("KAI", "HERO");
    hero.locals[0] = 100;
    const std::int64_t heroIndex = g.add(hero);
    for (const char* name : {"GUARD3", "GUARD4"}) {
        ObjRecWriter guard = ObjRecWriter::figure("GUARD", name);
        guard.motion = "WALK";
        guard.enemy = static_cast<std::uint16_t>(heroIndex);
        g.add(guard);
    }
    ObjRecWriter lamp = ObjRecWriter::item("LAMP");
    lamp.holder = static_cast<std::uint16_t>(heroIndex);
    g.add(lamp);

    std::int64_t slot = 6;
    std::uint32_t serial = 100;
    for (int i = 0; i < 4; ++i) {
        Slot wait = taskSlot(slot++, 0x6677, serial++);
        patchLE(wait.a, 64, 10 + i, 2);
        g.save.slots.push_back(wait);
    }
    Slot ramp = taskSlot(slot++, 0x2EA0, serial++);
    patchLE(ramp.a, 6, 0x10E, 2);
    for (const auto& [offset, value] : {std::pair{73, 10}, {77, 0}, {75, 50}, {79, 3}, {81, 1}})
        patchLE(ramp.a, offset, value, 2);
    g.save.slots.push_back(ramp);
    const std::int64_t child = slot;
    g.save.slots.push_back(procSlot(slot++, serial++, g.proc("CHILD")));
    for (int i = 0; i < 11; ++i) {
        Proc p = i % 3 == 0 ? g.proc("PARENT") : g.proc("WORKER", 1);
        p.locals = {1, 2, 3};
        p.l1 = {static_cast<std::uint16_t>(i % 3 == 0 ? child : 6)};
        g.save.slots.push_back(procSlot(slot++, serial++, p));
    }
    return g;
}

void BM_LoadNative(benchmark::State& state) {
    SavedGame g = busySave();
    World& world = *g.probe.world;
    world.savesDir = g.saves->path();
    g.saves->write("GAME2.IM1", g.im1());
    std::size_t processes = 0;
    for (auto _ : state) {
        const auto session = world.loadNative(2);
        if (!session) state.SkipWithError("the slot did not load");
        processes = session ? session->vm->procs.ordered().size() : 0;
        benchmark::DoNotOptimize(processes);
    }
    state.counters["processes"] = static_cast<double>(processes);
    state.counters["share_of_10ms"] = bench::shareOf(state, 10e-3);
}
BENCHMARK(BM_LoadNative)->Unit(benchmark::kMillisecond)->UseRealTime();

// The busy save with that many more empty members than a saved game of the game can hold: the load refuses it
// with a warning before it writes a file.
void BM_LoadNativeManyMembers(benchmark::State& state) {
    SavedGame g = busySave();
    World& world = *g.probe.world;
    world.savesDir = g.saves->path();
    auto files = g.files();
    for (std::int64_t i = 0; i < state.range(0); ++i) files[std::string("EXTRA").append(std::to_string(i))] = {};
    g.saves->write("GAME2.IM1", Im1::pack(files));
    bool loaded = false;
    for (auto _ : state) {
        const auto session = world.loadNative(2);
        loaded = session != nullptr;
        benchmark::DoNotOptimize(session);
    }
    state.counters["loaded"] = loaded ? 1 : 0;
    state.counters["share_of_500ms"] = bench::shareOf(state, 0.5);
}
BENCHMARK(BM_LoadNativeManyMembers)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same file's members written into a fresh folder, as a load would write them without the count check.
void BM_UnpackManyMembers(benchmark::State& state) {
    SavedGame g = busySave();
    auto files = g.files();
    for (std::int64_t i = 0; i < state.range(0); ++i) files[std::string("EXTRA").append(std::to_string(i))] = {};
    const Bytes im1 = Im1::pack(files);
    std::int64_t n = 0;
    for (auto _ : state) {
        const auto folder = g.saves->path() / std::string("U").append(std::to_string(n++));
        Im1::unpackTo(im1, folder);
        state.PauseTiming();
        std::filesystem::remove_all(folder);
        state.ResumeTiming();
    }
    state.counters["share_of_500ms"] = bench::shareOf(state, 0.5);
}
BENCHMARK(BM_UnpackManyMembers)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The restore alone, from a folder already unpacked: the load without its file work.
void BM_RestoreNative(benchmark::State& state) {
    SavedGame g = busySave();
    const auto folder = g.write();
    for (auto _ : state) {
        const auto session = GameSession::restoreNative(g.probe.resources, folder);
        benchmark::DoNotOptimize(session);
    }
    state.counters["share_of_10ms"] = bench::shareOf(state, 10e-3);
}
BENCHMARK(BM_RestoreNative)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bytes of a save of the busy new game (player, figures in motion and AI, items, a missile, the key hook,
// lists and a dozen processes): export, build on the start state, the picture of the scene, pack. This is the
// part a save or an autosave spends on the game thread.
void BM_SaveBytesNewGame(benchmark::State& state) {
    SavableGame g;
    g.makeBusy();
    std::size_t size = 0;
    for (auto _ : state) {
        const auto bytes = g.world->nativeSaveBytes(2);
        if (!bytes) state.SkipWithError("the game did not save");
        size = bytes ? bytes->size() : 0;
        benchmark::DoNotOptimize(size);
    }
    state.counters["bytes"] = static_cast<double>(size);
    state.counters["share_of_5ms"] = bench::shareOf(state, 5e-3);
}
BENCHMARK(BM_SaveBytesNewGame)->Unit(benchmark::kMillisecond);

// The same game restored from its own save: the next save builds on the restored folder.
void BM_SaveBytesRestoredGame(benchmark::State& state) {
    SavableGame g;
    g.makeBusy();
    if (!g.world->saveNative(2)) state.SkipWithError("the game did not save");
    const auto session = g.world->loadNative(2);
    if (!session) state.SkipWithError("the save did not load");
    for (auto _ : state) {
        const auto bytes = session->world->nativeSaveBytes(3);
        if (!bytes) state.SkipWithError("the restored game did not save");
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["share_of_5ms"] = bench::shareOf(state, 5e-3);
}
BENCHMARK(BM_SaveBytesRestoredGame)->Unit(benchmark::kMillisecond);

// The write that follows: the file beside its target, flushed to the disk, renamed into place.
void BM_SaveWriteAtomic(benchmark::State& state) {
    SavableGame g;
    g.makeBusy();
    const auto bytes = g.world->nativeSaveBytes(2);
    if (!bytes) state.SkipWithError("the game did not save");
    for (auto _ : state) writeFileAtomically(g.saves.path() / "GAME2.IM1", bytes ? *bytes : Bytes{});
    state.counters["bytes"] = static_cast<double>(bytes ? bytes->size() : 0);
}
BENCHMARK(BM_SaveWriteAtomic)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
