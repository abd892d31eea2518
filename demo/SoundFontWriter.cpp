/*
 * Synthesises a sine wave and wraps it in the nested RIFF lists of a SoundFont, entirely in
 * memory. The tables refer to each other by index: preset to zone, zone to generator, generator to
 * instrument, and down the same way to the sample header, which points into the sample data.
 * Adding or removing a record therefore means adjusting the indices in the table above it,
 * including those in the closing records.
 */
#include "demo/SoundFontWriter.hpp"

#include <cmath>
#include <numbers>
#include <string>

#include "demo/ByteWriter.hpp"

namespace tarnveil::fixtures {

namespace {

Bytes chunk(const std::string& id, const Bytes& body) {
    ByteWriter w;
    w.text(id).u32le(static_cast<std::uint32_t>(body.size())).bytes(body);
    // RIFF keeps chunks at even offsets, and the pad byte stays out of the chunk's own size: a
    // 5-byte body declares 5 and takes 6. An enclosing list does count it.
    if (body.size() % 2) w.u8(0);
    return w.take();
}

Bytes list(const std::string& type, const std::vector<Bytes>& chunks) {
    ByteWriter body;
    body.text(type);
    for (const Bytes& c : chunks) body.bytes(c);
    return chunk("LIST", body.take());
}

// A generator: operator and amount.
void gen(ByteWriter& w, std::uint16_t oper, std::uint16_t amount) { w.u16le(oper).u16le(amount); }

} // namespace

Bytes sineSoundFont() {
    // 100 samples a period at 44000 Hz is exactly 440 Hz; 20 periods, looped whole.
    constexpr int period = 100, periods = 20, length = period * periods;
    ByteWriter samples;
    // The value peaks at 16000 when i is 25, and i = 2000 would repeat i = 0, so the loop joins
    // without a step.
    for (int i = 0; i < length; ++i)
        samples.i16le(static_cast<std::int16_t>(std::lround(16000.0 * std::sin(2 * std::numbers::pi * i / period))));
    samples.zeros(46 * 2); // the zero samples the format asks after each sample

    ByteWriter ifil, isng, inam;
    ifil.u16le(2).u16le(1);
    isng.fixed("EMU8000", 8);
    inam.fixed("Sine", 6);

    ByteWriter phdr;
    phdr.fixed("Sine", 20).u16le(0).u16le(0).u16le(0).u32le(0).u32le(0).u32le(0);
    phdr.fixed("Sine Kit", 20).u16le(0).u16le(128).u16le(1).u32le(0).u32le(0).u32le(0);
    // A preset's zones end where the next record's begin, so this closing record holds 2: the kit
    // owns zone 1 only.
    phdr.fixed("EOP", 20).u16le(0).u16le(0).u16le(2).u32le(0).u32le(0).u32le(0);
    ByteWriter pbag; // one zone a preset, each with one generator
    pbag.u16le(0).u16le(0).u16le(1).u16le(0).u16le(2).u16le(0);
    ByteWriter pmod;
    pmod.zeros(10);
    ByteWriter pgen;
    gen(pgen, 41, 0); // instrument 0
    gen(pgen, 41, 0);
    gen(pgen, 0, 0);
    ByteWriter inst;
    inst.fixed("Sine", 20).u16le(0);
    inst.fixed("EOI", 20).u16le(1);
    ByteWriter ibag;
    // The instrument's one zone starts at generator 0 and ends before 2, covering the loop mode
    // and the sample number.
    ibag.u16le(0).u16le(0).u16le(2).u16le(0);
    ByteWriter imod;
    imod.zeros(10);
    ByteWriter igen;
    gen(igen, 54, 1); // loop continuously
    // The sample number must be the last generator of its zone; readers ignore what follows it.
    gen(igen, 53, 0); // sample 0
    gen(igen, 0, 0);
    ByteWriter shdr;
    // Both ends are exclusive, one past the last frame: 2000 for frames 0 to 1999.
    shdr.fixed("Sine", 20).u32le(0).u32le(length).u32le(0).u32le(length).u32le(44000);
    shdr.u8(69).u8(0).u16le(0).u16le(1);
    shdr.fixed("EOS", 20).u32le(0).u32le(0).u32le(0).u32le(0).u32le(0).u8(0).u8(0).u16le(0).u16le(0);

    const Bytes info = list("INFO", {chunk("ifil", ifil.take()), chunk("isng", isng.take()), chunk("INAM", inam.take())});
    const Bytes sdta = list("sdta", {chunk("smpl", samples.take())});
    const Bytes pdta = list("pdta", {chunk("phdr", phdr.take()), chunk("pbag", pbag.take()), chunk("pmod", pmod.take()),
                                     chunk("pgen", pgen.take()), chunk("inst", inst.take()), chunk("ibag", ibag.take()),
                                     chunk("imod", imod.take()), chunk("igen", igen.take()), chunk("shdr", shdr.take())});
    ByteWriter body;
    body.text("sfbk").bytes(info).bytes(sdta).bytes(pdta);
    return chunk("RIFF", body.take());
}

} // namespace tarnveil::fixtures
