/*
 * Checks SaveWrite::buildFiles, which turns a BuildInput into a map from file name to bytes, the
 * members of one saved game. The tests start from the fixture's input(), change the fields they
 * are about, build, and then decode members with Misc, ScriptDat, DefFile, Lists and ObjRec or
 * compare raw bytes. Expected values come either from the start state in env.gamedat, used when no
 * base is given, or from a base that a test writes to disk and loads again. Level records are
 * compared by name, by 1-based object number and by field, because tasks, holders and figures
 * refer to one another through those numbers and through slot numbers.
 */
#include <gtest/gtest.h>

#include "core/data/GameFolder.hpp"
#include "core/save/LevelRebuild.hpp"
#include "core/save/Misc.hpp"
#include "core/save/ObjRec.hpp"
#include "core/save/SaveWrite.hpp"
#include "core/save/ScriptDat.hpp"
#include "tests/support/ErrorText.hpp"
#include "tests/support/GameWithGamedat.hpp"
#include "demo/KernelSlotWriter.hpp"

using namespace tarnveil;
namespace fs = std::filesystem;

namespace save_file_builder_test {

using namespace tarnveil::fixtures;
using SaveWrite::FigureState;
using SaveWrite::TaskState;

// The mixed letter case matters: the built VARS.DEF is expected to show _Speed as _SPEED with 3
// and _doors as _DOORS with -1.
GameBuilder gameWithVars() {
    GameBuilder g = GameBuilder::smallGame();
    g.defs.var("_Speed", "3").var("_GOLD", "10").var("_doors", "-1");
    return g;
}

// GoogleTest constructs a new fixture object for each test, so env and its folders are set up
// afresh and a test may write beside the game without affecting the next.
struct SaveFileBuilderFixture : ::testing::Test {
    GameWithGamedat env{gameWithVars()};

    // Leaves base, tasks, figure states, killed names and other levels unset, so a test that
    // changes nothing gets a save made from the start state alone.
    SaveWrite::BuildInput input() const {
        SaveWrite::BuildInput in;
        in.slotName = "GAME1.IM1";
        in.level = "TITLE";
        in.camera = "CAM2";
        // _GOLD replaces the declared 10 with 99. _NOT_DECLARED has no declaration and is absent
        // from the expected VARS.DEF: a value given here does not create a variable.
        in.variables = {{"_GOLD", 99}, {"_NOT_DECLARED", 5}};
        // The list without entries is deliberate input too: the built LISTS.FLX must give back
        // both lists, not just the filled one.
        in.lists = {{"DIARY", {{"MET,GUARD", 12}}}, {"EMPTY", {}}};
        in.levelDir = env.initgame();
        in.game = env.game();
        return in;
    }

    // A saved game of the CHAOS level unpacked beside the game, loaded as the base of the next save.
    fs::path writeBase(const SaveGameBuilder& b) const {
        // The folder name is fixed, so a second call within one test writes to the same place.
        const fs::path dir = env.parent.path() / "GAME4.d";
        b.write(dir);
        return dir;
    }

