/*
 * Checks that a folder of save members loads into a SaveState, can be written out again without
 * loss, and answers questions about the objects of a level. Most tests put a generated set into a
 * temporary folder of their own, change one thing in it and load it. Failed loads go through a
 * small helper that turns the error into text, so the exact message is part of what is checked.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/data/GameFolder.hpp"
#include "core/save/SaveBytes.hpp"
#include "core/save/SaveState.hpp"
#include "demo/GameExeWriter.hpp"
#include "demo/KernelSlotWriter.hpp"
#include "demo/SaveGameBuilder.hpp"
#include "demo/TempGameFolder.hpp"
#include "tests/support/ErrorText.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;
namespace fs = std::filesystem;

namespace {

std::string saveStateError(const fs::path& dir) {
    return errorOf([&] { SaveState::load(dir); });
}

} // namespace

TEST(SaveStateTest, WrittenSetLoadsBackByteForByte) {
    TempGameFolder tmp(false);
    const SaveGameBuilder builder;
    const std::map<std::string, Bytes> files = builder.files();
    builder.write(tmp.path() / "GAMEDAT");
    // This file must not turn up in files(): the comparison below is with the builder's own map,
    // taken before this was written.
    tmp.writeText("GAMEDAT/NOTES.TXT", "not a member");

    const SaveState state = SaveState::load(tmp.path() / "GAMEDAT");
    EXPECT_EQ(state.files(), files);
    for (const auto& [name, data] : files) EXPECT_EQ(readWholeFile(tmp.path() / "GAMEDAT" / name), data) << name;
    EXPECT_EQ(state.misc.level, "CHAOS.IFF");
    EXPECT_EQ(state.levels.size(), 2u);
    EXPECT_EQ(state.script.slots.size(), 12u);
    EXPECT_EQ(state.vars.values().at("_DOORS"), -1);
    EXPECT_EQ(state.lists.lists(), builder.lists);
    // No class name table was passed to load, so the slot has no name at all rather than an empty
    // one.
    EXPECT_FALSE(state.script.slots[0].className);

    // Written again into a folder with other files: those stay.
    tmp.writeText("copy/KEEP.ME", "x");
    state.write(tmp.path() / "copy");
    EXPECT_TRUE(fs::exists(tmp.path() / "copy" / "KEEP.ME"));
    EXPECT_EQ(SaveState::load(tmp.path() / "copy"), state);
}

TEST(SaveStateTest, ClassNamesReachTheSlots) {
    TempGameFolder tmp(false);
    SaveGameBuilder().write(tmp.path());
    const auto names = ClassNames::fromExe(gameExecutable());
    ASSERT_TRUE(names);
    const SaveState state = SaveState::load(tmp.path(), &*names);
    EXPECT_EQ(state.script.slots[0].className, "StdIntHandler");
    EXPECT_EQ(state.script.slot(10)->className, "ScriptProcess");
}

TEST(SaveStateTest, LowerCaseNamesLoad) {
    TempGameFolder tmp(false);
    for (const auto& [name, data] : SaveGameBuilder().files()) {
        std::string lower = name;
        // tolower is undefined for negative values, which a plain char may hold, hence the step
        // through unsigned char.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        tmp.write(lower, data);
    }
    const SaveState state = SaveState::load(tmp.path());
    EXPECT_TRUE(state.levels.count("chaos"));
    // The level keeps the spelling of its file, while files() puts an upper-case extension behind
    // it: chaos.iff comes back as chaos.IFF.
    EXPECT_TRUE(state.files().count("chaos.IFF"));
    // The current level is found even though its copy is named in lower case.
    EXPECT_EQ(state.describeObj(3), "PLAY HERO");
}

TEST(SaveStateTest, MissingMembersAndBadGeometry) {
    for (const std::string member : {"MISC.DAT", "SCRIPT.DAT", "LISTS.FLX", "VARS.DEF", "SOUNDS.DEF"}) {
        TempGameFolder tmp(false);
        SaveGameBuilder().write(tmp.path());
        // The folder is made anew in each round, so exactly one member is absent when load runs.
        fs::remove(tmp.path() / member);
        EXPECT_EQ(saveStateError(tmp.path()), member + " not found in " + tmp.path().string());
    }

    TempGameFolder tmp(false);
    SaveGameBuilder().write(tmp.path());
    SaveFlex script = SaveFlex::parse(readWholeFile(tmp.path() / "SCRIPT.DAT"));
    // One entry too many, encoded again as a well-formed container, so that the entry count is
    // what load objects to.
    script.entries.push_back({});
    writeFileAtomically(tmp.path() / "SCRIPT.DAT", script.encode());
    EXPECT_EQ(saveStateError(tmp.path()), "unexpected SCRIPT.DAT geometry");

    // SCRIPT.DAT still has its extra entry here, yet the level file is what gets reported: level
    // files are read before the script's geometry is checked.
    tmp.write("BROKEN.IFF", latin1Bytes("NOPE"));
    EXPECT_EQ(saveStateError(tmp.path()), "not an IFF FORM");
    EXPECT_THROW(SaveState::load(tmp.path() / "missing"), fs::filesystem_error);
}

TEST(SaveStateTest, DescribesObjectsOfTheCurrentLevel) {
    const SaveState state = SaveGameBuilder().state();
    // VERS is not an object: object 1 is the first picture.
    EXPECT_EQ(state.describeObj(0), "-");
    EXPECT_EQ(state.describeObj(1), "IMAG ROOM1");
    EXPECT_EQ(state.describeObj(3), "PLAY HERO");
    EXPECT_EQ(state.describeObj(5), "ITEM SWORD");
    // The level has five objects, so 6 and -2 lie outside 1 to 5 and come back as the bare number,
    // while 0 gives a dash.
    EXPECT_EQ(state.describeObj(6), "6");
    EXPECT_EQ(state.describeObj(-2), "-2");
    EXPECT_EQ(state.levelObjects().size(), 5u);

    SaveState elsewhere = state;
    // Only misc.level changes, so the objects are looked up in whichever level it names; a name
    // without a loaded level gives an empty list, not an error.
    elsewhere.misc.level = "nowhere.iff";
    EXPECT_TRUE(elsewhere.levelObjects().empty());
    elsewhere.misc.level = "crypt.iff";
    EXPECT_EQ(elsewhere.describeObj(2), "FIGR GHOST");
}
