/*
 * Reads a mesh from an IFF file: vertices, polygons with their texture mappings, lines, textures,
 * detail levels and attributes. The file is parsed once into an index from chunk path to byte
 * spans, and the readers then fetch their records from the raw data through those spans. Within
 * each polygon group the mappings are collected before the faces, because a mapping names its
 * polygon by number and is attached as that polygon is built. Only a missing vertex chunk or an
 * animated texture without frames is rejected here by an explicit check.
 */
#include "core/render/EORMesh.hpp"

#include <algorithm>

#include "core/data/IFF.hpp"

namespace tarnveil {

namespace {

struct ChunkSpan {
    std::int64_t offset = 0;
    std::int64_t size = 0;

    // Rounds down, so an incomplete record at the end of a chunk is not read.
    std::int64_t count(std::int64_t recordSize) const { return size / recordSize; }
};

// Leaf chunks by path ("/REAL/APPR/POLY/VERT"): containers contribute their form type, leaves their id.
class ChunkIndex {
  public:
    explicit ChunkIndex(const std::vector<IFFNode>& top) { add(top, ""); }

    // Gives the spans of that path in file order. An unknown path yields a shared empty list, so
    // callers can loop over optional chunks without checking first.
    const std::vector<ChunkSpan>& exact(const std::string& path) const {
        static const std::vector<ChunkSpan> none;
        auto it = byPath_.find(path);
        return it == byPath_.end() ? none : it->second;
    }

    bool has(const std::string& path) const { return byPath_.count(path) != 0; }

    // Searches in the order in which paths first appeared in the file; iterating the map would
    // give alphabetical order and could pick another chunk.
    std::optional<ChunkSpan> firstEndingWith(const std::string& suffix) const {
        for (const std::string& path : order_)
            if (path.size() >= suffix.size() &&
                path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
                return byPath_.at(path).front();
        return std::nullopt;
    }

  private:
    void add(const std::vector<IFFNode>& nodes, const std::string& parent) {
        for (const IFFNode& node : nodes) {
            const std::string path = parent + "/" + (node.isContainer() ? node.type.value_or("") : node.id);
            if (node.isContainer()) {
                add(*node.children, path);
                continue;
            }
            // Repeated paths add a span to the same entry, but the path enters the order list only
            // the first time.
            auto [it, fresh] = byPath_.try_emplace(path);
            if (fresh) order_.push_back(path);
            it->second.push_back({node.offset, node.size});
        }
    }

    std::map<std::string, std::vector<ChunkSpan>> byPath_;
    std::vector<std::string> order_;
};

// Both ends are clamped to the data, so a range running past it gives a shorter or empty result:
// 90 to 120 of 100 bytes gives 10 bytes. Pixels cut this way can be fewer than width times height.
Bytes clampedSlice(std::int64_t from, std::int64_t to, ByteView data) {
    const auto size = static_cast<std::int64_t>(data.size());
    const std::int64_t lo = std::clamp<std::int64_t>(from, 0, size);
    const std::int64_t hi = std::clamp<std::int64_t>(to, lo, size);
    return Bytes(data.begin() + lo, data.begin() + hi);
}

struct Mapping {
    int tex = 0;
    std::vector<int> uv;
};

// Texture mappings by polygon number; a later record for the same number replaces the earlier one.
class Mappings {
  public:
    // Each slot holds an index into the records, or -1 for a polygon without a mapping. Setting
    // number 7 first grows the slots to 8 and stores 0 in the last one; setting 7 again overwrites
    // record 0.
    void set(std::size_t number, Mapping m) {
        if (number >= slots_.size()) slots_.resize(number + 1, -1);
        if (slots_[number] < 0) {
            slots_[number] = static_cast<std::int32_t>(records_.size());
            records_.push_back(std::move(m));
        } else {
            records_[static_cast<std::size_t>(slots_[number])] = std::move(m);
        }
    }

