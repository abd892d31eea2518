#include "core/render/CelList.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "core/data/GameText.hpp"
#include "core/render/Compositor.hpp"
#include "core/render/Scene.hpp"
#include "core/render/Shading.hpp"
#include "core/render/TextureAnimation.hpp"

namespace tarnveil {

namespace {
constexpr std::int64_t kFlatOrderBase = 1000000;
constexpr std::int64_t kFigureOrderStride = 100000;
constexpr std::size_t kSameMeshLookBack = 16;
// Lists shorter than this are merge sorted.
constexpr std::size_t kRadixFrom = 256;
// Buckets of at most this many cels are insertion sorted.
constexpr std::uint32_t kInsertedMost = 32;

// Insertion-sorted runs, then bottom-up merges; a cel moves ahead only when strictly before. Defined for any
// depths, NaN included.
void mergeSort(std::vector<Cel>& cels) {
    const std::size_t n = cels.size();
    constexpr std::size_t kRun = 16;
    Cel* src = cels.data();
    for (std::size_t lo = 0; lo < n; lo += kRun) {
        const std::size_t hi = std::min(lo + kRun, n);
        for (std::size_t i = lo + 1; i < hi; ++i) {
            const Cel c = src[i];
            std::size_t j = i;
            for (; j > lo && paintedBefore(c, src[j - 1]); --j) src[j] = src[j - 1];
            src[j] = c;
        }
    }
    std::vector<Cel> buffer(n);
    Cel* dst = buffer.data();
    for (std::size_t width = kRun; width < n; width *= 2) {
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            const std::size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            std::size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) dst[k++] = paintedBefore(src[j], src[i]) ? src[j++] : src[i++];
            while (i < mid) dst[k++] = src[i++];
            while (j < hi) dst[k++] = src[j++];
        }
        std::swap(src, dst);
    }
    if (src != cels.data()) std::copy(src, src + n, cels.data());
}

bool kindAndOrderAscend(const std::vector<Cel>& cels) {
    for (std::size_t i = 1; i < cels.size(); ++i) {
        const Cel& a = cels[i - 1];
        const Cel& b = cels[i];
        if (a.kind > b.kind || (a.kind == b.kind && a.order > b.order)) return false;
    }
    return true;
}

// Larger depths give smaller keys; -0 counts as 0, as the comparison of doubles has it.
std::uint64_t farFirstKey(double depth) {
    const auto bits = std::bit_cast<std::uint64_t>(depth == 0 ? 0.0 : depth);
    const std::uint64_t ascending = bits >> 63 ? ~bits : bits | (std::uint64_t(1) << 63);
    return ~ascending;
}

// A cel as first met: its depth and what it stands for, before its place in the order is known. `fig` is the
// figure of a polygon, or one of the two marks below.
struct Pending {
    double depth;
    int fig;
    int poly;
};
constexpr int kSpriteMark = -1;
constexpr int kFlatMark = -2;

Cel celOf(const Pending& p) {
    if (p.fig >= 0)
        return {p.depth, 1, static_cast<std::int64_t>(p.fig) * kFigureOrderStride + p.poly, p.fig, p.poly, false};
    if (p.fig == kSpriteMark) return {p.depth, 0, p.poly, 0, p.poly, false};
    return {p.depth, 0, kFlatOrderBase + p.poly, 0, p.poly, true};
}

// Working space of the depth sort, kept between frames so that sorting allocates nothing once warm.
struct SortSpace {
    std::vector<std::uint64_t> keys;
    std::vector<std::uint32_t> order;
    std::vector<std::uint32_t> buckets;
    std::vector<std::uint32_t> start;
    std::vector<Cel> sorted;
    std::vector<Pending> pending;
};

SortSpace& sortSpace() {
    thread_local SortSpace space;
    return space;
}

void gatherInOrder(std::vector<Cel>& cels, SortSpace& space) {
    const std::size_t n = cels.size();
    std::vector<Cel>& sorted = space.sorted;
    sorted.resize(n);
    const std::uint32_t* order = space.order.data();
    for (std::size_t i = 0; i < n; ++i) sorted[i] = cels[order[i]];
    cels.swap(sorted);
}

