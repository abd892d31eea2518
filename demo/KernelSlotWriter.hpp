#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/data/Bytes.hpp"
#include "core/save/Proc.hpp"
#include "core/save/ScriptDat.hpp"
#include "core/save/Slot.hpp"

namespace tarnveil::fixtures {

// The kernel classes a fixture knows: record A length, a made-up class name and where the name lies
// in the data segment of the synthetic executable (GameExeWriter).
struct KernelClass {
    std::uint16_t vtable;
    std::size_t size;
    std::uint16_t namePtr;
    std::string name;
};
const std::vector<KernelClass>& kernelClasses();
const KernelClass& kernelClass(std::uint16_t vtable);

// Record A of a kernel object: class at 0, slot at 2, group at 4, type at 6, list lengths at 24 and 34,
// serial at 56, locals count at 112 (when the record reaches it); everything else zero.
struct RecordA {
    std::uint16_t vtable = 0;
    std::int64_t slot = 0;
    std::uint16_t group = 0;
    std::uint16_t type = 0;
    std::uint32_t serial = 0;
    std::uint16_t firstList = 0;
    std::uint16_t secondList = 0;
    std::uint8_t locals = 0;

    Bytes build() const; // as long as the class's record
};

Slot handlerSlot(std::int64_t index, std::uint16_t vtable, std::uint32_t serial);
// A task whose record B is the two lists and the owner.
Slot taskSlot(std::int64_t index, std::uint16_t vtable, std::uint32_t serial, std::vector<std::uint16_t> l1 = {},
              std::vector<std::uint16_t> l2 = {}, std::uint16_t owner = 0);
// A script process (class 3031, or 307F for a "[" block) whose record A counts match the record.
Slot procSlot(std::int64_t index, std::uint32_t serial, const Proc& proc, bool subclass = false);
Proc sampleProc(const std::string& script = "GUARD.SCR", std::uint16_t block = 1);

// The six handlers of the kernel itself, slots 0 to 5.
std::vector<Slot> kernelSlots();
// One object of every task class, from `first` on: 6677, 2EA0, 46F5, 47A9, 3031, 307F.
std::vector<Slot> templateSlots(std::int64_t first = 6);

// The task classes as the game's start state ships them, from `first` on: a script process that is busy
// (lists, locals), then one clean object of every class: 6677, 2EA0, 46F5, 47A9, 3031, 307F. A clean process has
// no lists, no locals and depth 1 (byte 65).
std::vector<Slot> shippedSlots(std::int64_t first = 6);

// A "SCRIPT.DAT" record around the slots, its tables consistent with them.
ScriptDat scriptDat(std::vector<Slot> slots, std::string ident = "Defines=1F Id=TARNVEIL");

} // namespace tarnveil::fixtures
