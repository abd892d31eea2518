/*
 * Builds small EOR files in memory and checks what EORMesh reads from them. Most go through
 * EORWriter; where the layout itself is tested, chunks are nested by hand with IFFChunk or written
 * byte by byte with ByteWriter. The EORMesh constructor does the whole read, so each test builds
 * the bytes, constructs a mesh and compares its public fields or the text of the error thrown. The
 * last test covers piecesOf, which makes a mesh from an existing one instead of from bytes.
 */
#include <gtest/gtest.h>

#include "core/render/EORMesh.hpp"
#include "demo/ByteWriter.hpp"
#include "demo/EORWriter.hpp"
#include "tests/support/ErrorText.hpp"
#include "demo/IFFWriter.hpp"

using namespace tarnveil;
using tarnveil::fixtures::ByteWriter;
using tarnveil::fixtures::EORWriter;
using tarnveil::fixtures::errorOf;
using tarnveil::fixtures::IFFChunk;

namespace {

std::string meshError(ByteView data) {
    return errorOf([&] { EORMesh mesh(data); });
}

// Gives the chunk's data only, without tag or size, so callers can wrap it in IFFChunk::plain or
// change its length first. A vertex takes 12 bytes, three 32-bit numbers.
Bytes vertChunk(std::vector<std::array<std::int32_t, 3>> verts) {
    return EORWriter::vertData(verts);
}

// The single frame and the closing false make this a still texture; animated ones in these tests
// pass true and a list of frames.
EORWriter::Texture still(std::string name, int w, int h, std::uint8_t fill) {
    return {std::move(name), w, h, {Bytes(static_cast<std::size_t>(w * h), fill)}, false};
}

} // namespace

TEST(EORMeshTest, EveryChunkKindOfATriangleListMesh) {
    EORWriter w;
    // The smallest 32-bit value is written as a subtraction because 2147483648 does not fit an int
    // before the minus sign is applied.
    w.verts = {{1, -2, 3}, {-2147483647 - 1, 0, 2147483647}, {4, 5, 6}, {7, 8, 9}};
    w.triangles = {{1, {0, 1, 2}, 17}, {2, {3, 2, 1}, 18}};
    // Each mapping starts with the index of its triangle, then the texture and six coordinates.
    // Triangle 1 is mapped twice to show that the second entry replaces the first. Texture 9 does
    // not exist among the three below, yet the number is kept as read.
    w.triangleMaps = {{1, 4, {1, 2, 3, 4, 5, 6}}, {0, 9, {0, 0, 0, 0, 0, 0}}, {1, 0, {6, 5, 4, 3, 2, 1}}};
    w.tris = {{3, 30, {0, 1, 5000}}};
    // Index 0 counts within the TRIS faces, so this mapping lands on polys[2], after the two VTRI
    // triangles. The vertex index 5000 above and the coordinate 65535 must come through unchanged.
    w.trisMaps = {{0, 7, {10, 11, 12, 13, 14, 65535}}};
    w.quads = {{4, 40, {0, 1, 2, 3}}, {5, 41, {3, 2, 1, 0}}};
    // Only the second quad is mapped, so polys[3] keeps both optional fields empty while polys[4]
    // gets texture 2 and eight coordinates.
    w.quadMaps = {{1, 2, {1, 1, 2, 2, 3, 3, 4, 4}}};
    w.lines = {{9, 8, 700, 65535}};
    // ANIM is given second but expected last, at index 2. LONGNAME fills all eight characters of
    // the name field.
    w.textures = {
        still("A", 2, 2, 1), {"ANIM", 2, 1, {{1, 2}, {3, 4}, {5, 6}}, true}, still("LONGNAME", 1, 3, 7)};
    w.lvl0 = {0, 65535, 12};
    w.attr = {1, 2, 3};
    const EORMesh mesh(w.build());

    ASSERT_EQ(mesh.verts.size(), 4u);
    EXPECT_EQ(mesh.verts[0], (Vec3{1, -2, 3}));
    EXPECT_EQ(mesh.verts[1], (Vec3{-2147483648.0, 0, 2147483647.0}));

    ASSERT_EQ(mesh.polys.size(), 5u); // VTRI triangles, then TRIS faces, then QUAD faces
    const auto& p = mesh.polys;
    EXPECT_EQ(p[0], (EORPoly{1, 17, {0, 1, 2}, 9, std::vector<int>{0, 0, 0, 0, 0, 0}}));
    EXPECT_EQ(p[1], (EORPoly{2, 18, {3, 2, 1}, 0, std::vector<int>{6, 5, 4, 3, 2, 1}})); // later mapping wins
    EXPECT_EQ(p[2], (EORPoly{3, 30, {0, 1, 5000}, 7, std::vector<int>{10, 11, 12, 13, 14, 65535}}));
    EXPECT_EQ(p[3], (EORPoly{4, 40, {0, 1, 2, 3}, std::nullopt, std::nullopt}));
    EXPECT_EQ(p[4], (EORPoly{5, 41, {3, 2, 1, 0}, 2, std::vector<int>{1, 1, 2, 2, 3, 3, 4, 4}}));

    EXPECT_EQ(mesh.lines, (std::vector<std::array<int, 4>>{{9, 8, 700, 65535}}));
    // Still textures first, then the animated one, whose index keys its frames.
    ASSERT_EQ(mesh.textures.size(), 3u);
    EXPECT_EQ(mesh.textures[0], (EORTexture{"A", 2, 2, {1, 1, 1, 1}}));
    EXPECT_EQ(mesh.textures[1], (EORTexture{"LONGNAME", 1, 3, {7, 7, 7}}));
    // An animated texture shows its first frame as its pixels; that frame is also repeated as the
    // first entry of its frame list.
    EXPECT_EQ(mesh.textures[2], (EORTexture{"ANIM", 2, 1, {1, 2}}));
    ASSERT_EQ(mesh.frames.size(), 1u);
    EXPECT_EQ(mesh.frames.at(2), (std::vector<Bytes>{{1, 2}, {3, 4}, {5, 6}}));
    EXPECT_EQ(mesh.lvl0, (std::vector<int>{0, 65535, 12}));
    EXPECT_EQ(mesh.attr, (Bytes{1, 2, 3}));
}

