/*
 * Names high-resolution art by text keys, maps a key to its file in a pack folder and tells frame
 * files apart by their tag. Room and monitor keys come from one shared builder, while a texture
 * has no name in its key and is identified by a hash of its pixels. The functions keep no state,
 * so equal input gives an equal key.
 */
#include "core/render/HDArt.hpp"

#include <cstdio>
#include <cstring>

#include "core/data/GameText.hpp"

namespace tarnveil::HDArt {

std::uint32_t key(ByteView bytes) {
    std::uint32_t hash = 2166136261u;
    for (const std::uint8_t b : bytes) {
        // The XOR comes before the multiplication, which wraps modulo 2^32; another order would
        // change the texture keys.
        hash ^= b;
        hash *= 16777619u;
    }
    return hash;
}

namespace {

// `kind` brings its own slash and keeps its case: "rooms/", "hall", "door" and 2 give
// "rooms/HALL/DOOR.2".
std::string framedKey(std::string_view kind, std::string_view folder, std::string_view entry, std::int64_t frame) {
    std::string key(kind);
    key += GameText::upper(folder);
    key += '/';
    key += GameText::upper(entry);
    key += '.';
    key += std::to_string(frame);
    return key;
}

} // namespace

std::string roomKey(std::string_view room, std::string_view sprite, std::int64_t frame) {
    return framedKey("rooms/", room, sprite, frame);
}

std::string monitorKey(std::string_view monitor, std::string_view entry, std::int64_t frame) {
    return framedKey("monitors/", monitor, entry, frame);
}

std::string textureKey(ByteView texturePixels) {
    char text[16];
    // Zero padding fixes the length at 12 characters plus the terminator, which fits the 16 bytes.
    std::snprintf(text, sizeof text, "tex/%08x", static_cast<unsigned>(key(texturePixels)));
    return text;
}

std::optional<FrameFileKind> frameFileKind(ByteView data) {
    // Also keeps the four-byte comparisons below within the data.
    if (data.size() < minimumFrameFileSize) return std::nullopt;
    if (std::memcmp(data.data(), currentMagic.data(), 4) == 0) return FrameFileKind::current;
    if (std::memcmp(data.data(), olderMagic.data(), 4) == 0) return FrameFileKind::older;
    return std::nullopt;
}

std::optional<std::filesystem::path> frameFilePath(const std::filesystem::path& root, std::string_view key) {
    std::filesystem::path path = root;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = key.find('/', start);
        const std::string_view part = key.substr(start, slash == std::string_view::npos ? std::string_view::npos
                                                                                        : slash - start);
        // A leading, doubled or trailing slash shows up here as an empty part.
        if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos)
            return std::nullopt;
        if (slash == std::string_view::npos) {
            // The extension is appended as text, since replace_extension would turn "DOOR.2" into
            // "DOOR.frm".
            path /= std::string(part) + std::string(frameFileExtension);
            return path;
        }
        path /= std::string(part);
        start = slash + 1;
    }
}

} // namespace tarnveil::HDArt
