/*
 * Turns the second record of a script process into fields and back. Three of the list lengths sit
 * in the first record, so parse needs both records while encode writes only the second. Parsing
 * moves one cursor through the bytes and encode repeats the same sequence, so a field added to one
 * has to be added to the other at the same place.
 */
#include "core/save/Proc.hpp"

#include <algorithm>

#include "core/save/SaveBytes.hpp"
#include "core/save/ScriptBlocks.hpp"

namespace tarnveil {

namespace {
constexpr std::int64_t kScriptWidth = 13;

void appendLE(Bytes& out, std::int64_t value, std::int64_t width) {
    const Bytes b = leBytes(value, width);
    out.insert(out.end(), b.begin(), b.end());
}
} // namespace

Proc Proc::parse(ByteView a, ByteView b) {
    const std::uint16_t m = readU16LE(24, a);
    const std::uint16_t n = readU16LE(34, a);
    const std::uint8_t k = readU8(112, a);

    Proc p;
    std::int64_t at = 0;
    const auto u16 = [&] {
        const std::uint16_t v = readU16LE(at, b);
        at += 2;
        return v;
    };
    const auto u32 = [&] {
        const std::uint32_t v = readU32LE(at, b);
        at += 4;
        return v;
    };
    for (int i = 0; i < m; ++i) p.l1.push_back(u16());
    for (int i = 0; i < n; ++i) p.l2.push_back(u16());
    p.owner = u16();
    p.objA = u16();
    p.objB = u16();
    p.curObj = u16();
    p.waitSlot = u16();
    p.block = u16();
    // A record that ends inside the name gives a shorter scriptRaw, but the cursor still moves the
    // full 13 bytes, so the next read falls outside the record.
    const auto end = std::min<std::int64_t>(at + kScriptWidth, static_cast<std::int64_t>(b.size()));
    p.scriptRaw.assign(b.begin() + at, b.begin() + end);
    at += kScriptWidth;
    p.label2 = u16();
    p.fileIdx = u16();
    p.pc = u32();
    p.pc0 = u32();
    for (int i = 0; i < k; ++i) p.locals.push_back(u32());
    const std::uint16_t count = u16();
    for (int i = 0; i < count; ++i) p.objs.push_back(u16());

    // Leftover bytes mean that the counts in record A do not fit this record. With counts of 1, 2
    // and 3 and two objs it must be 61 bytes long.
    const std::int64_t extra = static_cast<std::int64_t>(b.size()) - at;
    if (extra != 0) throw FormatError("process record has " + std::to_string(extra) + " undecoded bytes");
    return p;
}

Bytes Proc::encode() const {
    Bytes out;
    for (std::uint16_t v : l1) appendLE(out, v, 2);
    for (std::uint16_t v : l2) appendLE(out, v, 2);
    for (std::uint16_t v : {owner, objA, objB, curObj, waitSlot, block}) appendLE(out, v, 2);
    out.insert(out.end(), scriptRaw.begin(), scriptRaw.end());
    appendLE(out, label2, 2);
    appendLE(out, fileIdx, 2);
    appendLE(out, pc, 4);
    appendLE(out, pc0, 4);
    for (std::uint32_t v : locals) appendLE(out, v, 4);
    // This is the one list length stored in record B; those of l1, l2 and locals are not written
    // here.
    appendLE(out, static_cast<std::int64_t>(objs.size()), 2);
    for (std::uint16_t v : objs) appendLE(out, v, 2);
    return out;
}

std::string Proc::script() const { return cString(0, static_cast<std::int64_t>(scriptRaw.size()), scriptRaw); }

std::optional<std::string> Proc::blockName(const GameFolder& game) const {
    const std::vector<std::string> names = scriptBlocks(script(), game);
    // Block 1 is names[0]; 0 or a number past the list gives no name.
    if (block < 1 || block > names.size()) return std::nullopt;
    return names[block - 1];
}

} // namespace tarnveil
