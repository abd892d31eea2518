#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/screens/PresentationState.hpp"
#include "core/script/ScriptValue.hpp"

// Pure functions of what the player is shown.
namespace tarnveil::Presentation {

// The part of a caption written for `language`: texts mark versions with "/" and a code ("/GHallo"),
// English is the fallback and the text before the first marker the last resort.
std::string captionText(std::string_view text, std::string_view language);

// A caption's printf-style format filled as the 16-bit game did: each of the first ten integers gives two 16-bit
// words (low half first), and %d, %i, %u, %x, %X, %c (with flags "-" and "0", a width and "l" for two words)
// take words in turn; anything else after a "%" comes out as written. Widths stop at 351, the length from
// which a caption is not shown at all.
std::string sprintf16(std::string_view format, const std::vector<std::int64_t>& args);

// The arguments of a statement with lists spliced in place, split into its texts and its integers in order.
// Only one level is spliced: a list inside a list is dropped.
struct FlatArguments {
    std::vector<std::string> texts;
    std::vector<std::int64_t> integers;
};
FlatArguments flattenArgs(const std::vector<ScriptValue>& args);

// One channel's 8-bit levels after the fade and a shift of `offset` 6-bit levels (gamma plus the script's
// offset for that channel). The fade scales before the shift, so a fade to 0 under a positive shift is not black.
std::array<std::uint8_t, 256> channelTable(std::int64_t offset, const std::optional<PaletteFade>& fade);
// The palette shown for a frame's own palette; `cp` holds the red, green and blue offsets (missing ones count 0).
std::vector<std::uint8_t> palette(std::span<const std::uint8_t> base, std::int64_t gamma,
                                  std::span<const std::int64_t> cp, const std::optional<PaletteFade>& fade);

// A picture moved x pixels right and y rows down for the screen shake. Rows of one parity move by x, the
// others by xp (the bottom row always by x when y ≥ 0, the top row when y < 0); columns a row's shift leaves
// open keep their own pixels, rows the vertical move leaves open get `fill`. An enlarged picture (`scale` > 1,
// width·scale × height·scale pixels) moves by the same rule, each row and pixel being a scale × scale block.
std::vector<std::uint8_t> shiftFrame(std::span<const std::uint8_t> pixels, std::int64_t width, std::int64_t height,
                                     std::int64_t x, std::int64_t y, std::int64_t xp, std::uint8_t fill,
                                     std::int64_t scale = 1);

} // namespace tarnveil::Presentation
