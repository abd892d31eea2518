#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/data/CAMFile.hpp"
#include "core/data/GameFolder.hpp"
#include "core/render/Upscaler.hpp"

namespace tarnveil {

// A mesh texture (or one animation frame of it) to enlarge, under its "tex/%08x" key.
struct TextureWork {
    std::string key;
    std::int64_t width = 0;
    std::int64_t height = 0;
    Bytes pixels;

    bool operator==(const TextureWork&) const = default;
};

// One image entry of a room picture: its upper-case name and decoded frames.
struct RoomSprite {
    std::string name;
    std::vector<CAMFrame> frames;

    bool operator==(const RoomSprite&) const = default;
};

// A room picture's palette (8-bit levels) and its sprites, far to near.
struct RoomArt {
    Bytes palette;
    std::vector<RoomSprite> sprites;
};

// One monitor frame to build: the monitor's background picture, or a frame of an element sheet.
struct MonitorWork {
    enum class Kind { background, element };
    Kind kind = Kind::background;
    CAMFrame frame;

    bool operator==(const MonitorWork&) const = default;
};

// What a conversion makes before it stops: width × height palette indices (255 where a texture or monitor
// element is transparent) and the enlarged mask (0 or 1).
struct ConvertedFrame {
    std::int64_t width = 0;
    std::int64_t height = 0;
    Bytes pixels;
    Bytes mask;
};

// Makes a high-resolution art pack from the game folder: enlarges the mesh textures, room sprites and monitor
// art with the outside upscaler and maps the result back onto the palette. This engine writes no frame file:
// each conversion makes its item's folder and then stops with "High-Resolution Art packs need macOS", so only
// a pack whose every item is up to date is marked complete. Nothing in the engine starts a build.
struct PixelPackBuilder {
    GameFolder game;
    std::filesystem::path root;
    std::int64_t factor = 2; // only 2 and 4 are built
    std::shared_ptr<Upscaler> upscaler;
    std::optional<std::string> firstLevel;       // its rooms are built first
    std::optional<std::set<std::string>> rooms;    // upper case; only these rooms when given
    std::optional<std::set<std::string>> monitors; // upper case; only these monitors when given
    std::optional<std::int64_t> textureLimit;
    std::int64_t memoryLimit = 0; // megabytes
    std::int64_t pad = 0;         // margin around a room frame's screen area, in 320×200 pixels

    // Keeps the settings as given, the room and monitor names upper-cased; no check of the factor.
    PixelPackBuilder(GameFolder game, std::filesystem::path root, std::int64_t factor,
                     std::shared_ptr<Upscaler> upscaler, std::optional<std::string> firstLevel,
                     const std::optional<std::vector<std::string>>& rooms,
                     const std::optional<std::vector<std::string>>& monitors, std::optional<std::int64_t> textureLimit,
                     std::int64_t memoryLimit, std::int64_t pad);

    // Whether the pack's "complete" file is UTF-8 holding, trimmed, a decimal number of 3 or more.
    static bool isComplete(const std::filesystem::path& root);

    // Reads the palette, the textures not up to date, the room lists and each monitor's work; then builds the
    // textures, the first level's rooms, the other rooms and the monitors, polling `isCancelled` (which ends the
    // run quietly) and the memory limit before every texture, room, room frame, monitor and monitor item; at the
    // end writes "complete". Throws the first error; a factor other than 2 or 4 or a negative pad before any work.
    void run(const std::function<bool()>& isCancelled, const std::function<void(double)>& progress,
             const std::function<void(const std::string&)>& roomDone,
             const std::function<void(const std::string&)>& monitorDone) const;

    // Work lists.
    Bytes loadPalette() const;
    // The 8-bit palette of a palette file: the first "PALT" chunk, depth first, from four bytes into it.
    static Bytes paletteFrom(ByteView file);
    std::vector<TextureWork> collectTextures() const;
    // The first level's rooms and the others, each in listing order.
    std::pair<std::vector<std::string>, std::vector<std::string>> roomNames() const;
    std::vector<std::string> monitorNames() const;
    RoomArt loadRoom(const std::string& room) const;
    // Sprites deepest first (no depth counts as 99999), equal depths in archive order.
    static RoomArt roomArt(const CAMFile& picture);
    // (sprite, frame) pairs with something visible and not up to date, each key once.
    std::vector<std::pair<std::size_t, std::size_t>> pendingFrames(const std::string& room,
                                                                   const std::vector<RoomSprite>& sprites) const;
    std::vector<std::pair<std::string, MonitorWork>> monitorWork(const std::string& monitor,
                                                                 const CAMFile& picture) const;
    // A frame file that opens is up to date unless it starts with the older tag.
    bool isUpToDate(const std::string& key) const;

    // Conversions.
    // The image enlarged `factor` times, each pixel a block; any factor of 1 or more.
    Bytes scaleNearest(ByteView image, std::int64_t width, std::int64_t height) const;
    // The enlarged index image with its grown edge pixels coloured, and the mask enlarged with smooth edges;
    // factor 1, 2 or 4.
    std::pair<Bytes, Bytes> refineMask(ByteView pixels, ByteView mask, std::int64_t width, std::int64_t height) const;
    // Three values per pixel of the image enlarged `factor` times; the upscaler sees sizes padded to whole
    // 32-pixel tiles (or the full 200 rows). A reply of the wrong length or out of the 32-bit range is a
    // FormatError naming `item`.
    std::vector<std::int32_t> upscaleRGB(ByteView rgb, std::int64_t width, std::int64_t height,
                                         const std::string& item = {}) const;
    static Bytes maskIndices(std::span<const int> indices, ByteView mask);
    static Bytes maskPixels(ByteView pixels, ByteView mask);

    // 320×200 indices: the first frame of every sprite drawn in list order over 0.
    static Bytes roomContext(const std::vector<RoomSprite>& sprites);
    ConvertedFrame convertRoomFrame(const std::string& prefix, ByteView palette,
                                    const std::vector<RoomSprite>& sprites, ByteView context, std::size_t sprite,
                                    std::size_t frame) const;
    // A texture whose transparent texels are those not `solid`.
    ConvertedFrame convertTexture(const std::string& key, std::int64_t width, std::int64_t height, ByteView pixels,
                                  ByteView palette, const std::vector<bool>& solid) const;
    ConvertedFrame convertMonitorItem(const std::string& monitor, ByteView palette, const std::string& key,
                                      const MonitorWork& work) const;
    // The conversions, then the item's folder, then the stop.
    void buildRoomFrame(const std::string& prefix, ByteView palette, const std::vector<RoomSprite>& sprites,
                        ByteView context, std::size_t sprite, std::size_t frame) const;
    void buildTexture(const std::string& key, std::int64_t width, std::int64_t height, ByteView pixels,
                      ByteView palette) const;
    void buildMonitorItem(const std::string& monitor, ByteView palette, const std::string& key,
                          const MonitorWork& work) const;
};

} // namespace tarnveil
