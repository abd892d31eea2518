/*
 * Reads the object records of a level file. load lets IFF::parse find the chunks, cuts an object's
 * bytes out of the buffer and passes them to readObject, which decodes fields at fixed offsets and
 * treats CAMR records apart.
 */
#include "core/data/LevelObject.hpp"

#include <algorithm>

#include "core/data/IFF.hpp"

namespace tarnveil {

namespace {

std::array<std::int64_t, 3> triple(std::int64_t at, ByteView record) {
    return {readI32LE(at, record), readI32LE(at + 4, record), readI32LE(at + 8, record)};
}

std::vector<std::int64_t> values(std::int64_t at, int count, ByteView record) {
    std::vector<std::int64_t> out;
    for (int i = 0; i < count; ++i) out.push_back(readI32LE(at + 4 * i, record));
    return out;
}

LevelObject readObject(const std::string& tag, ByteView record) {
    LevelObject object;
    object.tag = tag;
    object.name = cString(0, 9, record);
    object.pos = triple(9, record);
    // A copy, so the object does not depend on the caller's buffer.
    object.raw.assign(record.begin(), record.end());
    // The fields follow on from one another: 34 + 9 * 4 = 70, 70 + 12 = 82, 82 + 16 = 98, and the
    // last 16-bit value ends at 102, the length a camera record needs.
    if (tag == "CAMR") {
        object.flag = readU8(33, record);
        object.rotation = values(34, 9, record);
        object.vec = values(70, 3, record);
        auto extra = values(82, 4, record);
        extra.push_back(readI16LE(98, record));
        extra.push_back(readI16LE(100, record));
        object.extra = std::move(extra);
    } else if (record.size() >= 45) {
        object.pos2 = triple(33, record);
    }
    return object;
}

} // namespace

namespace LevelObjects {

std::vector<LevelObject> load(ByteView data) {
    const std::vector<IFFNode> nodes = IFF::parse(data);
    if (nodes.empty() || !nodes.front().isContainer()) throw FormatError("not an IFF FORM");
    std::vector<LevelObject> objects;
    const auto size = static_cast<std::int64_t>(data.size());
    for (const IFFNode& child : *nodes.front().children) {
        if (child.id == "VERS") continue;
        // The declared size may run past the buffer, or be negative for a tiny container; keeping
        // hi at or above lo then gives a shorter or empty record.
        const std::int64_t lo = std::clamp<std::int64_t>(child.offset, 0, size);
        const std::int64_t hi = std::clamp<std::int64_t>(child.offset + child.size, lo, size);
        objects.push_back(readObject(child.id, data.subspan(std::size_t(lo), std::size_t(hi - lo))));
    }
    return objects;
}

} // namespace LevelObjects
} // namespace tarnveil