TEST(EORMeshTest, TextureFolderFollowsTheTriangleList) {
    // Without VTRI the textures live under POLY/TXMS; a TXMS under TRIS is then not looked at.
    const auto txms = [](const char* name) {
        return IFFChunk::form("TXMS",
                              {IFFChunk::plain("TXMP", EORWriter::textureData(still(name, 1, 1, 3)))});
    };
    // Both files hold the same two texture folders and differ only in the VTRI chunk, so the
    // texture name found tells which folder was read.
    const auto file = [&](bool withVtri) {
        std::vector<IFFChunk> tris;
        // Eight bytes are one triangle record, which gives the single polygon expected at the end.
        if (withVtri) tris.push_back(IFFChunk::plain("VTRI", Bytes(8, 0)));
        tris.push_back(txms("INTRIS"));
        return IFFChunk::form(
                   "REAL",
                   {IFFChunk::form("APPR",
                                   {IFFChunk::form("POLY", {IFFChunk::plain("VERT", Bytes(12, 0)),
                                                            IFFChunk::form("TRIS", tris), txms("INPOLY")})})})
            .build();
    };
    const EORMesh flat(file(false));
    ASSERT_EQ(flat.textures.size(), 1u);
    EXPECT_EQ(flat.textures[0].name, "INPOLY");
    const EORMesh listed(file(true));
    ASSERT_EQ(listed.textures.size(), 1u);
    EXPECT_EQ(listed.textures[0].name, "INTRIS");
    EXPECT_EQ(listed.polys.size(), 1u);
}

TEST(EORMeshTest, VertexLookupBySuffix) {
    // Only a VERT chunk: vertices and nothing else. 30 bytes make two vertices.
    Bytes thirty = vertChunk({{1, 2, 3}, {4, 5, 6}});
    // Two vertices use 24 bytes; the six bytes of filler are too few for a third and must be
    // dropped.
    thirty.resize(30, 0xEE);
    const EORMesh bare(IFFChunk::form("REAL", {IFFChunk::plain("VERT", thirty)}).build());
    EXPECT_EQ(bare.verts, (std::vector<Vec3>{{1, 2, 3}, {4, 5, 6}}));
    EXPECT_TRUE(bare.polys.empty() && bare.lines.empty() && bare.textures.empty() && bare.frames.empty());
    EXPECT_TRUE(bare.lvl0.empty() && bare.attr.empty());

    // Another top form still gives its vertices (only the first VERT), but the full-path lookups find
    // nothing.
    EORWriter w;
    w.verts = {{9, 9, 9}};
    w.quads = {{1, 2, {0, 0, 0, 0}}};
    IFFChunk item = w.form();
    item.type = "ITEM";
    // The first VERT lies deep inside the ITEM form and the second directly under WRAP. The nested
    // one comes first in the file, so its vertex 9, 9, 9 is expected. The quad is present too, but
    // no longer under a REAL form.
    const EORMesh other(
        IFFChunk::form("WRAP", {item, IFFChunk::plain("VERT", vertChunk({{1, 1, 1}}))}).build());
    EXPECT_EQ(other.verts, (std::vector<Vec3>{{9, 9, 9}}));
    EXPECT_TRUE(other.polys.empty());
}

