/*
 * Appends fields to a growing buffer, the wider integers built from u8 so that the byte order is
 * the same on any host; each append returns the writer for chaining.
 */
#include "demo/ByteWriter.hpp"

namespace tarnveil::fixtures {

ByteWriter& ByteWriter::u8(std::uint8_t v) {
    out_.push_back(v);
    return *this;
}
ByteWriter& ByteWriter::u16le(std::uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
ByteWriter& ByteWriter::u16be(std::uint16_t v) { return u8(v >> 8).u8(v & 0xFF); }
ByteWriter& ByteWriter::u32le(std::uint32_t v) { return u16le(v & 0xFFFF).u16le(v >> 16); }
ByteWriter& ByteWriter::u32be(std::uint32_t v) { return u16be(v >> 16).u16be(v & 0xFFFF); }

ByteWriter& ByteWriter::bytes(ByteView b) {
    out_.insert(out_.end(), b.begin(), b.end());
    return *this;
}

ByteWriter& ByteWriter::text(const std::string& s) { return bytes(byteView(s)); }

ByteWriter& ByteWriter::fixed(const std::string& s, std::size_t width) {
    // "AB" in a width of 4 gives 41 42 00 00 in hex.
    for (std::size_t i = 0; i < width; ++i) u8(i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0);
    return *this;
}

ByteWriter& ByteWriter::zeros(std::size_t n) {
    out_.insert(out_.end(), n, 0);
    return *this;
}

// Overwrites four bytes already written and never grows the buffer; at() throws when the range
// passes the end.
void ByteWriter::putU32le(std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) out_.at(at + k) = static_cast<std::uint8_t>(v >> (8 * k));
}

} // namespace tarnveil::fixtures
