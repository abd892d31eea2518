/*
 * Runs arbitrary bytes through the conversions between Latin-1 and UTF-8 and the case functions.
 * No input is rejected, so run returns true unless the round trip aborts.
 */
#include "core/data/GameText.hpp"
#include "fuzz/Harness.hpp"

using namespace tarnveil;

namespace game_text_harness {

namespace {

bool run(ByteView input) {
    const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
    const std::string latin1 = GameText::utf8ToLatin1(text);
    const std::string utf8 = GameText::latin1ToUtf8(text);
    // Every Latin-1 text survives the round trip through UTF-8.
    if (GameText::utf8ToLatin1(utf8) != text) std::abort();
    (void)GameText::latin1ToUtf8(latin1);
    (void)GameText::equalsIgnoringCase(GameText::upper(text), GameText::lower(text));
    return true;
}

std::vector<Bytes> seeds() {
    // Mixes lone Latin-1 bytes with UTF-8 sequences of two, four and three bytes, and ends in FF,
    // which never occurs in UTF-8.
    const std::string text = "Caf\xE9 \xC3\xA9t\xE9 \xF0\x9F\x98\x80 \xE2\x82\xAC end\xFF";
    return {Bytes(text.begin(), text.end())};
}

} // namespace

TARNVEIL_FUZZ_HARNESS("game_text", run, seeds);

} // namespace game_text_harness
