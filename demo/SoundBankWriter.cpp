/*
 * Collects samples, serialises them as a FLEX archive, and writes that archive together with the
 * script definitions that name its entries. A sample's position in the list ties the outputs
 * together: the same index picks its archive entry, its slot in the names entry and its sound
 * name. Samples must therefore keep their order between calls.
 */
#include "demo/SoundBankWriter.hpp"

#include "demo/ByteWriter.hpp"
#include "demo/FlexWriter.hpp"
#include "demo/ScriptDefsWriter.hpp"

namespace tarnveil::fixtures {

SoundBankWriter& SoundBankWriter::add(std::string name, std::vector<std::int8_t> pcm, std::uint16_t rate,
                                      std::uint32_t loopStart, std::uint32_t loopLength) {
    Sample s;
    s.name = std::move(name);
    s.pcm = std::move(pcm);
    s.rate = rate;
    s.loopStart = loopStart;
    s.loopLength = loopLength;
    samples.push_back(std::move(s));
    return *this;
}

Bytes SoundBankWriter::archive() const {
    FlexWriter flex;
    ByteWriter names;
    for (const Sample& s : samples) {
        // The name is added before the raw check, so a raw sample still fills its slot and later
        // names stay aligned.
        names.fixed(s.name, 9);
        if (s.raw) {
            flex.add(*s.raw);
            continue;
        }
        ByteWriter entry;
        // A declared length changes only this field: 500 declared over 100 PCM values writes 500,
        // then 100 frames.
        entry.u32le(s.declaredLength.value_or(static_cast<std::uint32_t>(s.pcm.size())))
            .u16le(s.rate)
            .u16le(0)
            .u32le(s.loopStart)
            .u32le(s.loopLength)
            .zeros(16);
        for (std::int8_t v : s.pcm) entry.u8(static_cast<std::uint8_t>(v));
        flex.add(entry.take());
    }
    flex.add(names.take());
    return flex.build();
}

std::vector<std::string> SoundBankWriter::defNames() const {
    std::vector<std::string> names;
    for (const Sample& s : samples) names.push_back("_" + s.name);
    return names;
}

void SoundBankWriter::writeTo(TempGameFolder& folder, const std::string& language,
                              std::vector<std::string> sounds2) const {
    folder.write("SOUND/" + language + "SAMPLES.FLX", archive());
    ScriptDefsWriter defs;
    defs.sounds = defNames();
    defs.sounds2 = std::move(sounds2);
    defs.write(folder);
}

} // namespace tarnveil::fixtures
