#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "core/data/Bytes.hpp"

namespace tarnveil {

// The compressed MIDI event stream of an XMIDI "EVNT" chunk: delays are bytes below 0x80, every event
// carries its status byte, and note-ons carry their duration instead of a separate note-off.
namespace XMIDI {

struct Event {
    std::int64_t tick = 0;   // XMIDI ticks (1/120 s) from the start of the chunk
    int order = 1;           // 0 note-off, 1 any other event, 2 note-on, 3 the note-off of a zero-length note
    std::int64_t serial = 0; // running number of the event in the chunk
    std::vector<std::uint8_t> bytes;

    bool operator==(const Event&) const = default;
};

// Events in stream order, each note-off right after its note-on. Throws FormatError on truncated or bad data.
std::vector<Event> parse(ByteView chunk);
// The MIDI variable-length form: 7-bit groups, most significant first, bit 7 on every byte but the last.
std::vector<std::uint8_t> varLen(std::int64_t n);

} // namespace XMIDI

// A converted XMIDI piece: items in time order ending with one `end`, and the first item of every branch
// value.
class Sequence final {
  public:
    enum class Kind { message, note, forLoop, next, bar, branch, end };

    struct Item {
        std::int64_t tick = 0;
        Kind kind = Kind::message;
        std::int64_t value = 0; // note: duration in ticks; loop, bar and branch controllers: their value
        std::vector<std::uint8_t> bytes;

        bool operator==(const Item&) const = default;
    };

    // Throws what XMIDI::parse throws.
    explicit Sequence(ByteView xmidiChunk);

    std::vector<Item> items;
    std::map<std::int64_t, std::size_t> markers; // branch value -> index in items
};

} // namespace tarnveil
