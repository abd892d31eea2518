// The AdLib timbre bank of "MUSIC/MUSIC.FLX", every timbre played by the driver.
#include "core/audio/AdLibBank.hpp"
#include "core/audio/AdLibDriver.hpp"
#include "core/data/FormatError.hpp"
#include "fuzz/Harness.hpp"
#include "demo/MusicFlxWriter.hpp"

using namespace tarnveil;

namespace adlib_bank_harness {

namespace {

// Loads a bank and plays a short sequence with each timbre. Only a FormatError counts as refusal;
// a bank without timbres is accepted and plays nothing.
bool run(ByteView input) {
    AdLibBank bank;
    try {
        bank = AdLibBank::fromData(Bytes(input.begin(), input.end()));
    } catch (const FormatError&) {
        return false;
    }
    std::vector<int> keys;
    for (const auto& entry : bank.timbres) keys.push_back(entry.first);
    AdLibDriver driver(bank);
    int channel = 1;
    for (const int key : keys) {
        const auto c = static_cast<std::uint8_t>(channel);
        const auto program = static_cast<std::uint8_t>(key & 0x7F);
        // A key holds the bank above bit 8 and the program in its low 7 bits: 0x7F24 is bank 127,
        // program 36. The bank goes first so that it is in place when the program change arrives.
        driver.send({std::uint8_t(0xB0 | c), 114, std::uint8_t((key >> 8) & 0x7F)});
        driver.send({std::uint8_t(0xC0 | c), program});
        driver.send({std::uint8_t(0x90 | c), 60, 100});
        driver.send({std::uint8_t(0x99), program, 100}); // rhythm timbres are keyed by note on channel 10
        driver.serve();
        // The bend arrives while the note is held; 0x60 in the high byte lies above the centre of
        // 0x40.
        driver.send({std::uint8_t(0xE0 | c), 0x00, 0x60});
        driver.send({std::uint8_t(0x80 | c), 60, 0});
        driver.serve();
        driver.clearWrites();
        // Cycles through 1 to 8, so the melodic notes never use channel value 9, where the rhythm
        // note goes.
        channel = channel % 8 + 1;
    }
    return true;
}

std::vector<Bytes> seeds() {
    fixtures::MusicFlxWriter flx;
    fixtures::AdLibTimbreRecord drum;
    drum.transpose = -12;
    drum.feedbackConnection = 0x0E;
    drum.extra = {1, 2, 3};
    // The song's timbre list names the same two keys: 68 is bank 0, program 68, and 0x7F24 matches
    // the drum.
    flx.timbre(68, 0, fixtures::AdLibTimbreRecord{}.build()).timbre(36, 0x7F, drum.build()).song(128, {68, 0x7F24});
    return {flx.build()};
}

} // namespace

TARNVEIL_FUZZ_HARNESS("adlib_bank", run, seeds);

} // namespace adlib_bank_harness