// The farthest and nearest depth of a list, and whether all its depths are finite.
struct DepthRange {
    double farthest = 0;
    double nearest = 0;
    bool finite = true;

    void add(double d) {
        finite &= std::isfinite(d);
        farthest = d > farthest ? d : farthest;
        nearest = d < nearest ? d : nearest;
    }
};

DepthRange depthRange(const std::vector<Cel>& cels) {
    DepthRange range{cels[0].depth, cels[0].depth, true};
    for (const Cel& c : cels) range.add(c.depth);
    return range;
}

// Buckets by depth: as many as cels, each covering an equal stretch from the farthest depth on. A rounded
// difference and product never turn a nearer depth into an earlier bucket, so the buckets are in painting order;
// depths outside the stretch fall in the first or last bucket.
using Depths2 = double __attribute__((vector_size(16)));
using Buckets2 = std::int32_t __attribute__((vector_size(8)));

struct DepthBuckets {
    double farthest = 0;
    double scale = 0;
    double last = 0;

    // None where the stretch defies the arithmetic or is empty.
    static std::optional<DepthBuckets> over(double farthest, double nearest, std::size_t n) {
        const double stretch = farthest - nearest;
        const double scale = static_cast<double>(n) / stretch;
        if (n > std::numeric_limits<std::int32_t>::max() || !std::isfinite(farthest) || !std::isfinite(nearest) ||
            !std::isfinite(stretch) || !(stretch > 0) || !std::isfinite(scale) || !(scale > 0))
            return std::nullopt;
        return DepthBuckets{farthest, scale, static_cast<double>(n - 1)};
    }

    // For any depth but NaN; infinities go first or last. Clamped as a double, so that no conversion
    // overflows; the products then lie between 0 and n - 1, where a signed conversion, cheaper than an unsigned
    // one, gives the same bucket.
    std::uint32_t of(double depth) const {
        double x = (farthest - depth) * scale;
        x = x > 0 ? x : 0;
        x = x < last ? x : last;
        return static_cast<std::uint32_t>(static_cast<std::int64_t>(x));
    }

    // `of` of two depths at once, to the bit: below 2^31 buckets a 32-bit conversion gives the same numbers.
    Buckets2 of(Depths2 depth) const {
        Depths2 x = (farthest - depth) * scale;
        x = x > 0 ? x : 0;
        x = x < last ? x : last;
        return __builtin_convertvector(x, Buckets2);
    }
};

// Turns the counts of the buckets, start[b + 1] for bucket b, into each bucket's first place; gives the
// largest count.
std::uint32_t bucketStarts(std::uint32_t* start, std::size_t n) {
    std::uint32_t fullest = 0, sum = 0;
    for (std::size_t b = 1; b <= n; ++b) {
        fullest = std::max(fullest, start[b]);
        sum += start[b];
        start[b] = sum;
    }
    return fullest;
}

// Stable insertion of out[hi - 1] among out[lo .. hi - 1] by depth.
inline void insertLast(Cel* out, std::size_t lo, std::size_t hi) {
    std::size_t j = hi - 1;
    if (j == lo || !(out[j].depth > out[j - 1].depth)) return;
    const Cel it = out[j];
    do {
        out[j] = out[j - 1];
        --j;
    } while (j > lo && it.depth > out[j - 1].depth);
    out[j] = it;
}

// Puts each of the n buckets in order by depth, keeping cel order among equal depths; bucket b holds
// out[start[b] .. start[b + 1]), its cels still in list order.
void sortBuckets(Cel* out, const std::uint32_t* start, std::size_t n) {
    for (std::size_t b = 0; b < n; ++b) {
        const std::size_t lo = start[b], hi = start[b + 1];
        if (hi - lo <= kInsertedMost)
            for (std::size_t i = lo + 2; i <= hi; ++i) insertLast(out, lo, i);
        else
            std::stable_sort(out + lo, out + hi, [](const Cel& x, const Cel& y) { return x.depth > y.depth; });
    }
}

