/*
 * Lays out object records as one sequence of fields, with filler from opaqueByte() between them.
 * item(), figure() and player() preset the tag, and build() uses it to decide how far the record
 * goes: common part, figure part, player tail.
 */
#include "demo/ObjRecWriter.hpp"

#include "demo/ByteWriter.hpp"

namespace tarnveil::fixtures {

namespace {
void opaque(ByteWriter& w, std::size_t n) {
    // The size is read before each byte is added, so the filler depends on its offset in the
    // record and a shifted block shows up as a mismatch.
    for (std::size_t i = 0; i < n; ++i) w.u8(opaqueByte(w.size()));
}
} // namespace

// The high bit is set and the remainder is at most 126, so values run from 0x80 to 0xFE, never
// zero. Offset 70 gives 2590 % 127 = 50, hence 0xB2.
std::uint8_t opaqueByte(std::size_t offset) { return static_cast<std::uint8_t>(0x80 | (offset * 37 % 127)); }

ObjRecWriter ObjRecWriter::item(std::string name) {
    ObjRecWriter w;
    w.tag = "ITEM";
    w.name = std::move(name);
    return w;
}

ObjRecWriter ObjRecWriter::figure(std::string name, std::string inst) {
    ObjRecWriter w;
    w.name = std::move(name);
    w.inst = std::move(inst);
    return w;
}

ObjRecWriter ObjRecWriter::player(std::string name, std::string inst) {
    ObjRecWriter w = figure(std::move(name), std::move(inst));
    w.tag = "PLAY";
    return w;
}

Bytes ObjRecWriter::build() const {
    ByteWriter w;
    w.fixed(name, 9);
    for (std::int32_t v : pos) w.i32le(v);
    w.u8(flags).u16le(holder).fixed(hand, 9).fixed(inst, 25);
    for (std::int32_t v : velocity) w.i32le(v);
    opaque(w, 36);
    for (std::int32_t v : locals) w.i32le(v);
    opaque(w, 1);
    for (std::int32_t v : matrix) w.i32le(v);
    opaque(w, 8);
    // An item ends here, after 191 bytes; figure fields set on it have no effect.
    if (tag == "ITEM") return w.take();

    w.u16le(checkWord);
    opaque(w, 9);
    w.u16le(enemy).u16le(motionTask).u16le(aiTask);
    opaque(w, 2);
    w.u16le(checkWord);
    opaque(w, 1);
    w.u8(teeter ? 1 : 0).zeros(3).fixed(motion, 25);
    // Triggers and cameras vary in number, so everything behind them shifts. A figure takes 356
    // bytes plus 1 per trigger and 9 per camera: 376 with two of each.
    w.u16le(static_cast<std::uint16_t>(inTrig.size())).bytes(inTrig);
    w.u16le(checkWord).fixed(aiName, 25).i32le(zCap);
    w.u16le(static_cast<std::uint16_t>(viewCams.size()));
    for (const std::string& cam : viewCams) w.fixed(cam, 9);
    w.i16le(aiOff).u16le(static_cast<std::uint16_t>(avoid.size()));
    // All eight slots are written, with zero pairs in the unused ones, so the fields after them do
    // not move with the number of entries.
    for (std::size_t i = 0; i < 8; ++i) {
        const auto entry = i < avoid.size() ? avoid[i] : std::pair<std::uint16_t, std::uint16_t>{0, 0};
        w.u16le(entry.first).u16le(entry.second);
    }
    w.i32le(foot);
    opaque(w, 16);
    w.u16le(checkWord);
    opaque(w, 21);
    if (tag == "PLAY") w.u16le(hookTask).u32le(playerClock).u16le(playerTarget);
    return w.take();
}

} // namespace tarnveil::fixtures
