// A whole saved game: the ".IM1" file unpacked into a folder, its member files read as one state, then restored
// into a running game of the fixture's small game and a few ticks run, as loading a save from the menu does.
#include "core/data/FormatError.hpp"
#include "core/save/ClassNames.hpp"
#include "core/save/Im1.hpp"
#include "core/save/SaveBytes.hpp"
#include "core/save/SaveState.hpp"
#include "core/world/GameSession.hpp"
#include "core/world/World.hpp"
#include "fuzz/Harness.hpp"
#include "fuzz/Seeds.hpp"
#include "demo/GameExeWriter.hpp"
#include "tests/support/SavedGameFixture.hpp"

using namespace tarnveil;

namespace saved_game_harness {

namespace {

// The game the saves are restored into: built once per program; its caches fill on the first restore.
fixtures::SavedGame& game() {
    static fixtures::SavedGame g;
    return g;
}

bool run(ByteView input) {
    static const std::optional<ClassNames> names = ClassNames::fromExe(fixtures::gameExecutable());
    static fuzz::ScratchFolder scratch;
    scratch.clear();
    const auto folder = scratch.path() / "SAVE";
    try {
        Im1::unpackTo(input, folder);
        const SaveState state = SaveState::load(folder, names ? &*names : nullptr);
        const auto objects = state.levelObjects();
        for (std::int64_t i = 0; i <= static_cast<std::int64_t>(objects.size()) + 1; ++i) (void)state.describeObj(i);
        (void)state.files();
    } catch (const FormatError&) {
        return false;
    }
    try {
        const auto session = GameSession::restoreNative(game().probe.resources, folder);
        for (int tick = 0; tick < 3; ++tick) session->tick();
    } catch (const FormatError&) {
        return false;
    }
    return true;
}

// The fixture's save as it stands, and one with figures, items, script processes, waits, a missile and a
// repeating variable task in it.
std::vector<Bytes> seeds() {
    std::vector<Bytes> out;
    {
        fixtures::SavedGame g;
        out.push_back(g.im1());
    }
    fixtures::SavedGame g;
    fixtures::ObjRecWriter player = fixtures::ObjRecWriter::player("KAI", "HERO");
    player.pos = {0, 100, 0};
    player.motion = "walk";
    const auto hero = g.add(player);
    fixtures::ObjRecWriter guard = fixtures::ObjRecWriter::figure("GUARD", "GUARD3");
    guard.pos = {10, 20, 30};
    guard.enemy = static_cast<std::uint16_t>(hero);
    guard.avoid = {{3, 40}};
    guard.viewCams = {"cam1"};
    guard.motionTask = 30;
    guard.aiTask = 41;
    guard.flags = 1 | 2 | 8;
    g.add(guard);
    fixtures::ObjRecWriter item = fixtures::ObjRecWriter::item("SWORD");
    item.holder = static_cast<std::uint16_t>(hero);
    g.add(item);

    Proc worker = g.proc("WORKER", 2);
    worker.locals = {1, 2, 3};
    worker.curObj = 8;
    worker.objs = {0, 1};
    g.save.slots.push_back(fixtures::procSlot(20, 500, worker));
    Proc parent = g.proc("PARENT");
    parent.l1 = {0x408, 30};
    g.save.slots.push_back(fixtures::procSlot(21, 501, parent));
    g.save.slots.push_back(fixtures::procSlot(30 + 1, 510, g.proc("CHILD")));
    g.save.slots.push_back(fixtures::procSlot(22, 502, g.proc("SHOW", 1), true));
    Slot wait = fixtures::taskSlot(10, 0x6677, 300);
    fixtures::patch(wait, 64, 5, 2);
    g.save.slots.push_back(wait);
    Slot walk = fixtures::taskSlot(30, 0x46F5, 600);
    patchBytes(walk.a, 50, latin1Bytes(std::string("walk") + '\0'));
    g.save.slots.push_back(walk);
    g.save.slots.push_back(fixtures::procSlot(41, 701, g.proc("GUARD_AI")));
    Slot missile = fixtures::taskSlot(50, 0x47A9, 800, {3}, {});
    missile.b = Bytes{3, 0, 0, 0, 8, 0, 10, 0};
    patchLE(missile.a, 68, 1, 4);
    patchLE(missile.a, 72, 900, 4);
    g.save.slots.push_back(missile);
    Slot ramp = fixtures::taskSlot(60, 0x2EA0, 900);
    patchLE(ramp.a, 6, 0x10E, 2);
    patchLE(ramp.a, 69, 20, 4);
    for (const auto& [offset, value] : {std::pair{73, 10}, {77, 0}, {75, 50}, {79, 3}, {81, 2}})
        patchLE(ramp.a, offset, value, 2);
    g.save.slots.push_back(ramp);
    g.save.vars = DefFile{{}, "VARS", {{"_v", 4}, {"_Difficulty_Level", 2}}};
    g.save.lists = {{"DIARY", {{"MET_GUARD", 120}}}};
    out.push_back(g.im1());
    return out;
}

} // namespace

TARNVEIL_FUZZ_HARNESS("saved_game", run, seeds);

} // namespace saved_game_harness