// Writes the cels of in[0 .. count) to `out` in painting order by depth, over `slots` buckets: one counting pass
// puts the records' numbers in their buckets in list order, the cels are written in that order, and each bucket,
// a few cels as a rule, is put in order by depth.
template <class Record, class ToCel>
void bucketSortInto(const Record* in, std::size_t count, std::size_t slots, const DepthBuckets& buckets, Cel* out,
                    ToCel toCel) {
    SortSpace& space = sortSpace();
    space.buckets.resize(count);
    space.order.resize(count);
    space.start.assign(slots + 2, 0);
    std::uint32_t* bucket = space.buckets.data();
    std::uint32_t* order = space.order.data();
    std::uint32_t* start = space.start.data();
    // Bucket numbers in a pass of their own, two at a time.
    std::size_t i = 0;
    for (; i + 1 < count; i += 2) {
        const Buckets2 b = buckets.of(Depths2{in[i].depth, in[i + 1].depth});
        std::memcpy(bucket + i, &b, sizeof b);
        ++start[b[0] + 1];
        ++start[b[1] + 1];
    }
    if (i < count) {
        bucket[i] = buckets.of(in[i].depth);
        ++start[bucket[i] + 1];
    }
    const std::uint32_t fullest = bucketStarts(start, slots);
    // Filled from the back, the place after each bucket falls to its first place: bucket b then holds
    // order[start[b + 1] .. start[b + 2]). The numbers are small, so the scattered writes stay in the nearest
    // cache, and the cels, written after, are written in a row.
    for (std::size_t i = count; i-- > 0;) order[--start[bucket[i] + 1]] = static_cast<std::uint32_t>(i);
    start[slots + 1] = static_cast<std::uint32_t>(count);
    if (fullest > kInsertedMost) {
        for (std::size_t k = 0; k < count; ++k) out[k] = toCel(in[order[k]]);
        sortBuckets(out, start + 1, slots);
        return;
    }
    // No cel is nearer than one in an earlier bucket, so an insertion never moves a cel out of its bucket. The
    // last cel written stays last when one goes in before it, so its depth is at hand.
    double last = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < count; ++k) {
        const Record& r = in[order[k]];
        if (r.depth > last) [[unlikely]] {
            std::size_t j = k;
            do {
                out[j] = out[j - 1];
                --j;
            } while (j > 0 && r.depth > out[j - 1].depth);
            out[j] = toCel(r);
            continue;
        }
        out[k] = toCel(r);
        last = r.depth;
    }
}

// A stable sort on finite depths alone, which then order as their keys do. False, with the cels untouched,
// where some depth is not finite or the stretch defies the arithmetic.
bool sortFiniteByDepth(std::vector<Cel>& cels, const DepthRange& range) {
    const std::size_t n = cels.size();
    if (!range.finite) return false;
    if (range.farthest == range.nearest) return true; // one depth: already in order
    const auto buckets = DepthBuckets::over(range.farthest, range.nearest, n);
    if (!buckets) return false;
    SortSpace& space = sortSpace();
    space.sorted.resize(n);
    bucketSortInto(cels.data(), n, n, *buckets, space.sorted.data(), [](const Cel& c) { return c; });
    cels.swap(space.sorted);
    return true;
}

// A stable sort on the depth alone, for any depths. The keys share every bit above the highest one in which any
// two differ; the 11 bits from there down pick a bucket, one counting pass fills the buckets in cel order, and
// each bucket is put in order by the whole key, keeping cel order among equal keys.
void sortByDepth(std::vector<Cel>& cels, const DepthRange& range) {
    if (sortFiniteByDepth(cels, range)) return;
    constexpr int kDigitBits = 11;
    const std::size_t n = cels.size();
    SortSpace& space = sortSpace();
    std::vector<std::uint64_t>& keys = space.keys;
    keys.resize(n);
    std::uint64_t differ = 0;
    for (std::size_t i = 0; i < n; ++i) {
        keys[i] = farFirstKey(cels[i].depth);
        differ |= keys[i] ^ keys[0];
    }
    if (differ == 0) return; // one depth: already in order
    const int high = 63 - std::countl_zero(differ);
    const int shift = std::max(high + 1 - kDigitBits, 0);
    const auto digit = [&](std::size_t i) { return static_cast<std::size_t>((keys[i] >> shift) & 0x7FF); };

    std::array<std::uint32_t, (1 << kDigitBits) + 1> start{};
    for (std::size_t i = 0; i < n; ++i) ++start[digit(i) + 1];
    for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
    std::vector<std::uint32_t>& order = space.order;
    order.resize(n);
    {
        std::array<std::uint32_t, (1 << kDigitBits) + 1> next = start;
        for (std::size_t i = 0; i < n; ++i) order[next[digit(i)]++] = static_cast<std::uint32_t>(i);
    }
    const auto before = [&](std::uint32_t x, std::uint32_t y) {
        return keys[x] < keys[y] || (keys[x] == keys[y] && x < y);
    };
    for (std::size_t b = 0; b + 1 < start.size(); ++b) {
        const std::size_t lo = start[b], hi = start[b + 1];
        if (hi - lo > 32) {
            std::sort(order.begin() + static_cast<std::ptrdiff_t>(lo), order.begin() + static_cast<std::ptrdiff_t>(hi),
                      before);
            continue;
        }
        for (std::size_t i = lo + 1; i < hi; ++i) {
            const std::uint32_t it = order[i];
            std::size_t j = i;
            for (; j > lo && keys[it] < keys[order[j - 1]]; --j) order[j] = order[j - 1];
            order[j] = it;
        }
    }
    gatherInOrder(cels, space);
}

} // namespace

