/*
 * Decodes the input frame by frame until the decoder stops or throws. The seeds are a small
 * animation built here from several chunk kinds, followed by the SHOW files.
 */
#include "core/data/FlicDecoder.hpp"
#include "core/data/FormatError.hpp"
#include "fuzz/Harness.hpp"
#include "fuzz/Seeds.hpp"
#include "demo/FlicWriter.hpp"

using namespace tarnveil;

namespace flic_harness {

namespace {

bool run(ByteView input) {
    try {
        FlicDecoder decoder(Bytes(input.begin(), input.end()));
        // The cap of 300 frames bounds the work on input whose decoder keeps producing frames.
        for (int i = 0; i < 300; ++i)
            if (!decoder.nextFrame()) break;
    } catch (const FormatError&) {
        return false;
    }
    return true;
}

std::vector<Bytes> seeds() {
    using fixtures::FlicWriter;
    const int w = 16, h = 8;
    Bytes palette(768), a(w * h), b(w * h);
    for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint8_t>(i * 7);
    // Picture a has runs of five equal pixels; b differs at each third pixel from 3 on, so at i =
    // 3 a is 0 and b is 3.
    for (std::size_t i = 0; i < a.size(); ++i) {
        a[i] = static_cast<std::uint8_t>(i / 5);
        b[i] = static_cast<std::uint8_t>(i % 3 ? a[i] : i);
    }
    FlicWriter flic;
    flic.width = w;
    flic.height = h;
    flic.frame({FlicWriter::color256(palette), FlicWriter::byteRun(a, w, h)});
    // Each delta must start from the picture the frame before it left: a to b here, then b back to
    // a.
    flic.frame({FlicWriter::deltaLC(a, b, w, h)});
    flic.frame({FlicWriter::deltaSS2(b, a, w, h), FlicWriter::color64(palette, {{3, 10}})});
    flic.frame({FlicWriter::copy(b)});
    flic.frame({FlicWriter::black()});
    std::vector<Bytes> out{flic.build()};
    for (Bytes& show : fuzz::seedFiles("SHOW", "SHO")) out.push_back(std::move(show));
    return out;
}

} // namespace

TARNVEIL_FUZZ_HARNESS("flic", run, seeds);

} // namespace flic_harness
