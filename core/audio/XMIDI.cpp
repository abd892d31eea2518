/*
 * Turns a compressed XMIDI event stream into timed MIDI events, and those into a list of items for
 * playback. The parser walks the bytes once, summing delays into a running tick and giving each
 * note-on a note-off directly behind it. The Sequence constructor depends on that adjacency to
 * recover note durations, turns loop, bar and branch controllers into items of their own, and
 * closes the list with an end item. Truncated data or an unknown status throws, so no partial
 * result is returned.
 */
#include "core/audio/XMIDI.hpp"

#include <algorithm>
#include <string>

#include "core/data/FormatError.hpp"

namespace tarnveil {

namespace {

// Longer counts only ever meet the check against the bytes that remain; durations stay far from overflow.
constexpr std::uint64_t kMaxVarLen = std::uint64_t(1) << 53;

// Channel message data lengths by the status's high nibble; 0 for statuses without an entry.
constexpr int dataLength(std::uint8_t status) {
    switch (status & 0xF0) {
    case 0x80:
    case 0x90:
    case 0xA0:
    case 0xB0:
    case 0xE0:
        return 2;
    case 0xC0:
    case 0xD0:
        return 1;
    // The parser handles 0xF0, 0xF7 and 0xFF before asking, so the other statuses from 0xF1 up get
    // 0 here and are rejected as bad.
    default:
        return 0;
    }
}

// A forward-only cursor over the chunk. byte() does no range check, so callers must test atEnd()
// first; varLen() and take() check for themselves.
class Reader {
  public:
    explicit Reader(ByteView chunk) : d_(chunk) {}

    bool atEnd() const { return at_ >= d_.size(); }
    std::size_t offset() const { return at_; }
    std::size_t remaining() const { return d_.size() - at_; }
    std::uint8_t byte() { return d_[at_++]; }

    std::int64_t varLen() {
        std::uint64_t value = 0;
        for (;;) {
            if (atEnd()) throw FormatError("truncated XMIDI varlen");
            const std::uint8_t b = byte();
            // The cap is applied in each round, so the next shift by 7 gives about 2^60 at most
            // and cannot overflow. The bytes 81 00 give (1 << 7) | 0 = 128.
            value = std::min(kMaxVarLen, (value << 7) | (b & 0x7F));
            if (!(b & 0x80)) return static_cast<std::int64_t>(value);
        }
    }

    // The next n bytes, or the error text when fewer remain.
    std::vector<std::uint8_t> take(std::int64_t n, const char* error) {
        // The count is compared with what remains before the cursor moves, so a huge length can
        // neither wrap the offset nor cause a large allocation.
        if (n < 0 || std::uint64_t(n) > remaining()) throw FormatError(error);
        std::vector<std::uint8_t> out(d_.begin() + at_, d_.begin() + at_ + std::size_t(n));
        at_ += std::size_t(n);
        return out;
    }

