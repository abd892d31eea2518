/*
 * Reads and writes a container made of a 128-byte header, an index of fixed-size records and the
 * entries' data packed back to back. parse checks the header, then the index bounds, then that the
 * data tile the file exactly, and throws at the first mismatch. encode computes offsets, sizes,
 * count and checksum afresh from the entries, so none of these has to be kept up to date in
 * memory. Of the layout that was read, only a data order that differs from the index order is
 * remembered.
 */
#include "core/save/SaveFlex.hpp"

#include <algorithm>
#include <stdexcept>
#include <tuple>

#include "core/save/SaveBytes.hpp"

namespace tarnveil {

namespace {
constexpr std::int64_t kFlexHeaderSize = 128;
// Four bytes of offset and four of size; what a record holds beyond them becomes the entry's tail.
constexpr std::int64_t kMinRecord = 8;
} // namespace

const std::string SaveFlex::plainComment = "(C) 1994 Halvek Studios Inc.";

// The step is 4 but each read takes 2 bytes, so bytes 2, 3, 6, 7 and so on do not count. Leaving
// out the word at 100, where the checksum itself is stored, gives the same result before and after
// it is filled in.
std::uint16_t SaveFlex::checksum(ByteView header) {
    std::uint32_t sum = 0;
    for (std::int64_t at = 0; at < kFlexHeaderSize; at += 4)
        if (at != 100) sum += readU16LE(at, header);
    return static_cast<std::uint16_t>(sum);
}

SaveFlex SaveFlex::parse(ByteView bytes) {
    const auto fileSize = static_cast<std::int64_t>(bytes.size());
    // The length is tested before each byte is read, so a file too short for the magic gets the
    // same error as a wrong one.
    for (std::size_t k = 0; k < magic.size(); ++k)
        if (bytes.size() <= 80 + k || bytes[80 + k] != magic[k]) throw FormatError("not a Flex archive (magic)");

    const std::uint32_t count = readU32LE(84, bytes);
    const std::uint32_t recordSize = readU32LE(96, bytes);
    checkRange(100, 2, bytes);

    SaveFlex flex;
    flex.hdr.assign(bytes.begin(), bytes.begin() + std::min<std::int64_t>(kFlexHeaderSize, fileSize));
    if (readU16LE(100, bytes) != checksum(flex.hdr)) throw FormatError("Flex header checksum mismatch");

    // Index records shorter than their own offset and size would overlap, and a count the file cannot
    // hold would have us walk billions of records: refuse both before reading the index. Without entries
    // there is no record to overlap (a new game's own files hold such archives), and the size is kept as read.
    if (recordSize < kMinRecord && count > 0)
        throw FormatError("Flex index record size " + std::to_string(recordSize) + " is below 8");
    // Multiplied in 64 bits: 65536 records of 65536 bytes would wrap to 0 in 32 bits and pass the
    // test below.
    const std::uint64_t indexBytes = std::uint64_t(count) * recordSize;
    if (indexBytes > 0 &&
        (fileSize < kFlexHeaderSize || indexBytes > std::uint64_t(fileSize - kFlexHeaderSize)))
        throwRangeError(kFlexHeaderSize, indexBytes, bytes.size());

    flex.esz = recordSize;
    // The check above bounds a nonzero count by (fileSize - 128) / 8, so this reservation stays in
    // proportion to the file.
    flex.entries.reserve(count);
    std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> stored; // offset, size, index
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t base = kFlexHeaderSize + i * flex.esz;
        const std::int64_t offset = readU32LE(base, bytes);
        const std::int64_t size = readU32LE(base + 4, bytes);
        // Empty entries take no part in the tiling check, and their offset is not kept.
        if (size > 0) stored.emplace_back(offset, size, i);
        SaveFlexEntry entry;
        if (flex.esz > kMinRecord) {
            const std::int64_t from = std::min(base + kMinRecord, fileSize);
            const std::int64_t to = std::min(base + flex.esz, fileSize);
            entry.tail.assign(bytes.begin() + from, bytes.begin() + to);
        }
        flex.entries.push_back(std::move(entry));
    }

