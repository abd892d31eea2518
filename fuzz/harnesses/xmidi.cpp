// An XMIDI file: its EVNT chunks parsed as event streams and converted to sequences.
#include "core/audio/MusicLibrary.hpp"
#include "core/audio/XMIDI.hpp"
#include "core/data/FormatError.hpp"
#include "fuzz/Harness.hpp"
#include "demo/XMIDIWriter.hpp"

using namespace tarnveil;

namespace xmidi_harness {

namespace {

bool run(ByteView input) {
    // A bare event stream, or an XMIDI file whose every EVNT chunk converts.
    bool stream = true;
    try {
        (void)XMIDI::parse(input);
        const Sequence sequence(input);
        (void)sequence;
    } catch (const FormatError&) {
        stream = false;
    }
    bool file = false;
    try {
        const std::vector<Bytes> chunks = MusicLibrary::evntChunks(input);
        file = !chunks.empty();
        for (const Bytes& chunk : chunks) {
            try {
                const Sequence sequence(chunk);
                (void)sequence;
            } catch (const FormatError&) {
                file = false;
            }
        }
    } catch (const FormatError&) {
        file = false;
    }
    return stream || file;
}

std::vector<Bytes> seeds() {
    fixtures::XMIDIWriter w;
    w.program(1, 68).controller(1, 7, 100).controller(1, 116, 2).note(1, 60, 100, 30).delay(20);
    w.controller(1, 117, 0).controller(1, 120, 3).bend(1, 0, 64).sysex({0x41, 0x10, 0xF7}).note(9, 36, 90, 0);
    w.delay(200).controller(1, 119, 1).endOfTrack();
    fixtures::XMIDIWriter b;
    b.note(0, 64, 80, 5).endOfTrack();
    return {w.stream, w.file(), fixtures::XMIDIWriter::catFile({w, b})};
}

} // namespace

TARNVEIL_FUZZ_HARNESS("xmidi", run, seeds);

} // namespace xmidi_harness