TEST(EORMeshTest, ByteRangesAreCutAtTheEndOfTheFile) {
    ByteWriter file;
    const Bytes vert = IFFChunk::plain("VERT", vertChunk({{0, 0, 0}})).build();
    const Bytes attr = IFFChunk::plain("ATTR", {5, 6}).build();
    // A texture of 4×4 with only 3 pixel bytes left in the file.
    ByteWriter txmp;
    // The header promises 16 pixels and three follow, so the chunk data is 15 bytes long and a pad
    // byte comes after it.
    txmp.fixed("CUT", 8).u16le(4).u16le(4).bytes(Bytes{1, 2, 3});
    const Bytes tex = IFFChunk::plain("TXMP", txmp.take()).build();
    // The outer sizes are written as 0 and filled in once the total length is known.
    file.text("FORM").u32be(0).text("REAL");
    file.text("FORM").u32be(0).text("APPR").text("FORM").u32be(0).text("POLY").bytes(vert).bytes(attr);
    file.text("FORM").u32be(static_cast<std::uint32_t>(4 + tex.size())).text("TXMS").bytes(tex);
    Bytes b = file.take();
    // Writes the size with its highest byte first: k = 0 stores the bits from 24 up, k = 3 the
    // lowest eight.
    const auto setSize = [&](std::size_t at, std::size_t size) {
        for (int k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(size >> (24 - 8 * k));
    };
    // A form's size counts the bytes after the size field. The three nested forms have theirs at
    // 4, 16 and 28, so 8, 20 and 32 bytes are subtracted. This has to come before the last byte is
    // removed, so that the forms claim one byte more than the file holds.
    setSize(4, b.size() - 8);
    setSize(16, b.size() - 20);
    setSize(28, b.size() - 32);
    b.pop_back(); // the pad byte after the odd pixel data
    const EORMesh mesh(b);
    ASSERT_EQ(mesh.textures.size(), 1u);
    EXPECT_EQ(mesh.textures[0].pixels, (Bytes{1, 2, 3}));
    EXPECT_EQ(mesh.attr, (Bytes{5, 6}));
}

TEST(EORMeshTest, Errors) {
    EORWriter noFrames;
    noFrames.verts = {{0, 0, 0}};
    noFrames.textures = {{"A", 1, 1, {}, true}};

    Bytes shortVert = IFFChunk::plain("VERT", vertChunk({{1, 2, 3}, {4, 5, 6}})).build();
    // The whole chunk is 8 + 24 = 32 bytes. Cut to 30, its size still promises two vertices, and
    // the last coordinate, at 28, is two bytes short.
    shortVert.resize(30);

    EORWriter quads;
    quads.verts = {{0, 0, 0}};
    quads.quads = {{1, 2, {0, 1, 2, 3}}};
    Bytes shortFace = quads.build();
    shortFace.resize(shortFace.size() - 3); // the last index word loses a byte

    EORWriter tris;
    tris.verts = {{0, 0, 0}};
    tris.triangles = {{1, {0, 0, 0}, 5}};
    Bytes shortTri = tris.build();
    // A record is eight bytes, so taking off seven leaves one, and the next read starts exactly at
    // the end of the buffer.
    shortTri.resize(shortTri.size() - 7); // only the kind byte of the record is left

    const struct {
        const char* what;
        Bytes data;
        std::string error;
    } cases[] = {
        {"empty file", {}, "EOR without VERT"},
        {"no VERT", IFFChunk::form("REAL", {IFFChunk::plain("VERX", Bytes(12, 0))}).build(),
         "EOR without VERT"},
        {"TXMA with 0 frames", noFrames.build(), "TXMA without frames"},
        {"VERT past the end", shortVert, "read of 4 bytes at 28 outside 30-byte buffer"},
        {"FACE past the end", shortFace,
         "read of 2 bytes at " + std::to_string(shortFace.size() - 1) + " outside " +
             std::to_string(shortFace.size()) + "-byte buffer"},
        {"VTRI past the end", shortTri,
         "read of 1 bytes at " + std::to_string(shortTri.size()) + " outside " +
             std::to_string(shortTri.size()) + "-byte buffer"},
    };
    for (const auto& c : cases) EXPECT_EQ(meshError(c.data), c.error) << c.what;
}

TEST(EORMeshTest, PiecesKeepEverythingButVerticesAndPolygons) {
    EORWriter w;
    w.verts = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
    w.tris = {{1, 2, {0, 1, 2}}};
    w.lines = {{1, 2, 3, 4}};
    w.textures = {still("T", 1, 1, 9), {"F", 1, 1, {{1}, {2}}, true}};
    w.lvl0 = {4};
    w.attr = {8};
    const EORMesh source(w.build());
    // These indexes refer to the new two-vertex list passed beside them, not to the vertices of
    // the source.
    const std::vector<EORPoly> polys{{7, 7, {0, 1, 0}, std::nullopt, std::nullopt}};
    const EORMesh piece = EORMesh::piecesOf(source, polys, {{5, 5, 5}, {6, 6, 6}});
    EXPECT_EQ(piece.polys, polys);
    EXPECT_EQ(piece.verts, (std::vector<Vec3>{{5, 5, 5}, {6, 6, 6}}));
    EXPECT_EQ(piece.lines, source.lines);
    EXPECT_EQ(piece.textures, source.textures);
    // Frames are keyed by texture index, so they only fit together with the same texture list in
    // the same order.
    EXPECT_EQ(piece.frames, source.frames);
    EXPECT_EQ(piece.lvl0, source.lvl0);
    EXPECT_EQ(piece.attr, source.attr);
}