    // A std::map iterates in key order, so expected name lists must be written alphabetically.
    static std::vector<std::string> keys(const std::map<std::string, Bytes>& files) {
        std::vector<std::string> out;
        for (const auto& entry : files) out.push_back(entry.first);
        return out;
    }
    // Takes the object number n counted from 1, as the level's own records do, hence n - 1 for the
    // vector. Both 0 and a number past the end make at() throw, which fails the test instead of
    // reading a wrong record.
    static ObjRec object(const Bytes& level, std::size_t n) {
        const auto objects = LevelIff::parse(level).objects();
        return ObjRec(objects.at(n - 1).tag, objects.at(n - 1).raw);
    }
    // Names come back in record order, so comparing them also checks that surviving objects keep
    // their sequence.
    static std::vector<std::string> names(const Bytes& level) {
        std::vector<std::string> out;
        for (const auto& o : LevelIff::parse(level).objects()) out.push_back(SaveWrite::recordName(o.tag, o.raw));
        return out;
    }
};

// A plain figure at position {1, 2, 3}. Tests alter single fields of the returned value and look
// for those fields, or this position, in the level record.
FigureState figure(const std::string& type) { return FigureState(type, {1, 2, 3}, 0, "STAND", 1, {40}, "", 0); }

TEST_F(SaveFileBuilderFixture, WithoutABaseTheGameStartStateIsTheTemplate) {
    const auto files = SaveWrite::buildFiles(input());
    EXPECT_EQ(keys(files), (std::vector<std::string>{"LISTS.FLX", "MISC.DAT", "SCRIPT.DAT", "SECOND.IFF",
                                                     "SOUNDS.DEF", "TITLE.IFF", "VARS.DEF"}));
    const Misc misc(files.at("MISC.DAT"));
    EXPECT_EQ(misc.saveName, "GAME1.IM1");
    // The input says TITLE; the stored level name carries the file extension.
    EXPECT_EQ(misc.level, "TITLE.IFF");
    EXPECT_EQ(misc.camera, "CAM2");
    EXPECT_EQ(misc.autoCamera, 0);
    EXPECT_EQ(misc.objA, 4);
    EXPECT_EQ(misc.objB, 5);
    // With no tasks, no serial is handed out: the counter stays 0 and the 100 table entries are
    // zero.
    EXPECT_EQ(misc.nextSerial, 0);
    EXPECT_EQ(misc.serials, std::vector<std::int64_t>(100, 0));

    // Tasks none: the kernel's own slots only.
    const ScriptDat script = ScriptDat::parse(files.at("SCRIPT.DAT"));
    const SaveState start = SaveState::load(env.gamedat);
    ASSERT_EQ(script.slots.size(), 6u);
    // Slots are paired by their own index rather than by their place in the vector, so each is
    // compared with the start state's slot of the same number.
    for (const Slot& slot : script.slots) EXPECT_EQ(slot, *start.script.slot(slot.index));
    EXPECT_EQ(script.kernelFields().at("live_tasks"), 6);

    const DefFile vars = DefFile::parse(files.at("VARS.DEF"));
    EXPECT_EQ(vars.head, start.vars.head);
    EXPECT_EQ(vars.kind, start.vars.kind);
    // Only _GOLD was given a new value. The other three keep their values, and the order of
    // declaration is kept.
    EXPECT_EQ(vars.items, (std::vector<DefItem>{{"_DIFFICULTY_LEVEL", 1}, {"_SPEED", 3}, {"_GOLD", 99}, {"_DOORS", -1}}));
    EXPECT_EQ(files.at("SOUNDS.DEF"), start.sounds.encode());
    EXPECT_EQ(Lists::parse(files.at("LISTS.FLX")).lists(), input().lists);

    // Levels the save does not touch are copied byte for byte.
    EXPECT_EQ(files.at("SECOND.IFF"), readWholeFile(env.initgame() / "SECOND.IFF"));
    // TITLE is the current level, yet with no figure states, killed names or player there is
    // nothing to change in it.
    EXPECT_EQ(files.at("TITLE.IFF"), readWholeFile(env.initgame() / "TITLE.IFF"));
}

TEST_F(SaveFileBuilderFixture, WithoutAStartStateTheSaveFails) {
    GameWithGamedat bare(gameWithVars(), std::nullopt);
    // input() points at env's folders, so both the game and the level folder are redirected to the
    // game built without a start state.
    SaveWrite::BuildInput in = input();
    in.game = bare.game();
    in.levelDir = bare.initgame();
    EXPECT_EQ(errorOf([&] { SaveWrite::buildFiles(in); }), "GAMEDAT not found next to " + bare.game().url().string());
}

TEST_F(SaveFileBuilderFixture, ABaseLendsItsMembersAndKeepsItsTasksWhenNoneAreGiven) {
    SaveGameBuilder saved;
    saved.saveName = "OLD";
    saved.vars.items.push_back({"_gold", 1}); // a repeated name in another letter case
    const fs::path dir = writeBase(saved);
    SaveWrite::BuildInput in = input();
    in.slotName = "GAME4.IM1";
    in.level = "CHAOS";
    in.autoCamera = true;
    in.levelDir = dir;
    in.base = SaveState::load(dir);
    // Changed after loading, so the copy on disk does not have it: a 'Z' in the result can only
    // have come from in.base.
    in.base->lists.flex.hdr[0] = 'Z'; // the header of LISTS.FLX comes from the base
    in.player = "avatar";
    FigureState avatar = figure("HERO");
    // The slot numbers 33, 34 and 35 are given directly. As in.tasks stays unset, no new table is
    // laid out and they must reach the PLAY record unchanged.
    avatar.motionTask = true;
    avatar.motionSlot = 33;
    avatar.aiSlot = 34;
    avatar.hookSlot = 35;
    // The key is upper case while in.player is "avatar", so the two must be matched without regard
    // to letter case.
    in.figureStates = {{"AVATAR", avatar}};
    in.variables = {{"_GOLD", 7}, {"_DOORS", 2}};
    ExportedState::OtherLevel second;
    // emplace() makes an existing but empty map, meaning that no figure is left. An unset optional
    // would instead mean that nothing is remembered, and WARDEN would stay.
    second.figures.emplace(); // WARDEN was killed there
    in.otherLevels = {{"SECOND", second}};
    const auto files = SaveWrite::buildFiles(in);

    EXPECT_EQ(files.at("SCRIPT.DAT"), in.base->script.encode());
    const Misc misc(files.at("MISC.DAT"));
    EXPECT_EQ(misc.saveName, "GAME4.IM1");
    EXPECT_EQ(misc.level, "CHAOS.IFF");
    EXPECT_EQ(misc.autoCamera, 1);
    EXPECT_EQ(misc.serials, in.base->misc.serials);
    EXPECT_EQ(misc.nextSerial, in.base->misc.nextSerial);
    EXPECT_EQ(misc.objA, in.base->misc.objA);

    const DefFile vars = DefFile::parse(files.at("VARS.DEF"));
    EXPECT_EQ(vars.head, in.base->vars.head);
    // Both spellings receive 7, since names are matched regardless of case, and both entries keep
    // their place and spelling. _SPEED was not given, so the base's 3 remains.
    EXPECT_EQ(vars.items, (std::vector<DefItem>{{"_SPEED", 3}, {"_DOORS", 2}, {"_GOLD", 7}, {"_gold", 7}}));
    EXPECT_EQ(files.at("SOUNDS.DEF"), in.base->sounds.encode());
    const Lists lists = Lists::parse(files.at("LISTS.FLX"));
    EXPECT_EQ(lists.flex.hdr[0], 'Z');
    EXPECT_EQ(lists.lists(), in.lists);

    // The slots exported with the figure are written as they are.
    const ObjRec play = object(files.at("CHAOS.IFF"), 3);
    ASSERT_EQ(play.tag(), "PLAY");
    EXPECT_EQ(play.motionTask(), 33);
    EXPECT_EQ(play.aiTask(), 34);
    EXPECT_EQ(play.hookTask(), 35);
    EXPECT_EQ(play.pos(), (std::vector<std::int64_t>{1, 2, 3}));
    // These bytes still hold the pattern opaqueByte gives for their offset, so filling in the
    // figure's fields leaves this part of the record alone.
    for (std::size_t i = 70; i < 106; ++i) EXPECT_EQ(play.buf()[i], opaqueByte(i)) << i;

    // A level that is not the current one and has no remembered state is written back unchanged; the levels
    // the saved game lacks come from the game's INITGAME, rebuilt when they are remembered.
    EXPECT_EQ(files.at("CRYPT.IFF"), readWholeFile(dir / "CRYPT.IFF"));
    EXPECT_EQ(files.at("TITLE.IFF"), readWholeFile(env.initgame() / "TITLE.IFF"));
    EXPECT_EQ(names(files.at("SECOND.IFF")), (std::vector<std::string>{"CAM3", "ARRIVE"}));
}

TEST_F(SaveFileBuilderFixture, TasksFillTheKernelTableSerialsAndFigureSlots) {
    SaveWrite::BuildInput in = input();
    in.player = "Kai1";
    const SaveState start = SaveState::load(env.gamedat);
    // The player's record is modelled on the PLAY chunk of the start state's CHAOS level; the
    // built TITLE then gains a PLAY record as its last object.
    for (const auto& c : start.levels.at("CHAOS").chunks)
        if (c.id == "PLAY") in.playerTemplate = c.data;
    FigureState guard = figure("GUARD");
    guard.motionTask = true;
    guard.motion = "WALK";
    // The handle equals the serial of the first task below. That is how the guard's record finds
    // its slot: serial 7 lands in slot 6, so aiTask() is 6.
    guard.aiHandle = 7;
    guard.viewCams = std::vector<std::string>{"CAM1"};
    in.figureStates = {{"GUARD1", guard}, {"KAI1", figure("KAI")}};
    in.killed = {"GUARD2"};
    TaskState ai(7);
    ai.script = "GUARD.SCR";
    ai.block = 1;
    // Given by name and stored by number: GUARD1 is object 8 of the built level, so curObj becomes
    // 8.
    ai.cur = "GUARD1";
    TaskState hook(8);
    hook.hook = true;
    hook.script = "INPUT.SCR";
    in.tasks = std::vector<TaskState>{ai, hook};
    const auto files = SaveWrite::buildFiles(in);

    const ScriptDat script = ScriptDat::parse(files.at("SCRIPT.DAT"));
    // Six kernel slots, the two given tasks in slots 6 and 7, and one more in slot 8 for the
    // guard's motion.
    ASSERT_EQ(script.slots.size(), 9u);
    EXPECT_EQ(script.slot(6)->serial(), 7u);
    EXPECT_EQ(script.slot(6)->proc()->curObj, 8);
    EXPECT_EQ(script.slot(7)->serial(), 8u);
    EXPECT_EQ(script.slot(8)->vtable(), 0x46F5);
    EXPECT_EQ(script.slot(8)->task().owner, 8); // record B: the figure's object number

    const Misc misc(files.at("MISC.DAT"));
    std::vector<std::int64_t> serials(100, 0);
    // The table is indexed by slot number. The motion task has no serial of its own in the input,
    // so it takes 9, the next after 8, and the counter moves on to 10.
    serials[6] = 7;
    serials[7] = 8;
    serials[8] = 9;
    EXPECT_EQ(misc.serials, serials);
    EXPECT_EQ(misc.nextSerial, 10);

    const Bytes& title = files.at("TITLE.IFF");
    EXPECT_EQ(names(title).size(), 12u); // GUARD2 gone, the player's record added
    const ObjRec g = object(title, 8);
    EXPECT_EQ(g.inst(), "GUARD1");
    EXPECT_EQ(g.motionTask(), 8);
    EXPECT_EQ(g.aiTask(), 6);
    EXPECT_EQ(g.motion(), "WALK");
    const ObjRec kai = object(title, 12);
    EXPECT_EQ(kai.tag(), "PLAY");
    EXPECT_EQ(kai.inst(), "KAI1");
    // The task marked as hook sits in slot 7 and is tied to the player's figure, which names no AI
    // task and so has 0 there.
    EXPECT_EQ(kai.hookTask(), 7);
    EXPECT_EQ(kai.aiTask(), 0);
    // The key that GUARD1 holds still names it after GUARD2's record went.
    EXPECT_EQ(object(title, 10).holder(), 8);
}

TEST_F(SaveFileBuilderFixture, RememberedLevelsAreRebuilt) {
    struct Case {
        const char* what;
        // Unset keeps every figure, an empty map removes them, and a filled map keeps those it
        // names.
        std::optional<std::map<std::string, FigureState>> figures;
        std::vector<std::string> expected;
    };
    FigureState warden = figure("GUARD");
    warden.pos = {7, 8, 9};
    const Case cases[] = {
        {"no figures remembered: all kept", std::nullopt, {"CAM3", "ARRIVE", "WARDEN"}},
        {"none left: all gone", std::map<std::string, FigureState>{}, {"CAM3", "ARRIVE"}},
        {"remembered", std::map<std::string, FigureState>{{"WARDEN", warden}}, {"CAM3", "ARRIVE", "WARDEN"}},
    };
    for (const Case& c : cases) {
        SaveWrite::BuildInput in = input();
        ExportedState::OtherLevel second;
        second.figures = c.figures;
        // The lower-case key must still find SECOND.IFF.
        in.otherLevels = {{"second", second}};
        const auto files = SaveWrite::buildFiles(in);
        EXPECT_EQ(names(files.at("SECOND.IFF")), c.expected) << c.what;
    }
    SaveWrite::BuildInput in = input();
    ExportedState::OtherLevel second;
    second.figures = std::map<std::string, FigureState>{{"WARDEN", warden}};
    in.otherLevels = {{"SECOND", second}};
    // The names alone would be the same if the remembered state were ignored; the position shows
    // that it was applied to WARDEN.
    EXPECT_EQ(object(SaveWrite::buildFiles(in).at("SECOND.IFF"), 3).pos(), (std::vector<std::int64_t>{7, 8, 9}));
}

TEST_F(SaveFileBuilderFixture, OnlyLevelFilesAreCopiedWhateverTheirLetterCase) {
    const fs::path dir = env.parent.path() / "levels";
    fs::create_directories(dir);
    // Lower case on disk, yet the result is looked up as TITLE.IFF.
    fs::copy_file(env.initgame() / "TITLE.IFF", dir / "title.iff");
    fs::copy_file(env.initgame() / "SECOND.IFF", dir / "SECOND.IF");
    fs::create_directories(dir / "NOTES");
    SaveWrite::BuildInput in = input();
    in.levelDir = dir;
    // Removing one figure forces TITLE to be rebuilt, leaving 11 records, so the level is
    // recognised as the current one despite its file name.
    in.killed = {"GUARD2"};
    const auto files = SaveWrite::buildFiles(in);
    EXPECT_EQ(names(files.at("TITLE.IFF")).size(), 11u);
    EXPECT_FALSE(files.count("SECOND.IF"));
    EXPECT_FALSE(files.count("NOTES"));
    // SECOND comes from INITGAME, which the folder lacks.
    EXPECT_EQ(files.at("SECOND.IFF"), readWholeFile(env.initgame() / "SECOND.IFF"));
}

} // namespace save_file_builder_test
