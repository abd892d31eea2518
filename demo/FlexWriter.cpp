/*
 * Queues entries and lays them out in one forward pass, so entrySize and comment take effect when
 * build() runs.
 */
#include "demo/FlexWriter.hpp"

#include "demo/ByteWriter.hpp"

namespace tarnveil::fixtures {

FlexWriter& FlexWriter::add(Bytes data, std::string name, std::optional<std::int32_t> depth) {
    entries.push_back({std::move(data), std::move(name), depth, false});
    return *this;
}

FlexWriter& FlexWriter::addEmpty() {
    entries.push_back({{}, {}, std::nullopt, true});
    return *this;
}

Bytes FlexWriter::build() const {
    ByteWriter w;
    w.fixed(comment, 80).fixed("TVFX", 4).u32le(static_cast<std::uint32_t>(entries.size()));
    if (entrySize == 8) {
        w.u32le(0).zeros(4).zeros(32);
    } else {
        w.u16le(6).u16le(0).zeros(4).u32le(entrySize).zeros(28);
    }
    // Data begins after the header and the whole directory: two 21-byte entries put the first
    // offset at 128 + 42 = 170.
    std::uint32_t offset = static_cast<std::uint32_t>(w.size() + entries.size() * entrySize);
    for (const Entry& e : entries) {
        const std::size_t base = w.size();
        w.u32le(e.empty ? 0 : offset).u32le(e.empty ? 0 : static_cast<std::uint32_t>(e.data.size()));
        if (entrySize > 8) w.fixed(e.name, entrySize - 8);
        // A 21-byte entry has a 13-byte name field; depth overwrites its last four bytes, leaving
        // nine for the name.
        if (entrySize == 21 && e.depth) w.putU32le(base + 17, static_cast<std::uint32_t>(*e.depth));
        if (!e.empty) offset += static_cast<std::uint32_t>(e.data.size());
    }
    for (const Entry& e : entries) w.bytes(e.data);
    return w.take();
}

} // namespace tarnveil::fixtures
