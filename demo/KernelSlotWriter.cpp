/*
 * Builds kernel object slots as raw records and wraps them in a ScriptDat whose tables agree with
 * them. The class table underlies it all: RecordA takes its length from there and scriptDat its
 * name pointers, so a vtable that is not listed throws. The slot functions derive the counts in
 * record A and the lists in record B from the same vectors, which keeps the two in step. The
 * functions that return several slots number them consecutively, and scriptDat fills its per-slot
 * tables by each slot's own index, not by its place in the vector.
 */
#include "demo/KernelSlotWriter.hpp"

#include <stdexcept>

#include "core/save/SaveBytes.hpp"
#include "demo/ByteWriter.hpp"

namespace tarnveil::fixtures {

const std::vector<KernelClass>& kernelClasses() {
    static const std::vector<KernelClass> classes{
        {0x9AA6, 72, 0x9A98, "StdIntHandler"}, {0x9A46, 64, 0x9100, "BiosTimer"},
        {0x8373, 56, 0x9130, "KeyboardDevice"}, {0x8347, 56, 0x9160, "MouseDevice"},
        {0x1A3A, 56, 0x9190, "JoystickDevice"}, {0x7381, 56, 0x91C0, "MusicHandler"},
        {0x6677, 68, 0x91F0, "WaitTask"},      {0x2EA0, 85, 0x9220, "RampTask"},
        {0x46F5, 77, 0x9250, "MotionTask"},    {0x47A9, 86, 0x9280, "MissileTask"},
        {0x3031, 3746, 0x92B0, "ScriptProcess"}, {0x307F, 3754, 0x92E0, "ScriptProcessEx"},
    };
    return classes;
}

const KernelClass& kernelClass(std::uint16_t vtable) {
    for (const KernelClass& c : kernelClasses())
        if (c.vtable == vtable) return c;
    // The message gives the vtable in decimal, so 0x3031 would read 12337.
    throw std::invalid_argument("no fixture kernel class " + std::to_string(vtable));
}

Bytes RecordA::build() const {
    Bytes a(kernelClass(vtable).size, 0);
    patchLE(a, 0, vtable, 2);
    patchLE(a, 2, slot, 2);
    patchLE(a, 4, group, 2);
    patchLE(a, 6, type, 2);
    patchLE(a, 24, firstList, 2);
    patchLE(a, 34, secondList, 2);
    patchLE(a, 56, serial, 4);
    // Offset 112 lies inside the records of 0x3031 and 0x307F only; the other classes end at 86
    // bytes or earlier.
    patchLE(a, 112, locals, 1);
    return a;
}

Slot handlerSlot(std::int64_t index, std::uint16_t vtable, std::uint32_t serial) {
    RecordA a{vtable, index, 1, 0x100, serial};
    return Slot{index, a.build(), Bytes{0, 0}, std::nullopt};
}

Slot taskSlot(std::int64_t index, std::uint16_t vtable, std::uint32_t serial, std::vector<std::uint16_t> l1,
              std::vector<std::uint16_t> l2, std::uint16_t owner) {
    // The counts are what lets a reader split record B, which has no separators: lists {7} and {8,
    // 9} with owner 1 give counts 1 and 2 and the words 7, 8, 9, 1.
    RecordA a{vtable, index, 2, 0x102, serial, static_cast<std::uint16_t>(l1.size()),
              static_cast<std::uint16_t>(l2.size())};
    ByteWriter b;
    for (std::uint16_t v : l1) b.u16le(v);
    for (std::uint16_t v : l2) b.u16le(v);
    b.u16le(owner);
    return Slot{index, a.build(), b.take(), std::nullopt};
}

Slot procSlot(std::int64_t index, std::uint32_t serial, const Proc& proc, bool subclass) {
    RecordA a{static_cast<std::uint16_t>(subclass ? 0x307F : 0x3031),
              index,
              3,
              0x10A,
              serial,
              static_cast<std::uint16_t>(proc.l1.size()),
              static_cast<std::uint16_t>(proc.l2.size()),
              static_cast<std::uint8_t>(proc.locals.size())};
    return Slot{index, a.build(), proc.encode(), std::nullopt};
}

Proc sampleProc(const std::string& script, std::uint16_t block) {
    Proc p;
    p.l1 = {7};
    p.l2 = {8, 9};
    p.owner = 1;
    p.objA = 3;
    p.objB = 0;
    p.curObj = 3;
    p.waitSlot = 7;
    p.block = block;
    p.scriptRaw = zeroPadded(latin1Bytes(script), 13);
    p.label2 = 0;
    p.fileIdx = 1000;
    p.pc = 0x1234;
    p.pc0 = 0x1200;
    // Ten values, so procSlot writes 10 as the locals count.
    p.locals = {5, 0xFFFFFFFF, 0, 0, 0, 0, 0, 0, 0, 42};
    p.objs = {2, 4};
    return p;
}

std::vector<Slot> kernelSlots() {
    std::vector<Slot> slots;
    const std::uint16_t handlers[] = {0x9AA6, 0x9A46, 0x8373, 0x8347, 0x1A3A, 0x7381};
    // Serials run one ahead of the index: slot 0 gets serial 1 and slot 5 gets serial 6.
    for (std::int64_t i = 0; i < 6; ++i) slots.push_back(handlerSlot(i, handlers[i], std::uint32_t(i + 1)));
    return slots;
}

std::vector<Slot> templateSlots(std::int64_t first) {
    std::vector<Slot> slots;
    std::int64_t i = first;
    // Reads `i` by reference, so each serial follows the current slot: from 6 on they are 106 to
    // 111. Each `++i` must therefore stay after its push.
    auto serial = [&] { return std::uint32_t(100 + i); };
    slots.push_back(taskSlot(i, 0x6677, serial(), {}, {}, 0)), ++i;
    // The kernel's own task types, as the game's tasks of these classes carry them.
    Slot ramp = taskSlot(i, 0x2EA0, serial());
    // Replaces the type 0x102 that taskSlot gives every task; offset 6 is the type field of record
    // A.
    patchLE(ramp.a, 6, 0x10E, 2);
    slots.push_back(std::move(ramp)), ++i;
    slots.push_back(taskSlot(i, 0x46F5, serial())), ++i;
    Slot missile = taskSlot(i, 0x47A9, serial());
    patchLE(missile.a, 6, 0x10C, 2);
    slots.push_back(std::move(missile)), ++i;
    slots.push_back(procSlot(i, serial(), sampleProc())), ++i;
    slots.push_back(procSlot(i, serial(), sampleProc(), true));
    return slots;
}

std::vector<Slot> shippedSlots(std::int64_t first) {
    std::vector<Slot> slots{procSlot(first, 90, sampleProc("BUSY.SCR"))};
    // The busy process takes `first`, so the templates start one later; with `first` 6 they fill
    // slots 7 to 12 with serials 107 to 112.
    for (Slot& slot : templateSlots(first + 1)) {
        if (slot.kind() == SlotKind::proc) {
            Proc clean = sampleProc("START.SCR");
            clean.l1.clear();
            clean.l2.clear();
            clean.locals.clear();
            clean.objs.clear();
            // Index, serial and class are read from the old slot before the assignment replaces
            // it, so only the contents change.
            slot = procSlot(slot.index, slot.serial(), clean, slot.vtable() == 0x307F);
            // Has to follow the rebuild, because RecordA leaves byte 65 at zero.
            slot.a[65] = 1;
        }
        slots.push_back(std::move(slot));
    }
    return slots;
}

ScriptDat scriptDat(std::vector<Slot> slots, std::string ident) {
    ScriptDat s;
    s.flex = SaveFlex::create(byteView(SaveFlex::plainComment), 8, {});
    s.ident = std::move(ident);
    s.kernel = Bytes(68, 0);
    patchLE(s.kernel, 14, ScriptDat::nSlots, 2);
    patchLE(s.kernel, 16, static_cast<std::int64_t>(slots.size()), 2);
    patchLE(s.kernel, 58, 0x4DAE, 2);
    patchLE(s.kernel, 66, static_cast<std::int64_t>(slots.size()), 2);
    s.bitmap = Bytes(13, 0);
    s.idFlags = Bytes(ScriptDat::nSlots, 0);
    s.classCounts.assign(32, 0);
    s.namePtrs.assign(ScriptDat::nSlots, {0, 0});
    s.sizes.assign(ScriptDat::nSlots, 0);
    for (const Slot& slot : slots) {
        // The index addresses the tables directly, so it must be at least 0 and below nSlots.
        const auto j = static_cast<std::size_t>(slot.index);
        s.activeList.push_back(slot.group());
        // One bit per slot, lowest bit first: slot 10 sets bit 2 of byte 1.
        s.bitmap[j / 8] |= static_cast<std::uint8_t>(1 << (j % 8));
        s.idFlags[j] = 1;
        s.namePtrs[j] = {kernelClass(slot.vtable()).namePtr, 0x1000};
        s.sizes[j] = static_cast<std::uint16_t>(slot.a.size());
        // Classes are counted in 32 buckets by the low five bits of the vtable: 0x3031 falls in
        // bucket 17 and 0x307F in bucket 31.
        ++s.classCounts[slot.vtable() % 32];
    }
    // Moved last, since the counts and the loop above still read the vector.
    s.slots = std::move(slots);
    return s;
}

} // namespace tarnveil::fixtures
