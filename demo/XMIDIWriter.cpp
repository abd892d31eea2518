/*
 * Appends encoded events to one growing byte stream and wraps that stream in IFF chunks at the
 * end. Event methods go through raw() and return the writer, so calls chain in playing order.
 * Nothing closes the stream by itself: the caller adds the end-of-track event before asking for a
 * form or file.
 */
#include "demo/XMIDIWriter.hpp"

#include "core/audio/XMIDI.hpp"

namespace tarnveil::fixtures {

XMIDIWriter& XMIDIWriter::delay(std::int64_t ticks) {
    // Delay bytes add up, so 300 ticks become 127, 127, 46. Zero or negative ticks write nothing.
    for (; ticks > 0; ticks -= 127) stream.push_back(static_cast<std::uint8_t>(ticks > 127 ? 127 : ticks));
    return *this;
}

XMIDIWriter& XMIDIWriter::note(std::uint8_t channel, std::uint8_t key, std::uint8_t velocity,
                               std::int64_t duration) {
    // Channels count from 0 and must stay below 16, or they would alter the event type in the high
    // bits: channel 9 gives 0x99.
    raw({static_cast<std::uint8_t>(0x90 | channel), key, velocity});
    // The duration stands in for a note-off event, which this method does not write.
    return raw(XMIDI::varLen(duration));
}

XMIDIWriter& XMIDIWriter::controller(std::uint8_t channel, std::uint8_t number, std::uint8_t value) {
    return raw({static_cast<std::uint8_t>(0xB0 | channel), number, value});
}

XMIDIWriter& XMIDIWriter::program(std::uint8_t channel, std::uint8_t program) {
    return raw({static_cast<std::uint8_t>(0xC0 | channel), program});
}

XMIDIWriter& XMIDIWriter::bend(std::uint8_t channel, std::uint8_t lsb, std::uint8_t msb) {
    return raw({static_cast<std::uint8_t>(0xE0 | channel), lsb, msb});
}

XMIDIWriter& XMIDIWriter::sysex(const Bytes& data, std::uint8_t status) {
    raw({status});
    // The length covers the data alone, without the status byte.
    raw(XMIDI::varLen(static_cast<std::int64_t>(data.size())));
    return raw(data);
}

XMIDIWriter& XMIDIWriter::meta(std::uint8_t type, const Bytes& payload) {
    raw({0xFF, type});
    raw(XMIDI::varLen(static_cast<std::int64_t>(payload.size())));
    return raw(payload);
}

XMIDIWriter& XMIDIWriter::raw(const Bytes& bytes) {
    stream.insert(stream.end(), bytes.begin(), bytes.end());
    return *this;
}

IFFChunk XMIDIWriter::form(const Bytes& timb) const {
    std::vector<IFFChunk> children;
    if (!timb.empty()) children.push_back(IFFChunk::plain("TIMB", timb));
    // The chunk is built from the stream as it stands; events added later need a new form.
    children.push_back(IFFChunk::plain("EVNT", stream));
    return IFFChunk::form("XMID", std::move(children));
}

Bytes XMIDIWriter::file() const {
    return form().build();
}

Bytes XMIDIWriter::catFile(const std::vector<XMIDIWriter>& pieces) {
    std::vector<IFFChunk> forms;
    // Pieces are wrapped with no timbre list, so their forms hold only the event chunk.
    for (const XMIDIWriter& piece : pieces) forms.push_back(piece.form());
    return IFFChunk::container("CAT ", "XMID", std::move(forms)).build();
}

} // namespace tarnveil::fixtures
