/*
 * Works out captions, statement arguments, colours and shaken pictures from the values passed in,
 * and hands each result back as a new object. For captions, captionText picks the language part
 * and sprintf16 fills numbers into a format. For colours, palette builds one channelTable per
 * channel and then looks every byte up in it. shiftFrame works on pixel indices and never needs
 * the colours, apart from the fill index its caller chooses.
 */
#include "core/screens/Presentation.hpp"

#include <algorithm>
#include <cstring>

#include "core/screens/Gamma.hpp"
#include "core/script/ScriptMath.hpp"

namespace tarnveil::Presentation {

std::string captionText(std::string_view text, std::string_view language) {
    std::string_view part = text;
    std::string own(1, '/');
    own += language;
    // For "Hello/GHallo/FSalut" and language "G" this leaves "Hallo/FSalut", and the cut at the
    // next "/" below gives "Hallo".
    if (const auto at = text.find(own); at != std::string_view::npos) part = text.substr(at + own.size());
    else if (const auto english = text.find("/E"); english != std::string_view::npos) part = text.substr(english + 2);
    else if (text.starts_with("/")) part = text.substr(std::min<std::size_t>(2, text.size()));
    // A slash ends the text in every case, so a caption cannot show one: "and/or" comes out as
    // "and".
    return std::string(part.substr(0, part.find('/')));
}

namespace {

constexpr std::size_t widestField = 351;

std::string decimal(std::uint64_t magnitude, bool negative) {
    std::string digits;
    // The loop body runs once even for 0, which gives "0" and not an empty string.
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    return negative ? "-" + digits : digits;
}

std::string hexadecimal(std::uint64_t value, bool upper) {
    const char* digitSet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string digits;
    do {
        digits.insert(digits.begin(), digitSet[value % 16]);
        value /= 16;
    } while (value != 0);
    return digits;
}

} // namespace

std::string sprintf16(std::string_view format, const std::vector<std::int64_t>& args) {
    std::array<std::uint64_t, 20> words{};
    for (std::size_t i = 0; i < 10 && i < args.size(); ++i) {
        const auto v = static_cast<std::uint64_t>(args[i]);
        // 65538 becomes the words 2 and 1: "%ld" prints 65538, while "%d %d" prints "2 1". A
        // format that leaves out the "l" therefore shifts every later argument by a word.
        words[2 * i] = v & 0xFFFF;
        words[2 * i + 1] = (v >> 16) & 0xFFFF;
    }
    std::size_t w = 0;
    // Words beyond the twentieth read as 0, like those of missing arguments.
    const auto nextWord = [&]() -> std::uint64_t { return w < words.size() ? words[w++] : (++w, 0); };
    std::string out;
    std::size_t i = 0;
    while (i < format.size()) {
        if (format[i] != '%') {
            out += format[i++];
            continue;
        }
        std::size_t j = i + 1;
        bool left = false, zero = false;
        for (; j < format.size() && (format[j] == '-' || format[j] == '0'); ++j) (format[j] == '-' ? left : zero) = true;
        std::size_t width = 0;
        // The cap applies at each digit, so a long run of digits cannot overflow the width.
        for (; j < format.size() && format[j] >= '0' && format[j] <= '9'; ++j)
            width = std::min(widestField, width * 10 + static_cast<std::size_t>(format[j] - '0'));
        bool isLong = false;
        if (j < format.size() && format[j] == 'l') {
            isLong = true;
            ++j;
        }
        const char conversion = j < format.size() ? format[j] : '\0';
        // Just the "%" is written and i moves by one, so flags and width follow as ordinary text:
        // "%5q" comes out as "%5q".
        if (conversion == '\0' || std::string_view("diuxXc%").find(conversion) == std::string_view::npos) {
            out += '%';
            ++i;
            continue;
        }
        i = j + 1;
        if (conversion == '%') {
            out += '%';
            continue;
        }
        std::uint64_t value = nextWord();
        if (isLong) value += nextWord() << 16;
        std::string text;
        switch (conversion) {
        case 'd':
        case 'i': {
            const std::uint64_t top = isLong ? 0x80000000u : 0x8000u;
            const bool negative = value >= top;
            // Two's complement by hand: the word 65534 is at least 32768, so it prints as "-" and
            // 65536 - 65534 = 2.
            text = decimal(negative ? 2 * top - value : value, negative);
            break;
        }
        case 'u': text = decimal(value, false); break;
        case 'x': text = hexadecimal(value, false); break;
        case 'X': text = hexadecimal(value, true); break;
        default: text = std::string(1, static_cast<char>(value & 0xFF)); break;
        }
        const std::size_t pad = width > text.size() ? width - text.size() : 0;
        // Left alignment overrides the "0" flag, since zeros after a number would change its
        // value.
        if (left) out += text + std::string(pad, ' ');
        else out += std::string(pad, zero && conversion != 'c' ? '0' : ' ') + text;
    }
    return out;
}

namespace {

// Values that are neither integer nor string fall through both tests and are dropped.
void collect(const ScriptValue& v, FlatArguments& out) {
    if (v.isInt()) out.integers.push_back(v.asInt());
    else if (v.isStr()) out.texts.push_back(v.str());
}

} // namespace

// ("MOVE", [1, 2], 3) gives the text "MOVE" and the integers 1, 2, 3. Integers are numbered among
// themselves, wherever texts stand between them.
FlatArguments flattenArgs(const std::vector<ScriptValue>& args) {
    FlatArguments out;
    for (const ScriptValue& v : args) {
        if (!v.isList()) collect(v, out);
        else
            for (const ScriptValue& inner : v.items()) collect(inner, out);
    }
    return out;
}

std::array<std::uint8_t, 256> channelTable(std::int64_t offset, const std::optional<PaletteFade>& fade) {
    std::array<std::uint8_t, 256> table{};
    // Leaves before the offset is added, so black stays black under a positive shift.
    if (fade && fade->isBlack()) return table;
    for (std::int64_t v = 0; v < 256; ++v) {
        // Rounds up to a 6-bit level, which undoes the rounding down at the end of the loop: level
        // 1 is stored as 4, and 4 reads as level 1 again.
        std::int64_t level = (63 * v + 254) / 255;
        // Products wrap like script integers: a fade factor is a script-sized number.
        if (fade) level = ScriptMath::mul(level, fade->factor()) >> 8;
        // At factor 128 level 63 becomes 31; an offset of 40 would make it 71, which is held at
        // 63. Without the clamp the result could leave the byte's range.
        level = std::clamp<std::int64_t>(ScriptMath::add(level, offset), 0, 63);
        table[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(level * 255 / 63);
    }
    return table;
}

std::vector<std::uint8_t> palette(std::span<const std::uint8_t> base, std::int64_t gamma,
                                  std::span<const std::int64_t> cp, const std::optional<PaletteFade>& fade) {
    const std::int64_t off = Gamma::offset(gamma);
    std::array<std::array<std::uint8_t, 256>, 3> tables;
    for (std::size_t c = 0; c < 3; ++c) tables[c] = channelTable(ScriptMath::add(off, c < cp.size() ? cp[c] : 0), fade);
    std::vector<std::uint8_t> out(base.size());
    // Colours are stored as red, green, blue triples, so the index modulo 3 names the channel.
    for (std::size_t i = 0; i < base.size(); ++i) out[i] = tables[i % 3][base[i]];
    return out;
}

std::vector<std::uint8_t> shiftFrame(std::span<const std::uint8_t> pixels, std::int64_t width, std::int64_t height,
                                     std::int64_t x, std::int64_t y, std::int64_t xp, std::uint8_t fill,
                                     std::int64_t scale) {
    // Starting from a copy is what lets uncovered columns keep their pixels. Rows are later read
    // from the untouched input, so the copying order does not matter.
    std::vector<std::uint8_t> out(pixels.begin(), pixels.end());
    if (width <= 0 || height <= 0 || scale < 1) return out;
    const std::int64_t stride = width * scale, band = stride * scale; // one row, one block of rows
    if (pixels.size() < static_cast<std::size_t>(band * height)) return out;
    // Nothing of the picture is left in view. Returning here also keeps the fills and the row loop
    // below inside the buffer.
    if (y >= height || y <= -height) {
        std::fill(out.begin(), out.begin() + band * height, fill);
        return out;
    }
    if (y > 0) std::fill(out.begin(), out.begin() + y * band, fill);
    if (y < 0) std::fill(out.begin() + (height + y) * band, out.begin() + height * band, fill);
    // Finds the parity of the source row that lands on the bottom line, or on the top line for
    // negative y. With height 200 and y = 3 the bottom line comes from row 196, so even source
    // rows move by x.
    const std::int64_t parity = y >= 0 ? ((height - 1 - y) % 2 + 2) % 2 : (-y) % 2;
    for (std::int64_t r = std::max<std::int64_t>(0, y); r < std::min(height, height + y); ++r) {
        const std::int64_t u = r - y;
        const std::int64_t o = u % 2 == parity ? x : xp;
        // Tested in picture pixels, so the offset is only scaled once it lies inside the row.
        if (o <= -width || o >= width) continue;
        const std::int64_t d = o * scale;
        for (std::int64_t k = 0; k < scale; ++k) {
            const std::uint8_t* source = pixels.data() + u * band + k * stride;
            std::uint8_t* target = out.data() + r * band + k * stride;
            // With width 320, scale 2 and a shift of 3, d is 6 and 634 of the 640 bytes are
            // copied; a shift of -3 drops the first 6 source bytes instead.
            if (d >= 0) std::memcpy(target + d, source, static_cast<std::size_t>(stride - d));
            else std::memcpy(target, source - d, static_cast<std::size_t>(stride + d));
        }
    }
    return out;
}

} // namespace tarnveil::Presentation