  private:
    ByteView d_;
    std::size_t at_ = 0;
};

void appendBytes(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

} // namespace

// Built from the last byte backwards: 128 gives 00 first, then 81 in front of it. Zero and
// negative values give a single 00.
std::vector<std::uint8_t> XMIDI::varLen(std::int64_t n) {
    std::vector<std::uint8_t> out{static_cast<std::uint8_t>(n > 0 ? n & 0x7F : 0)};
    for (std::uint64_t rest = n > 0 ? std::uint64_t(n) >> 7 : 0; rest > 0; rest >>= 7)
        out.insert(out.begin(), static_cast<std::uint8_t>(0x80 | (rest & 0x7F)));
    return out;
}

std::vector<XMIDI::Event> XMIDI::parse(ByteView chunk) {
    std::vector<Event> events;
    Reader r(chunk);
    std::int64_t t = 0, s = 0;
    while (!r.atEnd()) {
        const std::size_t at = r.offset();
        const std::uint8_t status = r.byte();
        if (status < 0x80) {
            // Delay bytes in a row add up: 7F 05 moves time on by 127 + 5 = 132 ticks.
            t += status;
        } else if ((status & 0xF0) == 0x90) {
            const auto data = r.take(2, "truncated XMIDI note");
            const std::int64_t d = r.varLen();
            events.push_back({t, 2, s, {status, data[0], data[1]}});
            // The note-off is stored now though it lies in the future, so ticks in the event list
            // are not monotonic. A note at tick 10 lasting 24 gets its off at tick 34. Order 3
            // places the off of a zero-length note behind its note-on when events are compared by
            // tick and then order; 0 would place it before.
            events.push_back({t + d,
                              d == 0 ? 3 : 0,
                              s + 1,
                              {static_cast<std::uint8_t>(0x80 | (status & 0x0F)), data[0], 0}});
            s += 2;
        } else if (status == 0xF0 || status == 0xF7) {
            const std::int64_t n = r.varLen();
            const auto data = r.take(n, "truncated XMIDI sysex");
            std::vector<std::uint8_t> bytes{status};
            // The length is encoded afresh, so a padded form such as 80 05 is stored as 05.
            appendBytes(bytes, varLen(n));
            appendBytes(bytes, data);
            events.push_back({t, 1, s++, std::move(bytes)});
        } else if (status == 0xFF) {
            const std::uint8_t type = r.take(1, "truncated XMIDI meta event")[0];
            const std::int64_t n = r.varLen();
            const auto payload = r.take(n, "truncated XMIDI meta payload");
            std::vector<std::uint8_t> bytes{0xFF, type};
            appendBytes(bytes, varLen(n));
            appendBytes(bytes, payload);
            events.push_back({t, 1, s++, std::move(bytes)});
            // The end event itself is kept; bytes after it are not read.
            if (type == 0x2F) break; // end of track
        } else {
            const int length = dataLength(status);
            if (length == 0)
                throw FormatError("bad XMIDI status " + std::to_string(status) + " at " + std::to_string(at));
            std::vector<std::uint8_t> bytes{status};
            appendBytes(bytes, r.take(length, "truncated XMIDI channel event"));
            events.push_back({t, 1, s++, std::move(bytes)});
        }
    }
    return events;
}

// Delays never go back and note-offs yield no items, so the items come out in time order without
// sorting.
Sequence::Sequence(ByteView xmidiChunk) {
    const std::vector<XMIDI::Event> events = XMIDI::parse(xmidiChunk);
    std::int64_t lastTick = 0;
    for (std::size_t j = 0; j < events.size(); ++j) {
        const XMIDI::Event& e = events[j];
        // Taken before the filter below, so note-offs count too and the end item waits for the
        // last note to finish.
        lastTick = std::max(lastTick, e.tick);
        if (e.order == 0 || e.order == 3 || e.bytes.empty() || e.bytes[0] >= 0xF0) continue;
        const std::uint8_t kind = e.bytes[0] & 0xF0;
        if (kind == 0x90) {
            // Its own note-off follows it directly.
            const std::int64_t off = j + 1 < events.size() ? events[j + 1].tick : e.tick;
            items.push_back({e.tick, Kind::note, off - e.tick, e.bytes});
        } else if (kind == 0xB0 && e.bytes.size() >= 3) {
            // Controllers 116, 117, 119 and 120 become control items that carry only their value.
            // 110 to 115 and 118 are dropped, and the rest pass through as ordinary messages.
            const std::uint8_t controller = e.bytes[1], value = e.bytes[2];
            switch (controller) {
            case 116:
                items.push_back({e.tick, Kind::forLoop, value, {}});
                break;
            case 117:
                items.push_back({e.tick, Kind::next, value, {}});
                break;
            case 119:
                items.push_back({e.tick, Kind::bar, value, {}});
                break;
            case 120:
                items.push_back({e.tick, Kind::branch, value, {}});
                break;
            case 110:
            case 111:
            case 112:
            case 113:
            case 114:
            case 115:
            case 118:
                break;
            default:
                items.push_back({e.tick, Kind::message, 0, e.bytes});
            }
        } else {
            items.push_back({e.tick, Kind::message, 0, e.bytes});
        }
    }
    items.push_back({lastTick, Kind::end, 0, {}});
    // Markers are indices into items, so they are built once the list is complete. emplace leaves
    // an existing key alone, which keeps the first item of a repeated branch value.
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].kind == Kind::branch) markers.emplace(items[i].value, i);
}

} // namespace tarnveil
