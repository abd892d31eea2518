/*
 * Turns a room picture into named layers with depths and picks the frame of a layer to show. The
 * constructor joins depths to images by upper-cased name and keeps the images' order, which
 * decides between layers of equal name. Later lookups compare names exactly, so callers must pass
 * them in upper case.
 */
#include "core/render/Compositor.hpp"

#include <algorithm>
#include <unordered_map>

#include "core/data/GameText.hpp"

namespace tarnveil {

Compositor::Compositor(const CAMFile& room) {
    // Depths are looked up by name, so a later entry of the same name (in any letter case) sets the depth of
    // every layer called so.
    std::unordered_map<std::string, std::int64_t> depthByName;
    for (const FlexEntry& entry : room.flex.entries())
        if (entry.depth) depthByName[GameText::upper(entry.name)] = *entry.depth;

    for (const FlexEntry& image : room.images) {
        std::vector<CAMFrame> frames = room.frames(image);
        if (frames.empty()) continue;
        Sprite sprite;
        sprite.name = GameText::upper(image.name);
        const auto depth = depthByName.find(sprite.name);
        sprite.depth = depth == depthByName.end() ? defaultDepth : depth->second;
        sprite.frames = std::move(frames);
        sprites.push_back(std::move(sprite));
    }
    // A longer palette is cut at 768 bytes; a shorter one leaves the remaining entries 0.
    std::copy_n(room.palette.begin(), std::min(room.palette.size(), palette.size()), palette.begin());
}

std::vector<std::string> Compositor::spriteNames() const {
    std::vector<std::string> names;
    names.reserve(sprites.size());
    for (const Sprite& s : sprites) names.push_back(s.name);
    return names;
}

const std::vector<CAMFrame>* Compositor::framesOfSprite(std::string_view name) const {
    for (const Sprite& s : sprites)
        if (s.name == name) return &s.frames;
    return nullptr;
}

std::optional<std::size_t> Compositor::spriteFrame(const Sprite& sprite, const SpriteFrames& spriteFrames) {
    const auto count = static_cast<std::int64_t>(sprite.frames.size());
    if (count == 0) return std::nullopt;
    const auto entry = spriteFrames.find(sprite.name);
    std::int64_t n = entry == spriteFrames.end() ? 0 : entry->second;
    // With 4 frames, 9 becomes 3, -1 becomes 3 and -9 becomes 0. The second clamp is needed
    // because a large negative number stays below 0 after adding the count.
    if (n > count - 1) n = count - 1;
    if (n < 0) n = std::max<std::int64_t>(n + count, 0);
    return static_cast<std::size_t>(n);
}

} // namespace tarnveil
