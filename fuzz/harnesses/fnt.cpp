/*
 * Reads the input as a CaptionFont and measures two texts with it, dropping the widths. One is a
 * byte string, the other UTF-32 with characters that do not fit in a byte.
 */
#include "core/data/CaptionFont.hpp"
#include "core/data/FormatError.hpp"
#include "fuzz/Harness.hpp"
#include "fuzz/Seeds.hpp"

using namespace tarnveil;

namespace fnt_harness {

namespace {

bool run(ByteView input) {
    try {
        const CaptionFont font(input);
        std::string all;
        // Starts at 1, leaving out only the zero byte.
        for (int c = 1; c < 256; ++c) all.push_back(static_cast<char>(c));
        (void)font.textWidth(std::string_view(all));
        (void)font.textWidth(std::u32string_view(U"A\u20AC\U0001F600z"));
    } catch (const FormatError&) {
        return false;
    }
    return true;
}

std::vector<Bytes> seeds() { return fuzz::seedFiles("DATA", "FNT"); }

} // namespace

TARNVEIL_FUZZ_HARNESS("fnt", run, seeds);

} // namespace fnt_harness
