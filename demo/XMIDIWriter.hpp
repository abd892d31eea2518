#pragma once

#include <cstdint>
#include <vector>

#include "core/data/Bytes.hpp"
#include "demo/IFFWriter.hpp"

namespace tarnveil::fixtures {

// Writes an XMIDI event stream (the payload of an "EVNT" chunk): delay bytes below 0x80, events with their
// status bytes, note-ons followed by their duration. Delays are added before the next event.
struct XMIDIWriter {
    Bytes stream;

    XMIDIWriter& delay(std::int64_t ticks); // as bytes of at most 127
    XMIDIWriter& note(std::uint8_t channel, std::uint8_t key, std::uint8_t velocity, std::int64_t duration);
    XMIDIWriter& controller(std::uint8_t channel, std::uint8_t number, std::uint8_t value);
    XMIDIWriter& program(std::uint8_t channel, std::uint8_t program);
    XMIDIWriter& bend(std::uint8_t channel, std::uint8_t lsb, std::uint8_t msb);
    XMIDIWriter& sysex(const Bytes& data, std::uint8_t status = 0xF0);
    XMIDIWriter& meta(std::uint8_t type, const Bytes& payload);
    XMIDIWriter& endOfTrack() { return meta(0x2F, {}); }
    XMIDIWriter& raw(const Bytes& bytes);

    // FORM XMID holding this stream as its EVNT chunk (a TIMB chunk first when given).
    IFFChunk form(const Bytes& timb = {}) const;
    // An XMIDI file: one FORM XMID, or a "CAT " of XMID around several.
    Bytes file() const;
    static Bytes catFile(const std::vector<XMIDIWriter>& pieces);
};

} // namespace tarnveil::fixtures
