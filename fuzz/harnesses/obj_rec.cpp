// One object record; the first byte of the input picks its tag.
#include <algorithm>

#include "core/data/FormatError.hpp"
#include "core/save/ObjRec.hpp"
#include "fuzz/Harness.hpp"
#include "demo/ObjRecWriter.hpp"

using namespace tarnveil;

namespace obj_rec_harness {

namespace {

// Decodes the layout, calls the getters that suit the tag, then the setters. A FormatError
// anywhere ends the run as rejected.
bool run(ByteView input) {
    // The tag byte is read next, so empty input has to leave here.
    if (input.empty()) return false;
    // The remainder keeps the index in range, so every byte value selects some tag.
    const std::string tag(ObjRec::tags[input[0] % ObjRec::tags.size()]);
    const Bytes raw(input.begin() + 1, input.end());
    try {
        (void)ObjRec::decodeLayout(tag, raw);
        ObjRec rec(tag, raw);
        (void)rec.name(), (void)rec.pos(), (void)rec.flags(), (void)rec.holder(), (void)rec.hand(), (void)rec.inst();
        (void)rec.velocity(), (void)rec.locals(), (void)rec.hp(), (void)rec.matrix();
        // These getters are kept from ITEM records, and the three below are called for PLAY alone.
        if (tag != "ITEM") {
            (void)rec.enemy(), (void)rec.motionTask(), (void)rec.aiTask(), (void)rec.aiOff(), (void)rec.teeter();
            (void)rec.zCap(), (void)rec.foot(), (void)rec.motion(), (void)rec.aiName(), (void)rec.inTrig();
            (void)rec.viewCams(), (void)rec.avoid();
        }
        if (tag == "PLAY") (void)rec.hookTask(), (void)rec.playerClock(), (void)rec.playerTarget();
        // The setters come last so that the getters above see the record as it was read.
        rec.setPos({1, -2, 3});
        rec.setHeading(90.5);
        rec.setLocals({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    } catch (const FormatError&) {
        return false;
    }
    return true;
}

// Puts the tag byte in front of the record, the form run takes apart; values below the number of
// tags select that index directly.
Bytes tagged(std::uint8_t tag, const Bytes& raw) {
    Bytes out(raw.size() + 1);
    out[0] = tag;
    std::copy(raw.begin(), raw.end(), out.begin() + 1);
    return out;
}

std::vector<Bytes> seeds() {
    auto figure = fixtures::ObjRecWriter::figure("GUARD", "GUARD1");
    // Fills the optional lists and the AI name, so the seed carries more than the bare figure.
    figure.viewCams = {"CAM1", "CAM2"};
    figure.aiName = "GUARD_AI";
    figure.inTrig = {1, 0};
    figure.avoid = {{1, 2}};
    const auto player = fixtures::ObjRecWriter::player("KAI");
    return {tagged(0, figure.build()), tagged(1, fixtures::ObjRecWriter::item("SWORD").build()),
            tagged(2, player.build())};
}

} // namespace

TARNVEIL_FUZZ_HARNESS("obj_rec", run, seeds);

} // namespace obj_rec_harness
