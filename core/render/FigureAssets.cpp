/*
 * Loads what a figure type's BED file names and moves the mesh's vertices with its limbs. The
 * constructor goes through bedPath for the mesh, skeleton and skin, which must be there, while
 * motion files and the .COL file may be absent. Posing evaluates the skeleton twice, once without
 * a frame for the rest pose and once with the wanted frame, and passes both to poseVertices. The
 * vertex loop exists in two builds, and one is chosen when the program initialises.
 */
#include "core/render/FigureAssets.hpp"

#include <algorithm>
#include <set>

#include "core/data/GameText.hpp"

namespace tarnveil {

FigureAssets::FigureAssets(std::string figureType, const GameFolder& game) : type(std::move(figureType)) {
    // Uses the member `type`, since the parameter was moved from in the initialiser list.
    const Bed bed = Bed::fromData(game.read("BODY/" + type + ".BED"));
    mesh = EORMesh(game.read(bedPath("REAL", bed, type)));
    skeleton = Skeleton(game.read(bedPath("SKEL", bed, type)));
    skin = Skin(game.read(bedPath("SKIN", bed, type)));

    // LIST wins whenever the key is present, so even an empty LIST keeps MOTN from being used.
    const std::vector<std::string>* files = nullptr;
    if (auto it = bed.entries.find("LIST"); it != bed.entries.end())
        files = &it->second;
    else if (auto it2 = bed.entries.find("MOTN"); it2 != bed.entries.end())
        files = &it2->second;
    // Spans all files, so a "Walk" in the first file makes a "WALK" in a later one a duplicate,
    // and the later one is dropped.
    std::set<std::string> taken;
    if (files)
        for (const std::string& file : *files) {
            const auto found = game.resolve("BODY/" + file);
            // A file that does not resolve is skipped, but an error while reading or parsing one
            // leaves the constructor.
            if (!found) continue;
            for (Motion& m : Motion::load(readWholeFile(*found))) {
                m.name = GameText::upper(m.name);
                if (taken.insert(m.name).second) motions.push_back(std::move(m));
            }
        }

    if (const auto colFile = game.resolve("BODY/" + type + ".COL"))
        col = ColVolume::load(readWholeFile(*colFile));
}

std::string FigureAssets::bedPath(const std::string& key, const Bed& bed, const std::string& type) {
    const auto it = bed.entries.find(key);
    // An empty value list counts as a missing key, because front() below needs an element.
    if (it == bed.entries.end() || it->second.empty()) throw FormatError(type + ".BED has no " + key);
    return "BODY/" + it->second.front();
}

namespace {

// Each vertex moved from its limb's rest place and orientation to the pose's.
[[gnu::always_inline]] inline void poseInto(const Vec3* verts, const int* links, std::size_t count, std::size_t limbs,
                                            const SkeletonPose& target, const SkeletonPose& rest, Vec3* out) {
    const Vec3* restStarts = rest.starts.data();
    const Mat3* restMats = rest.mats.data();
    const Vec3* targetStarts = target.starts.data();
    const Mat3* targetMats = target.mats.data();
    for (std::size_t i = 0; i < count; ++i) {
        const int link = links[i];
        if (link < 0 || static_cast<std::size_t>(link) >= limbs) {
            // The slot is still filled, so out[i] keeps matching verts[i].
            out[i] = verts[i];
            continue;
        }
        const auto l = static_cast<std::size_t>(link);
        const Vec3& from = restStarts[l];
        // The rest start is subtracted before turning and the target start added after, so the
        // limb turns about its own start. With rest start (10,0,0), target start (10,5,0) and no
        // turning, vertex (12,0,0) becomes offset (2,0,0) and ends at (12,5,0).
        const Vec3 local = restMats[l].apply({verts[i][0] - from[0], verts[i][1] - from[1], verts[i][2] - from[2]});
        const Vec3 turned = targetMats[l].transform(local);
        const Vec3& to = targetStarts[l];
        out[i] = {turned[0] + to[0], turned[1] + to[1], turned[2] + to[2]};
    }
}

void posePlain(const Vec3* verts, const int* links, std::size_t count, std::size_t limbs, const SkeletonPose& target,
               const SkeletonPose& rest, Vec3* out) {
    poseInto(verts, links, count, limbs, target, rest, out);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same, where the processor fuses multiply and add itself rather than in a library call; a fused result is
// exact either way, so both give the same vertices.
[[gnu::target("fma")]] void poseFused(const Vec3* verts, const int* links, std::size_t count, std::size_t limbs,
                                      const SkeletonPose& target, const SkeletonPose& rest, Vec3* out) {
    // The loop must be inlined here to be compiled for the fma target.
    poseInto(verts, links, count, limbs, target, rest, out);
}

const auto poseVerticesInto = __builtin_cpu_supports("fma") ? poseFused : posePlain;
#else
const auto poseVerticesInto = posePlain;
#endif

} // namespace

std::vector<Vec3> FigureAssets::poseVertices(std::span<const Vec3> verts, std::span<const int> links,
                                             const SkeletonPose& target, const SkeletonPose& rest) {
    const std::size_t count = std::min(verts.size(), links.size());
    // The smallest of the four arrays, so one range check per vertex covers both poses.
    const std::size_t limbs =
        std::min({target.starts.size(), target.mats.size(), rest.starts.size(), rest.mats.size()});
    std::vector<Vec3> out(count);
    poseVerticesInto(verts.data(), links.data(), count, limbs, target, rest, out.data());
    return out;
}

const Motion* FigureAssets::motion(const std::string& name) const {
    // Stored names were upper-cased on loading, so plain equality is enough. The returned pointer
    // refers into `motions` and lasts only as long as that vector is unchanged.
    const std::string wanted = GameText::upper(name);
    for (const Motion& m : motions)
        if (m.name == wanted) return &m;
    return nullptr;
}

const Motion* FigureAssets::initialMotion() const {
    if (const Motion* stand = motion("STAND")) return stand;
    return motions.empty() ? nullptr : &motions.front();
}

std::vector<Vec3> FigureAssets::pose(const MotionFrame& frame) const {
    const SkeletonPose rest = Skeleton::evaluatePose(nullptr, skeleton.limbs);
    const SkeletonPose target = Skeleton::evaluatePose(&frame, skeleton.limbs);
    return poseVertices(mesh.verts, skin.links, target, rest);
}

} // namespace tarnveil
