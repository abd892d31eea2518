#pragma once

#include <cstdint>
#include <string>

#include "core/data/Bytes.hpp"

namespace tarnveil::fixtures {

// Appends little- and big-endian fields to a byte buffer; the fixture writers are built on it.
class ByteWriter {
public:
    ByteWriter& u8(std::uint8_t v);
    ByteWriter& u16le(std::uint16_t v);
    ByteWriter& u16be(std::uint16_t v);
    ByteWriter& u32le(std::uint32_t v);
    ByteWriter& u32be(std::uint32_t v);
    ByteWriter& i16le(std::int16_t v) { return u16le(static_cast<std::uint16_t>(v)); }
    ByteWriter& i32le(std::int32_t v) { return u32le(static_cast<std::uint32_t>(v)); }
    ByteWriter& bytes(ByteView b);
    ByteWriter& text(const std::string& s); // one byte per character, no terminator
    // The text in a field of exactly `width` bytes, cut or padded with zero bytes.
    ByteWriter& fixed(const std::string& s, std::size_t width);
    ByteWriter& zeros(std::size_t n);

    void putU32le(std::size_t at, std::uint32_t v);
    std::size_t size() const { return out_.size(); }
    const Bytes& data() const { return out_; }
    Bytes take() { return std::move(out_); }

private:
    Bytes out_;
};

} // namespace tarnveil::fixtures
