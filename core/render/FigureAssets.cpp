#include "core/render/FigureAssets.hpp"

#include <algorithm>
#include <set>

#include "core/data/GameText.hpp"

namespace tarnveil {

FigureAssets::FigureAssets(std::string figureType, const GameFolder& game) : type(std::move(figureType)) {
    const Bed bed = Bed::fromData(game.read("BODY/" + type + ".BED"));
    mesh = EORMesh(game.read(bedPath("REAL", bed, type)));
    skeleton = Skeleton(game.read(bedPath("SKEL", bed, type)));
    skin = Skin(game.read(bedPath("SKIN", bed, type)));

    const std::vector<std::string>* files = nullptr;
    if (auto it = bed.entries.find("LIST"); it != bed.entries.end())
        files = &it->second;
    else if (auto it2 = bed.entries.find("MOTN"); it2 != bed.entries.end())
        files = &it2->second;
    std::set<std::string> taken;
    if (files)
        for (const std::string& file : *files) {
            const auto found = game.resolve("BODY/" + file);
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
    if (it == bed.entries.end() || it->second.empty()) throw FormatError(type + ".BED has no " + key);
    return "BODY/" + it->second.front();
}

std::vector<Vec3> FigureAssets::poseVertices(std::span<const Vec3> verts, std::span<const int> links,
                                             const SkeletonPose& target, const SkeletonPose& rest) {
    const std::size_t count = std::min(verts.size(), links.size());
    const std::size_t limbs =
        std::min({target.starts.size(), target.mats.size(), rest.starts.size(), rest.mats.size()});
    std::vector<Vec3> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const int link = links[i];
        if (link < 0 || static_cast<std::size_t>(link) >= limbs) {
            out.push_back(verts[i]);
            continue;
        }
        const auto l = static_cast<std::size_t>(link);
        const Vec3& from = rest.starts[l];
        const Vec3 local =
            rest.mats[l].apply({verts[i][0] - from[0], verts[i][1] - from[1], verts[i][2] - from[2]});
        const Vec3 turned = target.mats[l].transform(local);
        const Vec3& to = target.starts[l];
        out.push_back({turned[0] + to[0], turned[1] + to[1], turned[2] + to[2]});
    }
    return out;
}

const Motion* FigureAssets::motion(const std::string& name) const {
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
