/*
 * Lays out a mesh as nested IFF chunks. Small helpers turn lists of records into packed bytes, and
 * form() wraps them from the inside out: textures, faces and lines first, then POLY, APPR and
 * REAL. An empty list leaves its chunk out, except the vertices, which get a VERT chunk even when
 * there are none. Indices are cut to the width of their field without a check, so the caller must
 * keep them in range.
 */
#include "demo/EORWriter.hpp"

#include "demo/ByteWriter.hpp"

namespace tarnveil::fixtures {

namespace {

using Chunks = std::vector<IFFChunk>;

// Records carry no length of their own: each takes 2 bytes plus 2 per vertex, so a face of three
// vertices gives 8 bytes and one of four gives 10.
Bytes faceData(const std::vector<EORWriter::Face>& faces) {
    ByteWriter w;
    for (const auto& f : faces) {
        w.u8(static_cast<std::uint8_t>(f.kind)).u8(static_cast<std::uint8_t>(f.color));
        for (int v : f.vi) w.u16le(static_cast<std::uint16_t>(v));
    }
    return w.take();
}

Bytes mapData(const std::vector<EORWriter::FaceMap>& maps) {
    ByteWriter w;
    for (const auto& m : maps) {
        w.u16le(static_cast<std::uint16_t>(m.face)).u16le(static_cast<std::uint16_t>(m.tex));
        for (int v : m.uv) w.u16le(static_cast<std::uint16_t>(v));
    }
    return w.take();
}

void addFaces(Chunks& into, const std::vector<EORWriter::Face>& faces,
              const std::vector<EORWriter::FaceMap>& maps) {
    if (!faces.empty()) into.push_back(IFFChunk::plain("FACE", faceData(faces)));
    if (!maps.empty()) into.push_back(IFFChunk::plain("MAPS", mapData(maps)));
}

} // namespace

Bytes EORWriter::vertData(const std::vector<std::array<std::int32_t, 3>>& verts) {
    ByteWriter w;
    for (const auto& v : verts) w.i32le(v[0]).i32le(v[1]).i32le(v[2]);
    return w.take();
}

Bytes EORWriter::textureData(const Texture& t) {
    ByteWriter w;
    w.fixed(t.name, 8).u16le(static_cast<std::uint16_t>(t.width)).u16le(static_cast<std::uint16_t>(t.height));
    // Only an animated texture stores its frame count; in a still one the frame bytes follow the
    // height directly.
    if (t.animated) w.u16le(static_cast<std::uint16_t>(t.frames.size()));
    for (const Bytes& f : t.frames) w.bytes(f);
    return w.take();
}

IFFChunk EORWriter::form() const {
    // Two passes put the still textures before the animated ones, whatever their order in
    // `textures`.
    Chunks txms;
    for (const Texture& t : textures)
        if (!t.animated) txms.push_back(IFFChunk::plain("TXMP", textureData(t)));
    for (const Texture& t : textures)
        if (t.animated) txms.push_back(IFFChunk::plain("TXMA", textureData(t)));

    Chunks trisForm;
    if (!triangles.empty()) {
        ByteWriter vtri, uvxy;
        for (const auto& t : triangles) {
            // Vertex indices are single bytes here, so 256 would be stored as 0, while FACE
            // records give them 16 bits. A record comes to 1 + 3 + 1 + 3 = 8 bytes.
            vtri.u8(static_cast<std::uint8_t>(t.kind));
            for (int v : t.vi) vtri.u8(static_cast<std::uint8_t>(v));
            vtri.u8(static_cast<std::uint8_t>(t.color)).zeros(3);
        }
        for (const auto& m : triangleMaps) {
            uvxy.u8(static_cast<std::uint8_t>(m.triangle)).u8(static_cast<std::uint8_t>(m.tex));
            for (int v : m.uv) uvxy.u8(static_cast<std::uint8_t>(v));
        }
        trisForm.push_back(IFFChunk::plain("VTRI", vtri.take()));
        if (!triangleMaps.empty()) trisForm.push_back(IFFChunk::plain("UVXY", uvxy.take()));
    }
    addFaces(trisForm, tris, trisMaps);
    // The later TXMS test asks for no triangles, so the textures are written in one place or the
    // other, never both.
    if (!triangles.empty() && !txms.empty()) trisForm.push_back(IFFChunk::form("TXMS", txms));

    Chunks poly{IFFChunk::plain("VERT", vertData(verts))};
    if (!trisForm.empty()) poly.push_back(IFFChunk::form("TRIS", trisForm));
    Chunks quadForm;
    addFaces(quadForm, quads, quadMaps);
    if (!quadForm.empty()) poly.push_back(IFFChunk::form("QUAD", quadForm));
    if (!lines.empty()) {
        ByteWriter w;
        for (const auto& l : lines)
            w.u8(static_cast<std::uint8_t>(l[0]))
                .u8(static_cast<std::uint8_t>(l[1]))
                .u16le(static_cast<std::uint16_t>(l[2]))
                .u16le(static_cast<std::uint16_t>(l[3]));
        poly.push_back(IFFChunk::form("LINE", {IFFChunk::plain("FACE", w.take())}));
    }
    if (triangles.empty() && !txms.empty()) poly.push_back(IFFChunk::form("TXMS", txms));

    Chunks real{IFFChunk::form("APPR", {IFFChunk::form("POLY", poly)})};
    if (!lvl0.empty()) {
        ByteWriter w;
        for (int v : lvl0) w.u16le(static_cast<std::uint16_t>(v));
        real.push_back(IFFChunk::form("DETA", {IFFChunk::plain("LVL0", w.take())}));
    }
    if (!attr.empty()) real.push_back(IFFChunk::plain("ATTR", attr));
    return IFFChunk::form("REAL", real);
}

} // namespace tarnveil::fixtures