namespace {

// Cels built in ascending kind and order need only a stable sort by depth for the full order. Large lists take
// the bucket sort; small ones, or any other input, the merge sort with the whole comparison.
void sortCels(std::vector<Cel>& cels, bool ascending) {
    if (cels.size() >= kRadixFrom && cels.size() <= 0xFFFFFFFF && (ascending || kindAndOrderAscend(cels)))
        sortByDepth(cels, depthRange(cels));
    else if (cels.size() > 1)
        mergeSort(cels);
}

} // namespace

void sortCels(std::vector<Cel>& cels) { sortCels(cels, false); }

namespace {

void texturePixelsInto(const EORMesh& mesh, const TextureFrames& anim, std::vector<ByteView>& out) {
    out.clear();
    out.reserve(mesh.textures.size());
    for (std::size_t i = 0; i < mesh.textures.size(); ++i) {
        const EORTexture& texture = mesh.textures[i];
        const auto animated = mesh.frames.find(static_cast<int>(i));
        if (animated == mesh.frames.end() || animated->second.empty()) {
            out.emplace_back(texture.pixels);
            continue;
        }
        const std::vector<Bytes>& frames = animated->second;
        const auto entry = anim.find(textureAnimKey(texture.name));
        std::int64_t n = entry == anim.end() ? 0 : entry->second;
        n = std::clamp<std::int64_t>(n, 0, static_cast<std::int64_t>(frames.size()) - 1);
        out.emplace_back(frames[static_cast<std::size_t>(n)]);
    }
}

// Adds the cels of figure f's polygons to `pending` from `used` on, and gives the new end. A polygon with a
// corner outside `points`, or a corner depth that is not finite, gets no cel. The corners are read from the
// mesh's paint records, and from the mesh only past the fourth.
std::size_t polygonCels(const EORMesh& mesh, const PolygonPaint* records, std::span<const Vec3> points, int f,
                        Pending* pending, std::size_t used) {
    const std::size_t pointCount = points.size();
    const Vec3* point = points.data();
    const std::size_t polyCount = mesh.polys.size();
    for (std::size_t p = 0; p < polyCount; ++p) {
        const PolygonPaint& r = records[p];
        // A negative index converts to a size beyond any list.
        const std::uint32_t* four = r.corner;
        const int* many = r.sides > 4 ? mesh.polys[p].vi.data() : nullptr;
        const auto at = [&](std::size_t k) -> std::size_t {
            return many ? static_cast<std::size_t>(many[k]) : four[k];
        };
        std::size_t corners = r.sides;
        double sum = 0;
        if (corners == 3) {
            const std::size_t a = four[0], b = four[1], c = four[2];
            if (std::max({a, b, c}) >= pointCount) continue;
            // Added from the first corner on: three -0 give -0 rather than 0, which compares as the same depth.
            sum = point[a][2] + point[b][2] + point[c][2];
            if (std::isfinite(sum)) {
                pending[used++] = {sum / 3, f, static_cast<int>(p)};
                continue;
            }
        } else {
            // Fewer than three corners paint nothing, so they need no place in the order either.
            if (corners < 3) continue;
            if (many) corners = mesh.polys[p].vi.size();
            std::size_t k = 0;
            for (; k < corners && at(k) < pointCount; ++k) sum += point[at(k)][2];
            if (k < corners) continue;
        }
        // A finite sum has only finite terms; a sum that is not finite is checked corner by corner, as finite
        // depths may also add up beyond the largest double.
        if (!std::isfinite(sum)) {
            std::size_t k = 0;
            while (k < corners && std::isfinite(point[at(k)][2])) ++k;
            if (k < corners) continue;
        }
        const double depth = sum / static_cast<double>(corners);
        pending[used++] = {depth, f, static_cast<int>(p)};
    }
    return used;
}

// Builds the cels into `out`, whose lists keep their room from an earlier frame. Large lists, built with
// ascending orders, are sorted on the way: small records of depth and origin are built first, their buckets
// counted over the depth span of the projected vertices, and each cel is written once, in painting order.
void buildCelsInto(const std::vector<Compositor::Sprite>& sprites, const std::optional<Camera>& camera,
                   const std::vector<DrawFigure>& figures, const std::vector<FlatCel>& flats, CelList& out) {
    std::size_t total = sprites.size() + flats.size();
    // Orders ascend as built while no list outgrows its stride.
    bool ascending = sprites.size() <= static_cast<std::size_t>(kFlatOrderBase);
    if (camera)
        for (const DrawFigure& f : figures)
            if (f.mesh) {
                total += f.mesh->polys.size();
                ascending &= f.mesh->polys.size() <= static_cast<std::size_t>(kFigureOrderStride);
            }
    SortSpace& space = sortSpace();
    space.pending.resize(total);
    Pending* pending = space.pending.data();
    std::size_t used = 0;

    // The depth range of the sprites and the flats, NaN left out, and apart from it the span of the figures'
    // projected vertices.
    DepthRange range{-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), true};
    for (std::size_t k = 0; k < sprites.size(); ++k) {
        pending[used++] = {static_cast<double>(sprites[k].depth), kSpriteMark, static_cast<int>(k)};
        range.add(pending[used - 1].depth);
    }
    for (std::size_t k = 0; k < flats.size(); ++k) {
        pending[used++] = {flats[k].depth, kFlatMark, static_cast<int>(k)};
        range.add(flats[k].depth);
    }

