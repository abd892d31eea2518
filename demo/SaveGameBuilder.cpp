/*
 * Puts together a small saved game in memory. The constructor fills the public parts, which a
 * caller may then change, and levelCopy() turns object writers into level chunks. state() derives
 * the serial table and script data from the slots and copies the other parts, anew on each call,
 * so changes made between calls show up.
 */
#include "demo/SaveGameBuilder.hpp"

#include <algorithm>

#include "core/save/Misc.hpp"
#include "core/save/SaveBytes.hpp"
#include "demo/ByteWriter.hpp"
#include "demo/KernelSlotWriter.hpp"

namespace tarnveil::fixtures {

LevelIff levelCopy(std::vector<ObjRecWriter> objects, int pictures) {
    LevelIff iff;
    iff.formType = {'L', 'E', 'V', 'L'};
    iff.chunks.push_back({"VERS", {0, 1, 0, 3}, {}});
    for (int i = 0; i < pictures; ++i) {
        ByteWriter w;
        w.fixed("ROOM" + std::to_string(i + 1), 9).zeros(3);
        iff.chunks.push_back({"IMAG", w.take(), {}});
    }
    for (ObjRecWriter& object : objects) {
        // Triggers already given are kept, missing ones become 1 and surplus ones are cut. Items
        // are skipped because their record holds no triggers.
        if (object.tag != "ITEM") object.inTrig.resize(static_cast<std::size_t>(pictures), 1);
        Bytes data = object.build();
        // A chunk of odd length gets one zero pad byte, kept apart from the data; an item's 191
        // bytes need it. The length must be read before data is moved away below.
        Bytes pad = data.size() % 2 ? Bytes{0} : Bytes{};
        iff.chunks.push_back({object.tag, std::move(data), std::move(pad)});
    }
    return iff;
}

SaveGameBuilder::SaveGameBuilder() {
    slots = kernelSlots();
    for (Slot& slot : templateSlots()) slots.push_back(std::move(slot));

    lists = {{"DIARY", {{"MET_GUARD", 120}, {"OPENED,GATE", 300}}}, {"NOTES", {}}};
    vars = DefFile{latin1Bytes("Saved variables\r\n"), "VARS", {{"_SPEED", 3}, {"_DOORS", -1}, {"_GOLD", 250}}};
    sounds = DefFile{{}, "SOUNDS", {{"STEP", 12}, {"DOOR", 40}}};

    ObjRecWriter player = ObjRecWriter::player("HERO", "AVATAR");
    player.pos = {1000, -20, 4500};
    player.locals[0] = 100;
    player.motion = "stand";
    ObjRecWriter guard = ObjRecWriter::figure("GUARD", "GUARD1");
    guard.pos = {2000, 0, 1500};
    guard.aiName = "ai_guard";
    guard.enemy = 1;
    guard.viewCams = {"CAM1", "CAM2"};
    guard.avoid = {{1, 300}};
    ObjRecWriter sword = ObjRecWriter::item("SWORD");
    sword.holder = 1;
    // Keys leave out the extension, unlike the level field, which holds "CHAOS.IFF".
    levels["CHAOS"] = levelCopy({player, guard, sword});
    levels["CRYPT"] = levelCopy({ObjRecWriter::figure("GHOST"), ObjRecWriter::item("KEY")}, 1);
}

SaveGameBuilder SaveGameBuilder::startState() {
    // The constructor has already run, so lists, variables, sounds and levels keep their defaults;
    // only the slots are replaced.
    SaveGameBuilder b;
    b.slots = kernelSlots();
    for (Slot& slot : shippedSlots()) b.slots.push_back(std::move(slot));
    return b;
}

SaveState SaveGameBuilder::state() const {
    SaveState s;
    s.misc = Misc::create(saveName, level, camera);
    s.misc.autoCamera = autoCamera ? 1 : 0;
    s.misc.objA = 4;
    s.misc.objB = 5;
    std::int64_t next = 1;
    for (const Slot& slot : slots) {
        // Serials are filed under the slot's own index, not its place in the vector, so the order
        // of slots does not matter here as long as indexes are distinct.
        s.misc.serials[static_cast<std::size_t>(slot.index)] = slot.serial();
        // Keeps the next serial above those in use: serials 3 and 7 give 8, and no slots at all
        // give 1.
        next = std::max<std::int64_t>(next, slot.serial() + 1);
    }
    s.misc.nextSerial = next;
    s.script = scriptDat(slots);
    s.lists = Lists::fromLists(lists);
    s.vars = vars;
    s.sounds = sounds;
    s.levels = levels;
    return s;
}

} // namespace tarnveil::fixtures
