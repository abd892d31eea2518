/*
 * Splits an IFF FORM into chunks and joins them again. parse keeps apart what the chunk sizes
 * alone do not tell: pad bytes as read, bytes behind the FORM and a last pad byte that is counted
 * but absent. encode works out the sizes anew from the data held, so an edited chunk needs no size
 * of its own kept in step. objects and records hand out copies, and changing those does not change
 * the chunks.
 */
#include "core/save/LevelIff.hpp"

#include <algorithm>

#include "core/save/SaveBytes.hpp"

namespace tarnveil {

LevelIff LevelIff::parse(ByteView bytes) {
    const auto fileSize = static_cast<std::int64_t>(bytes.size());
    if (bytes.size() < 4 || decodeLatin1Slice(bytes, 0, 4) != "FORM") throw FormatError("not an IFF FORM");
    // The FORM size leaves out its own 8-byte header.
    const std::int64_t formEnd = std::int64_t(readU32BE(4, bytes)) + 8;

    LevelIff iff;
    // A 25-byte file whose FORM size is 18 ends at 26 by its header, one past the file. With one
    // chunk of 5 bytes, data runs from 20 to 25 and the next position is 26, which passes the
    // check after the loop.
    iff.shortPad = formEnd == fileSize + 1;
    const std::int64_t limit = iff.shortPad ? fileSize : formEnd;

    // A copy cut short is read with each part cut at the file's end, as long as its sizes agree; what the object
    // records then cannot hold fails in their reader. A chunk header must lie in the file, so a FORM size far
    // beyond it cannot make us walk empty chunks.
    std::int64_t pos = 12;
    while (limit - pos >= 8) {
        Chunk chunk;
        chunk.id = decodeLatin1Slice(bytes, pos, pos + 4);
        const std::int64_t size = readU32BE(pos + 4, bytes);
        const std::int64_t dataStart = pos + 8;
        const std::int64_t dataEnd = std::min(dataStart + size, fileSize);
        chunk.data.assign(bytes.begin() + dataStart, bytes.begin() + dataEnd);
        if (size % 2 == 1 && dataStart + size < fileSize) chunk.pad.push_back(bytes[std::size_t(dataStart + size)]);
        iff.chunks.push_back(std::move(chunk));
        // Chunks start at even distances, so an odd size moves on by one more, whether or not the
        // pad byte is in the file.
        pos = dataStart + size + size % 2;
    }
    if (pos != formEnd) throw FormatError("malformed IFF chunk sizes");

    iff.formType.assign(bytes.begin() + 8, bytes.begin() + std::min<std::int64_t>(12, fileSize));
    iff.trailer.assign(bytes.begin() + std::min(limit, fileSize), bytes.end());
    return iff;
}

Bytes LevelIff::encode() const {
    std::int64_t body = static_cast<std::int64_t>(formType.size());
    for (const Chunk& c : chunks) body += 8 + std::int64_t(c.data.size() + c.pad.size());

    Bytes out = latin1Bytes("FORM");
    out.reserve(std::size_t(8 + body) + trailer.size());
    // The absent pad byte is counted again: type 4, header 8 and data 5 make 17, written as 18.
    const Bytes formSize = beBytes32(body + (shortPad ? 1 : 0));
    out.insert(out.end(), formSize.begin(), formSize.end());
    out.insert(out.end(), formType.begin(), formType.end());
    for (const Chunk& c : chunks) {
        out.insert(out.end(), c.id.begin(), c.id.end());
        const Bytes size = beBytes32(std::int64_t(c.data.size()));
        out.insert(out.end(), size.begin(), size.end());
        out.insert(out.end(), c.data.begin(), c.data.end());
        out.insert(out.end(), c.pad.begin(), c.pad.end());
    }
    out.insert(out.end(), trailer.begin(), trailer.end());
    return out;
}

std::vector<LevelIff::Object> LevelIff::objects() const {
    std::vector<Object> out;
    for (const Chunk& c : chunks)
        if (c.id != "VERS") out.push_back({c.id, cString(0, 9, c.data), c.data});
    return out;
}

std::vector<std::pair<LevelIff::Object, std::optional<ObjRec>>> LevelIff::records() const {
    std::vector<std::pair<Object, std::optional<ObjRec>>> out;
    for (Object& object : objects()) {
        std::optional<ObjRec> rec;
        // The record is built from `raw` before the object is moved into the result.
        if (ObjRec::isDecodedTag(object.tag)) rec = ObjRec(object.tag, object.raw);
        out.emplace_back(std::move(object), std::move(rec));
    }
    return out;
}

} // namespace tarnveil
