/*
 * Collects tagged object records in call order and writes them as the chunks of one LEVL form.
 * Each typed method starts from `record`, which lays down the name and position, and then overlays
 * or appends its own fields before `add` stores the result. Chunk order in the file is the order
 * of the calls, after the optional VERS chunk.
 */
#include "demo/LevelFileWriter.hpp"

#include <stdexcept>

#include "demo/ByteWriter.hpp"
#include "demo/IFFWriter.hpp"

namespace tarnveil::fixtures {

namespace {
// Writes as much of the field as the record holds.
void putAt(Bytes& record, std::size_t at, const Bytes& field) {
    // A field that runs over the end is cut, not rejected: at 33 in a 40-byte record only 7 bytes
    // are kept.
    for (std::size_t i = 0; i < field.size() && at + i < record.size(); ++i) record[at + i] = field[i];
}
} // namespace

Bytes LevelFileWriter::record(const std::string& name, Triple pos, std::size_t size) {
    if (size < 21) throw std::invalid_argument("a level record holds at least a name and a position");
    ByteWriter w;
    // The name's 9 bytes and three 4-byte coordinates make the 21 that the check above demands.
    w.fixed(name, 9).i32le(pos[0]).i32le(pos[1]).i32le(pos[2]).zeros(size - 21);
    return w.take();
}

LevelFileWriter& LevelFileWriter::add(std::string tag, Bytes data) {
    chunks.push_back({std::move(tag), std::move(data)});
    return *this;
}

LevelFileWriter& LevelFileWriter::object(std::string tag, const std::string& name, Triple pos, Triple pos2,
                                         std::size_t size) {
    Bytes r = record(name, pos, size);
    // Twelve bytes from 33 end exactly at the default size of 45.
    putAt(r, 33, ByteWriter().i32le(pos2[0]).i32le(pos2[1]).i32le(pos2[2]).take());
    return add(std::move(tag), std::move(r));
}

LevelFileWriter& LevelFileWriter::camera(const CameraRecord& c) {
    ByteWriter w;
    w.bytes(record(c.name, c.pos, 33)).u8(c.flag);
    for (std::int32_t v : c.rotation) w.i32le(v);
    for (std::int32_t v : c.vec) w.i32le(v);
    for (std::int32_t v : c.extra32) w.i32le(v);
    // The total is 33 + 1 + 36 + 12 + 16 + 4 = 102 bytes.
    w.i16le(c.extra5).i16le(c.extra6);
    return add("CAMR", w.take());
}

LevelFileWriter& LevelFileWriter::figure(const std::string& type, const std::string& instance, Triple pos,
                                         std::size_t size) {
    Bytes r = record(type, pos, size);
    putAt(r, 33, ByteWriter().fixed(instance, 9).take());
    return add("FIGR", std::move(r));
}

Bytes LevelFileWriter::build() const {
    std::vector<IFFChunk> children;
    if (version) children.push_back(IFFChunk::plain("VERS", {1, 0}));
    for (const Chunk& c : chunks) children.push_back(IFFChunk::plain(c.tag, c.record));
    return IFFChunk::form("LEVL", std::move(children)).build();
}

} // namespace tarnveil::fixtures
