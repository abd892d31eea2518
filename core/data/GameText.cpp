/*
 * Byte-level helpers for Latin-1 game text: case folding, comparison without case, character
 * classes and conversion to and from UTF-8. The string forms of upper and lower and two of the
 * comparisons build on the one-byte folds, so a change there changes which names match. Nothing
 * here keeps state or consults the locale. After a bad sequence both UTF-8 decoders step over one
 * byte and go on.
 */
#include "core/data/GameText.hpp"

#include <cstdint>

namespace tarnveil::GameText {

namespace {
// Plain char may be signed, and then 0xE9 would be negative and miss the range tests below.
unsigned char u8(char c) { return static_cast<unsigned char>(c); }
} // namespace

char upper(char c) {
    const unsigned char b = u8(c);
    // The two cases lie 0x20 apart, so 0xE9 becomes 0xC9. 0xFF stays out of the range, since
    // subtracting would turn it into 0xDF.
    if ((b >= 'a' && b <= 'z') || (b >= 0xE0 && b <= 0xFE && b != 0xF7)) return static_cast<char>(b - 0x20);
    return c;
}

char lower(char c) {
    const unsigned char b = u8(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7)) return static_cast<char>(b + 0x20);
    return c;
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = upper(c);
    return out;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = lower(c);
    return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

// Folds text alone, so wanted must already be in upper case: a lower-case letter that upper
// changes cannot match.
bool upperIs(std::string_view text, std::string_view wanted) {
    if (text.size() != wanted.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (upper(text[i]) != wanted[i]) return false;
    return true;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = u8(a[i]), y = u8(b[i]);
        // Bytes from 0x80 up are compared as they are; the Latin-1 fold would turn a UTF-8 lead
        // byte 0xE2 into 0xC2 and let different names match.
        if (x >= 'a' && x <= 'z') x -= 0x20;
        if (y >= 'a' && y <= 'z') y -= 0x20;
        if (x != y) return false;
    }
    return true;
}

bool isSpace(char c) {
    const unsigned char b = u8(c);
    return (b >= 0x09 && b <= 0x0D) || (b >= 0x1C && b <= 0x20) || b == 0x85 || b == 0xA0;
}

bool isWordChar(char c) {
    const unsigned char b = u8(c);
    if (b == '_' || (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) return true;
    switch (b) {
    case 0xAA: case 0xB2: case 0xB3: case 0xB5: case 0xB9: case 0xBA: case 0xBC: case 0xBD: case 0xBE:
        return true;
    default:
        return b >= 0xC0 && b != 0xD7 && b != 0xF7;
    }
}

bool isLineBreak(char c) {
    const unsigned char b = u8(c);
    return b == '\n' || b == '\r' || b == 0x0B || b == 0x0C || b == 0x85;
}

bool isAsciiWordChar(char c) {
    return c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::size_t skipBlanks(std::string_view text, std::size_t at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    return at;
}

std::string concat(std::initializer_list<std::string_view> parts) {
    std::size_t size = 0;
    for (const std::string_view part : parts) size += part.size();
    std::string out;
    out.reserve(size);
    for (const std::string_view part : parts) out.append(part);
    return out;
}

std::string latin1ToUtf8(std::string_view s) {
    // Sized once and written through a pointer: where push_back is not inlined (-O2), a call per byte costs
    // more than the conversion itself.
    std::size_t high = 0;
    // The shift gives 1 for a byte from 0x80 up, which takes two bytes in UTF-8, so the string
    // gets its exact size and p stops at its end. 0xE9 is written as 0xC3 0xA9.
    for (char c : s) high += u8(c) >> 7;
    std::string out(s.size() + high, '\0');
    char* p = out.data();
    for (char c : s) {
        const unsigned char b = u8(c);
        if (b < 0x80) {
            *p++ = c;
        } else {
            *p++ = static_cast<char>(0xC0 | (b >> 6));
            *p++ = static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

std::string utf8ToLatin1(std::string_view s) {
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char b = u8(s[i]);
        int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        // A sequence whose last byte would lie at or past the end is cut short. Adding 1 for plain
        // ASCII makes the test false there, as i is still below the size.
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size() + (extra == 0)) {
            out.push_back('?');
            ++i;
            continue;
        }
        std::uint32_t cp = extra == 0 ? b : b & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char cont = u8(s[i + static_cast<std::size_t>(k)]);
            if ((cont & 0xC0) != 0x80) ok = false;
            cp = cp << 6 | (cont & 0x3F);
        }
        // Skipping the lead byte alone lets the next byte be read anew, so 0xC3 0x41 gives "?A".
        if (!ok) {
            out.push_back('?');
            ++i;
            continue;
        }
        out.push_back(cp <= 0xFF ? static_cast<char>(cp) : '?');
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// at must be below text.size(), because the lead byte is read before any length test.
std::optional<char32_t> nextUtf8(std::string_view text, std::size_t& at) {
    const unsigned char lead = u8(text[at]);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    std::size_t length = 0;
    char32_t value = 0, lowest = 0;
    if ((lead & 0xE0) == 0xC0)
        length = 2, value = lead & 0x1F, lowest = 0x80;
    else if ((lead & 0xF0) == 0xE0)
        length = 3, value = lead & 0x0F, lowest = 0x800;
    else if ((lead & 0xF8) == 0xF0)
        length = 4, value = lead & 0x07, lowest = 0x10000;
    if (length == 0 || text.size() - at < length) {
        ++at;
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = u8(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            ++at;
            return std::nullopt;
        }
        value = (value << 6) | (next & 0x3F);
    }
    // lowest catches overlong forms: 0xC0 0x80 decodes to 0, below the 0x80 where two-byte forms
    // start.
    if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++at;
        return std::nullopt;
    }
    at += length;
    return value;
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();)
        if (!nextUtf8(text, at)) return false;
    return true;
}

} // namespace tarnveil::GameText
