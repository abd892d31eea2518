/*
 * Assembles a FLX archive from timbres and songs collected beforehand. timbre() and song() store
 * their input and return the writer for chaining; build() then walks the entry numbers in order
 * and picks a stored entry, the timbre directory or an empty slot for each.
 */
#include "demo/MusicFlxWriter.hpp"

#include "demo/ByteWriter.hpp"
#include "demo/FlexWriter.hpp"
#include "demo/IFFWriter.hpp"

namespace tarnveil::fixtures {

Bytes AdLibTimbreRecord::build() const {
    ByteWriter w;
    // The length counts itself: 2 + 1 + 5 + 1 + 5 = 14 bytes before the extra ones, so 4 extra
    // bytes give 18.
    w.u16le(static_cast<std::uint16_t>(14 + extra.size())).u8(static_cast<std::uint8_t>(transpose));
    for (std::uint8_t v : modulator) w.u8(v);
    w.u8(feedbackConnection);
    for (std::uint8_t v : carrier) w.u8(v);
    w.bytes(extra);
    return w.take();
}

MusicFlxWriter& MusicFlxWriter::timbre(std::uint8_t program, std::uint8_t bank, Bytes record) {
    timbres.push_back({program, bank, std::move(record)});
    return *this;
}

MusicFlxWriter& MusicFlxWriter::song(int index, const std::vector<std::uint16_t>& keys) {
    // A second song at the same index replaces the first, and an index outside 0 to entryCount - 1
    // is not written by build().
    entries[index] = songNaming(keys);
    return *this;
}

Bytes MusicFlxWriter::timbreDirectory(const std::vector<Timbre>& timbres) {
    ByteWriter w;
    // Offsets count from the start of the directory, and records begin after 6 bytes per timbre
    // and the 2-byte end mark. With two timbres the first record is at 14; if it is 14 bytes long,
    // the second is at 28.
    std::uint32_t offset = static_cast<std::uint32_t>(6 * timbres.size() + 2);
    for (const Timbre& t : timbres) {
        w.u8(t.program).u8(t.bank).u32le(offset);
        offset += static_cast<std::uint32_t>(t.record.size());
    }
    w.u8(0xFF).u8(0xFF);
    for (const Timbre& t : timbres) w.bytes(t.record);
    return w.take();
}

Bytes MusicFlxWriter::songNaming(const std::vector<std::uint16_t>& keys) {
    ByteWriter timb;
    timb.u16le(static_cast<std::uint16_t>(keys.size()));
    for (std::uint16_t k : keys) timb.u16le(k);
    const IFFChunk form = IFFChunk::form("XMID", {IFFChunk::plain("TIMB", timb.take()), IFFChunk::plain("EVNT", {})});
    return IFFChunk::container("CAT ", "XMID", {form}).build();
}

Bytes MusicFlxWriter::build() const {
    FlexWriter flex;
    for (int i = 0; i < entryCount; ++i) {
        // Looking here first is what lets a stored entry override the built directory.
        if (const auto given = entries.find(i); given != entries.end())
            flex.add(given->second);
        else if (i == kTimbreEntry)
            flex.add(timbreDirectory(timbres));
        else
            flex.addEmpty();
    }
    return flex.build();
}

} // namespace tarnveil::fixtures
