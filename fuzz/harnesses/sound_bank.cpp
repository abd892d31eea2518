// A language's sound archive with the two DEF files naming its sounds (archive, SOUNDS.DEF, SOUNDS2.DEF
// split by the part marker), every sample mixed once, one of them looping.
#include "core/audio/SoundBank.hpp"
#include "core/audio/SoundMixer.hpp"
#include "core/data/FormatError.hpp"
#include "fuzz/Harness.hpp"
#include "fuzz/Seeds.hpp"

using namespace tarnveil;

namespace sound_bank_harness {

namespace {

bool run(ByteView input) {
    static fuzz::ScratchFolder scratch;
    scratch.clear();
    const auto parts = fuzz::splitParts(input, 3);
    // The E in the archive's name goes with the language "E" given to SoundBank below.
    scratch.write("SOUND/ESAMPLES.FLX", parts[0]);
    scratch.write("SCRIPT/SOUNDS.DEF", parts[1]);
    scratch.write("SCRIPT/SOUNDS2.DEF", parts[2]);
    // Declared outside the try block because the mixing below needs it; only the loading can make
    // run return false.
    SoundBank bank;
    try {
        bank = SoundBank(scratch.folder(), "E");
    } catch (const FormatError&) {
        return false;
    }
    std::vector<SoundEvent> events;
    std::vector<SoundVolumeChange> volumes;
    std::vector<SoundRateChange> rates;
    std::vector<SoundTickHandle> stops;
    SoundHandleSet loops;
    const std::int64_t count = static_cast<std::int64_t>(bank.samples.size());
    // Starts one below the first sample and ends one past the last, so indexes outside the bank
    // are asked for too: two samples give -1, 0, 1 and 2. The second condition ends a large bank
    // at 15.
    for (std::int64_t i = -1; i <= count && i < 16; ++i) {
        (void)bank.pcm(i);
        (void)bank.duration(i, i * 1000);
        // The handle 100 + i ties each event to its later volume and rate change. The remainder of
        // -1 is -1 in C++, so the first pitch is -3000, then 0, 3000 and 6000 repeat.
        events.push_back({i + 1, i, "S", 200, (i % 3) * 3000, 100 + i});
        volumes.push_back({i + 2, 100 + i, 20});
        rates.push_back({i + 3, 100 + i, 8000 + i});
    }
    // Handle 100 is the event of sample 0: it loops, and the stop entry below names the same
    // handle.
    loops.insert(100);
    stops.push_back({12, 100});
    const std::vector<SfxLevel> levels{{0, 100}, {5, 40}};
    const SoundLogView view{events, volumes, rates, stops, levels, {}, &loops};
    (void)SoundMixer::mix(view, bank, 20);
    return true;
}

std::vector<Bytes> seeds() {
    return {fuzz::joinParts({fuzz::seedFile("SOUND/ESAMPLES.FLX"), fuzz::seedFile("SCRIPT/SOUNDS.DEF"),
                             fuzz::seedFile("SCRIPT/SOUNDS2.DEF")})};
}

} // namespace

TARNVEIL_FUZZ_HARNESS("sound_bank", run, seeds);

} // namespace sound_bank_harness