    std::sort(stored.begin(), stored.end());
    // With two 8-byte records and data of 10 and 6 bytes, this starts at 144, goes to 154 and ends
    // at 160, which must be the file size.
    std::int64_t expected = kFlexHeaderSize + std::int64_t(count) * flex.esz;
    for (const auto& [offset, size, index] : stored) {
        // Sizes here are above 0, so this one comparison catches gaps, overlaps and two entries
        // sharing an offset.
        if (offset != expected)
            throw FormatError("entry " + std::to_string(index) + ": data not contiguous (" + std::to_string(offset) +
                              " != " + std::to_string(expected) + ")");
        expected += size;
    }
    if (expected != fileSize) throw FormatError("trailing bytes after the last Flex entry");
    // Copied only now that the data are known to tile the file: records pointing at one shared range
    // would otherwise copy it once each.
    for (const auto& [offset, size, index] : stored)
        flex.entries[static_cast<std::size_t>(index)].data.assign(bytes.begin() + offset, bytes.begin() + offset + size);

    std::vector<std::int64_t> dataOrder;
    dataOrder.reserve(stored.size());
    for (const auto& s : stored) dataOrder.push_back(std::get<2>(s));
    // Data of entries 0 and 1 stored at 160 and 144 give the order {1, 0}. An ascending order is
    // left unset, which encode takes as index order.
    if (!std::is_sorted(dataOrder.begin(), dataOrder.end())) flex.order = std::move(dataOrder);
    return flex;
}

// Cuts the comment at 80 bytes so that it cannot reach the magic behind it. Count, record size and
// checksum stay zero until encode fills them in, and esz is checked there too.
SaveFlex SaveFlex::create(ByteView comment, std::int64_t esz, std::vector<SaveFlexEntry> entries) {
    SaveFlex flex;
    flex.hdr.assign(kFlexHeaderSize, 0);
    std::copy_n(comment.begin(), std::min<std::size_t>(comment.size(), 80), flex.hdr.begin());
    std::copy(magic.begin(), magic.end(), flex.hdr.begin() + 80);
    patchLE(flex.hdr, 88, 6, 2);
    flex.esz = esz;
    flex.entries = std::move(entries);
    return flex;
}

// An order that is set must name each entry with data exactly once: an entry left out would have
// its size in the index but no data in the file. An order that is set but empty counts as unset.
Bytes SaveFlex::encode() const {
    if (esz < 0 || (esz < kMinRecord && !entries.empty()))
        throw std::invalid_argument("Flex index record size below 8");
    const auto count = static_cast<std::int64_t>(entries.size());

    std::vector<std::int64_t> dataOrder;
    if (order && !order->empty()) {
        dataOrder = *order;
    } else {
        for (std::int64_t i = 0; i < count; ++i)
            if (!entries[static_cast<std::size_t>(i)].data.empty()) dataOrder.push_back(i);
    }

    // A header of any other length would shift the index away from where its offsets say it is.
    Bytes out = zeroPadded(hdr, kFlexHeaderSize);
    patchLE(out, 84, count, 4);
    patchLE(out, 96, esz, 4);
    // Comes after the count and the record size, because the words at 84 and 96 are part of the
    // sum.
    patchLE(out, 100, checksum(out), 2);

    std::vector<std::int64_t> offsets(entries.size(), 0);
    std::int64_t end = kFlexHeaderSize + count * esz;
    std::size_t dataBytes = 0;
    for (std::int64_t i : dataOrder) {
        // at() throws for an index outside the entries, before the unchecked accesses that use the
        // same index.
        offsets.at(static_cast<std::size_t>(i)) = end;
        end += static_cast<std::int64_t>(entries[static_cast<std::size_t>(i)].data.size());
        dataBytes += entries[static_cast<std::size_t>(i)].data.size();
    }

    out.reserve(out.size() + entries.size() * static_cast<std::size_t>(esz) + dataBytes);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Bytes offset = leBytes(offsets[i], 4), size = leBytes(std::int64_t(entries[i].data.size()), 4);
        out.insert(out.end(), offset.begin(), offset.end());
        out.insert(out.end(), size.begin(), size.end());
        // The offsets computed above rely on each record taking esz bytes: the 8 just written plus
        // this tail.
        const Bytes tail = zeroPadded(entries[i].tail, esz - kMinRecord);
        out.insert(out.end(), tail.begin(), tail.end());
    }
    // Must follow the same order as the offset pass, or the index would point at other entries'
    // data.
    for (std::int64_t i : dataOrder) {
        const Bytes& data = entries[static_cast<std::size_t>(i)].data;
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

} // namespace tarnveil