    Scene::DepthSpan shapes;
    // The inner lists keep their room from the last frame.
    const std::size_t shown = camera ? figures.size() : 0;
    out.projected.resize(shown);
    out.colors.resize(shown);
    out.texturePixels.resize(shown);
    out.paintsFrom.resize(shown);
    out.paints.clear();
    out.paintUVs.clear();
    for (std::size_t f = 0; f < shown; ++f) {
        const DrawFigure& figure = figures[f];
        std::vector<Vec3>& projected = out.projected[f];
        projected.resize(figure.world.size());
        // NaN depths are left out of the range; their polygons get no cel.
        const Scene::DepthSpan span =
            Scene::projectAll(figure.world.data(), figure.world.size(), *camera, projected.data());
        shapes.farthest = span.farthest > shapes.farthest ? span.farthest : shapes.farthest;
        shapes.nearest = span.nearest < shapes.nearest ? span.nearest : shapes.nearest;
        std::vector<int>& colors = out.colors[f];
        if (!figure.mesh) {
            colors.clear();
            out.texturePixels[f].clear();
            out.paintsFrom[f] = 0;
            continue;
        }
        const EORMesh& mesh = *figure.mesh;
        // Figures of one type share their mesh, and so its colours; a few figures back is far enough.
        std::size_t same = f;
        for (std::size_t g = f; g > 0 && f - g < kSameMeshLookBack && same == f; --g)
            if (figures[g - 1].mesh == figure.mesh) same = g - 1;
        if (same != f) {
            colors = out.colors[same];
            out.paintsFrom[f] = out.paintsFrom[same];
        } else {
            colors.clear();
            for (const EORPoly& poly : mesh.polys)
                colors.push_back(Shading::isTextured(poly.tex, poly.uv, mesh.textures.size())
                                     ? poly.color
                                     : Shading::rampStart(poly.color));
            out.paintsFrom[f] = out.paints.size();
            Compositor::paintRecords(mesh, colors, out.paints, out.paintUVs);
        }
        texturePixelsInto(mesh, figure.anim, out.texturePixels[f]);
    }

