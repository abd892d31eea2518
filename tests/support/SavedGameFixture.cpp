/*
 * Builds a saved game in memory and hands it out as member files, as one packed file, as a folder
 * on disk or as a restored session. A running game, the probe, has the same scripts loaded, so
 * block numbers and source offsets are looked up in its interpreter and not written by hand.
 * Objects gather in the copy of the level, which is parsed into the save again each time files are
 * produced, so objects added later show up in the next output.
 */
#include "tests/support/SavedGameFixture.hpp"

#include <stdexcept>

#include "core/save/Im1.hpp"
#include "core/save/SaveBytes.hpp"
#include "core/script/ScriptFile.hpp"

namespace tarnveil::fixtures {

GameBuilder SavedGame::builder() {
    GameBuilder g = GameBuilder::smallGame().withInputBlocks();
    g.defs.var("_v", "0").var("_w", "0");
    g.scripts["TASKS.SCP"] = "{WORKER\nLOCALVAR ~0\nWAIT 30\n~2 = 7\nWAIT 1\n}\n"
                             "{PARENT\n~0 = CALL CHILD\n}\n"
                             "{CHILD\nWAIT 100\n}\n"
                             "{RAMP\n~0 = MODIFYVAREVERYNTH _v, 10, 0, 50, 3\nWAIT 100\n}\n"
                             "[SHOW\nWAIT 1\n0:10 WAIT 1\n1:00 WAIT 1\n";
    g.scripts["MORE.SCP"] = "{RAMP2\n~0 = MODIFYVAREVERYNTH _w, 10, 0, 50, 3\n}\n";
    g.scripts["LATE.SCP"] = "{LATE\nWAIT 9\n}\n";
    g.levelScripts["TITLE"].push_back("TASKS.scr");
    g.levelScripts["TITLE"].push_back("MORE.scr");
    // The new motion is appended to the first motion file of the figure, the same list that WALK
    // is found in.
    for (FigureWriter& figure : g.figures) {
        if (figure.type != "GUARD") continue;
        auto& motions = figure.motionFiles.front().second;
        // The loop runs over a copy of the list, because push_back on the list itself could
        // reallocate it and invalidate the iterators.
        for (const MotionWriter& m : std::vector<MotionWriter>(motions)) {
            if (m.motion.name != "WALK") continue;
            MotionWriter taunt = m;
            taunt.motion.name = "ATK_TAUNT3";
            motions.push_back(taunt);
        }
    }
    return g;
}

// The probe starts from the finished game, so game has to stay declared before it. Levels, lists
// and variables are then emptied, which leaves only what a test puts in.
SavedGame::SavedGame()
    : game(builder()), probe(RunningGame::start(game)), saves(std::make_unique<TempGameFolder>(false)),
      copy(game.levels.at("TITLE")) {
    probe.loadScripts();
    save.level = "TITLE.IFF";
    save.camera = "CAM1";
    save.slots = kernelSlots();
    save.levels.clear();
    save.lists.clear();
    save.vars = DefFile{{}, "VARS", {}};
}

// The index is the count after appending, so indices start at 1: after the level's own twelve
// objects the first one added is 13.
std::int64_t SavedGame::add(const ObjRecWriter& object) {
    copy.add(object.tag, object.build());
    return objectCount();
}

std::int64_t SavedGame::objectCount() const { return static_cast<std::int64_t>(copy.chunks.size()); }

// Keeps the positions whose block is this very object, in the order the script file lists them;
// element n is the offset of statement n.
std::vector<std::int64_t> SavedGame::offsets(const std::string& block) const {
    const auto& b = probe.vm->blocks.at(block);
    std::vector<std::int64_t> out;
    for (const auto& position : b->file.lock()->positions()) {
        if (position.block == b.get()) out.push_back(position.offset);
    }
    return out;
}

// The number is one above the interpreter's defid, so defid 0 becomes 1. A block that has no defid
// throws.
std::int64_t SavedGame::blockNumber(const std::string& block) const {
    const auto& b = probe.vm->blocks.at(block);
    if (!b->defid) throw std::logic_error("block without a number: " + block);
    return *b->defid + 1;
}

// The script name is the stem of the file plus ".SCP", so TASKS.scr becomes TASKS.SCP, in a field
// of 13 bytes. A statement past the block's last one throws from at().
Proc SavedGame::proc(const std::string& block, std::size_t statement) const {
    const auto& b = probe.vm->blocks.at(block);
    const std::string file = std::filesystem::path(b->file.lock()->name).stem().string() + ".SCP";
    Proc p;
    p.scriptRaw = zeroPadded(latin1Bytes(file), 13);
    p.block = static_cast<std::uint16_t>(blockNumber(block));
    p.pc = p.pc0 = static_cast<std::uint32_t>(offsets(block).at(statement));
    return p;
}

std::map<std::string, Bytes> SavedGame::files() {
    save.levels["TITLE"] = LevelIff::parse(copy.build());
    return save.files();
}

Bytes SavedGame::im1() { return Im1::pack(files()); }

std::filesystem::path SavedGame::write(const std::string& folder) {
    save.levels["TITLE"] = LevelIff::parse(copy.build());
    const std::filesystem::path directory = saves->path() / folder;
    save.write(directory);
    return directory;
}

std::shared_ptr<GameSession> SavedGame::restore(const std::string& folder) {
    return GameSession::restoreNative(probe.resources, write(folder));
}

void patch(Slot& slot, std::int64_t offset, std::int64_t value, std::int64_t width) {
    patchLE(slot.a, offset, value, width);
}

} // namespace tarnveil::fixtures