    // Every polygon number is counted once, so its mapping can be handed over.
    void applyTo(std::int64_t number, EORPoly& p) {
        // A polygon without a mapping keeps its texture fields as they were.
        if (number < 0 || static_cast<std::size_t>(number) >= slots_.size() || slots_[number] < 0) return;
        Mapping& m = records_[static_cast<std::size_t>(slots_[number])];
        p.tex = m.tex;
        p.uv = std::move(m.uv);
    }

  private:
    std::vector<std::int32_t> slots_;
    std::vector<Mapping> records_;
};

const std::string kPoly = "/REAL/APPR/POLY";

// Reads the compact form, where triangle number, vertex indices and texture coordinates are single
// bytes. A mapping can therefore name only triangles 0 to 255.
void readTriangleList(const ChunkIndex& index, ByteView data, std::vector<EORPoly>& polys) {
    Mappings maps;
    for (const ChunkSpan& c : index.exact(kPoly + "/TRIS/UVXY"))
        for (std::int64_t i = 0, n = c.count(8); i < n; ++i) {
            const std::int64_t at = c.offset + 8 * i;
            Mapping m;
            const int triangle = readU8(at, data);
            m.tex = readU8(at + 1, data);
            for (int k = 0; k < 6; ++k) m.uv.push_back(readU8(at + 2 + k, data));
            maps.set(triangle, std::move(m));
        }
    // The number runs on across chunks: if the first holds 10 triangles, the second starts at 10.
    int counted = 0;
    for (const ChunkSpan& c : index.exact(kPoly + "/TRIS/VTRI"))
        for (std::int64_t i = 0, n = c.count(8); i < n; ++i, ++counted) {
            const std::int64_t at = c.offset + 8 * i;
            EORPoly p;
            p.kind = readU8(at, data);
            p.vi = {readU8(at + 1, data), readU8(at + 2, data), readU8(at + 3, data)};
            p.color = readU8(at + 4, data);
            maps.applyTo(counted, p);
            polys.push_back(std::move(p));
        }
}

// Reads the 16-bit form for triangles and quads alike. With 3 corners a mapping takes 16 bytes and
// a face 8; with 4 corners they take 20 and 10. Numbering starts at 0 in each call, so face 0 of
// one group never receives a mapping of the other.
void readFaces(const ChunkIndex& index, ByteView data, const std::string& group, int corners,
               std::vector<EORPoly>& polys) {
    const std::int64_t mapSize = 4 + 4 * corners;
    Mappings maps;
    for (const ChunkSpan& c : index.exact(kPoly + "/" + group + "/MAPS"))
        for (std::int64_t i = 0, n = c.count(mapSize); i < n; ++i) {
            const std::int64_t at = c.offset + mapSize * i;
            Mapping m;
            const int face = readU16LE(at, data);
            m.tex = readU16LE(at + 2, data);
            m.uv.reserve(static_cast<std::size_t>(2 * corners));
            for (int k = 0; k < 2 * corners; ++k) m.uv.push_back(readU16LE(at + 4 + 2 * k, data));
            maps.set(face, std::move(m));
        }
    const std::int64_t faceSize = 2 + 2 * corners;
    std::int64_t counted = 0;
    for (const ChunkSpan& c : index.exact(kPoly + "/" + group + "/FACE"))
        for (std::int64_t i = 0, n = c.count(faceSize); i < n; ++i, ++counted) {
            const std::int64_t at = c.offset + faceSize * i;
            EORPoly p;
            p.kind = readU8(at, data);
            p.color = readU8(at + 1, data);
            p.vi.reserve(static_cast<std::size_t>(corners));
            for (int k = 0; k < corners; ++k) p.vi.push_back(readU16LE(at + 2 + 2 * k, data));
            maps.applyTo(counted, p);
            polys.push_back(std::move(p));
        }
}

EORTexture textureHeader(const ChunkSpan& c, ByteView data) {
    EORTexture t;
    t.name = cString(c.offset, c.offset + 8, data);
    t.width = readU16LE(c.offset + 8, data);
    t.height = readU16LE(c.offset + 10, data);
    return t;
}

// Still textures are all listed before animated ones, whatever their order in the file, so a
// texture's number is its place in that combined list.
void readTextures(const ChunkIndex& index, ByteView data, const std::string& txms, EORMesh& mesh) {
    for (const ChunkSpan& c : index.exact(txms + "/TXMP")) {
        EORTexture t = textureHeader(c, data);
        // Widened before multiplying, because two 16-bit sizes can give a product beyond 32-bit
        // signed range.
        const std::int64_t area = std::int64_t{t.width} * t.height;
        t.pixels = clampedSlice(c.offset + 12, c.offset + 12 + area, data);
        mesh.textures.push_back(std::move(t));
    }
    for (const ChunkSpan& c : index.exact(txms + "/TXMA")) {
        EORTexture t = textureHeader(c, data);
        const std::int64_t count = readU16LE(c.offset + 12, data);
        // Without this check, taking the first frame below would read from an empty list.
        if (count == 0) throw FormatError("TXMA without frames");
        const std::int64_t area = std::int64_t{t.width} * t.height;
        std::vector<Bytes> frames;
        for (std::int64_t i = 0; i < count; ++i) {
            // Frames lie back to back after the 14-byte header: at 16 by 8 pixels, frame 2 starts
            // 14 + 2 * 128 = 270 bytes into the chunk.
            const std::int64_t from = c.offset + 14 + i * area;
            frames.push_back(clampedSlice(from, from + area, data));
        }
        // The first frame is copied before the list is moved away. The key is the number the
        // texture is about to receive, so it must be taken before the texture is appended.
        t.pixels = frames.front();
        mesh.frames[static_cast<int>(mesh.textures.size())] = std::move(frames);
        mesh.textures.push_back(std::move(t));
    }
}

} // namespace

EORMesh::EORMesh(ByteView data) {
    const ChunkIndex index(IFF::parse(data));

    const auto vert = index.firstEndingWith("/VERT");
    if (!vert) throw FormatError("EOR without VERT");
    for (std::int64_t i = 0, n = vert->count(12); i < n; ++i) {
        const std::int64_t at = vert->offset + 12 * i;
        Vec3 v;
        for (int k = 0; k < 3; ++k) v[k] = readI32LE(at + 4 * k, data);
        verts.push_back(v);
    }

    // The compact triangle list also decides where textures are looked for further down. The order
    // of these calls fixes the polygon numbers in the mesh: compact triangles, then triangle
    // faces, then quads.
    const bool triangleList = index.has(kPoly + "/TRIS/VTRI");
    if (triangleList) readTriangleList(index, data, polys);
    readFaces(index, data, "TRIS", 3, polys);
    readFaces(index, data, "QUAD", 4, polys);

    for (const ChunkSpan& c : index.exact(kPoly + "/LINE/FACE"))
        for (std::int64_t i = 0, n = c.count(6); i < n; ++i) {
            const std::int64_t at = c.offset + 6 * i;
            lines.push_back(
                {readU8(at, data), readU8(at + 1, data), readU16LE(at + 2, data), readU16LE(at + 4, data)});
        }

    readTextures(index, data, triangleList ? kPoly + "/TRIS/TXMS" : kPoly + "/TXMS", *this);

    if (const auto levels = index.firstEndingWith("/DETA/LVL0"))
        for (std::int64_t i = 0, n = levels->count(2); i < n; ++i)
            lvl0.push_back(readU16LE(levels->offset + 2 * i, data));

    if (const auto a = index.firstEndingWith("/ATTR"))
        attr = clampedSlice(a->offset, a->offset + a->size, data);
}

// Builds a mesh from new polygons and vertices with the source's other data. Textures and frames
// are copied whole, so texture numbers in the polygons stay valid; their vertex numbers must refer
// to the vertices passed along with them.
EORMesh EORMesh::piecesOf(const EORMesh& source, std::vector<EORPoly> polys, std::vector<Vec3> verts) {
    EORMesh mesh;
    mesh.verts = std::move(verts);
    mesh.polys = std::move(polys);
    mesh.lines = source.lines;
    mesh.textures = source.textures;
    mesh.frames = source.frames;
    mesh.lvl0 = source.lvl0;
    mesh.attr = source.attr;
    return mesh;
}

} // namespace tarnveil