    for (std::size_t f = 0; f < shown; ++f)
        if (figures[f].mesh)
            used = polygonCels(*figures[f].mesh, out.paints.data() + out.paintsFrom[f], out.projected[f],
                               static_cast<int>(f), pending, used);

    // The buckets cover the figures' depths, where the cels are many, so that few share a bucket; sprites and
    // flats beyond them go in the first or the last. Without such a span, they cover the depths of all.
    std::optional<DepthBuckets> buckets;
    if (ascending && range.finite && total >= kRadixFrom && total <= 0xFFFFFFFF) {
        buckets = DepthBuckets::over(shapes.farthest, shapes.nearest, total);
        if (!buckets)
            buckets = DepthBuckets::over(std::max(range.farthest, shapes.farthest),
                                         std::min(range.nearest, shapes.nearest), total);
    }
    if (!buckets) {
        out.cels.resize(used);
        std::transform(pending, pending + used, out.cels.begin(), celOf);
        sortCels(out.cels, ascending);
        return;
    }

    // Sized for the cels built: the list, warm from the last frame, is then already about as long, and its cels
    // are not set to zero only to be written again.
    out.cels.resize(used);
    bucketSortInto(pending, used, total, *buckets, out.cels.data(), celOf);
}

} // namespace

CelList Compositor::buildCels(const std::optional<Camera>& camera, const std::vector<DrawFigure>& figures,
                              const std::vector<FlatCel>& flats) const {
    CelList out;
    buildCelsInto(sprites, camera, figures, flats, out);
    return out;
}

void Compositor::buildCels(const std::optional<Camera>& camera, const std::vector<DrawFigure>& figures,
                           const std::vector<FlatCel>& flats, CelList& into) const {
    buildCelsInto(sprites, camera, figures, flats, into);
}

void Compositor::render(const std::optional<Camera>& camera, const std::vector<DrawFigure>& figures,
                        const SpriteFrames& spriteFrames, const std::vector<FlatCel>& flats,
                        Framebuffer& into) const {
    // Kept from frame to frame, so that a steady scene allocates nothing. Its texture views point into
    // meshes that may be gone after this frame; they are only read while painting it.
    thread_local CelList list;
    buildCelsInto(sprites, camera, figures, flats, list);
    into.palette = palette;
    into.clear(0);
    // What a figure's polygons are painted from, looked up once per frame instead of once per polygon. Only
    // figures with polygon cels, hence with a mesh, are read.
    thread_local std::vector<PolygonSource> sources;
    thread_local std::vector<std::vector<ScreenPoint>> points;
    thread_local std::vector<std::vector<TexturePaint>> textures;
    sources.resize(list.projected.size());
    if (points.size() < sources.size()) points.resize(sources.size());
    if (textures.size() < sources.size()) textures.resize(sources.size());
    for (std::size_t f = 0; f < sources.size(); ++f) {
        screenPoints(list.projected[f], points[f]);
        if (figures[f].mesh) paintTextures(*figures[f].mesh, list.texturePixels[f], textures[f]);
        sources[f] = {list.paints.data() + list.paintsFrom[f], list.paintUVs.data(), textures[f], points[f]};
    }
    const std::span<const Cel> cels = list.cels;
    for (std::size_t i = 0; i < cels.size();) {
        const Cel& cel = cels[i];
        const auto k = static_cast<std::size_t>(cel.poly);
        if (cel.flat) {
            into.blit(flats[k].frame, flats[k].x, flats[k].y);
        } else if (cel.kind == 1) {
            i += paintPolygons(cels.subspan(i), sources, into);
            continue;
        } else if (const auto frame = spriteFrame(sprites[k], spriteFrames)) {
            // Room layers carry their place on screen in their hot spot.
            into.blit(sprites[k].frames[*frame], 0, 0);
        }
        ++i;
    }
}

std::vector<ByteView> Compositor::texturePixels(const EORMesh& mesh, const TextureFrames& anim) {
    std::vector<ByteView> out;
    texturePixelsInto(mesh, anim, out);
    return out;
}

} // namespace tarnveil
