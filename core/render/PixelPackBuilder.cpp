/*
 * Converts the game's indexed pictures into enlarged frames with smoothed masks. run collects the
 * work whose files are not up to date, then goes through textures, rooms and monitors in that
 * order. The upscaler enlarges a picture's colours, PixelFilter::constrain brings them back to
 * palette indices, and refineMask smooths the outline and colours the pixels it gained. Room
 * sprites are enlarged within the scene that roomContext paints, while textures and monitor
 * elements stand alone. Cancellation is asked for before each unit and each frame, and the
 * completion file comes after the last one.
 */
#include "core/render/PixelPackBuilder.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <stdexcept>

#include "core/data/DecimalText.hpp"
#include "core/data/GameText.hpp"
#include "core/data/IFF.hpp"
#include "core/data/Level.hpp"
#include "core/render/EORMesh.hpp"
#include "core/render/HDArt.hpp"
#include "core/render/PixelFilter.hpp"

namespace tarnveil {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kScreenWidth = 320;
constexpr std::int64_t kScreenHeight = 200;
constexpr std::size_t kScreenPixels = 320 * 200;
constexpr std::size_t kPaletteBytes = 768;
// Depth taken for an image without one. roomArt sorts by falling depth, so such an image comes
// before those with smaller values and is painted over by them.
constexpr std::int64_t kNoDepth = 99999;
constexpr std::int64_t kUpscale = 4; // the upscaler's own factor
// Memory in use, in megabytes, as the builder counts it.
constexpr std::int64_t kMemoryInUse = 0;
const char* const kNeedsMacOS = "High-Resolution Art packs need macOS";

// Keeps an absent list apart from an empty one: roomNames and monitorNames take all names when
// there is no list, and none when the list is empty.
std::optional<std::set<std::string>> upperSet(const std::optional<std::vector<std::string>>& names) {
    if (!names) return std::nullopt;
    std::set<std::string> set;
    for (const std::string& name : *names) set.insert(GameText::upper(name));
    return set;
}

// Cuts at the last dot, so A.B.CAM gives A.B. A name without a dot stays whole, because rfind then
// yields npos.
std::string withoutExtension(const std::string& name) { return name.substr(0, name.rfind('.')); }

bool anyNonZero(ByteView bytes) {
    return std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; });
}

void requireSize(std::size_t actual, std::size_t expected, const char* what) {
    if (actual != expected)
        throw std::invalid_argument(std::string(what) + " holds " + std::to_string(actual) + " bytes, not " +
                                    std::to_string(expected));
}

// The part of a frame on the 320×200 screen when its top-left lies at (-hotX, -hotY); ends excluded.
struct Visible {
    std::int64_t x0, x1, y0, y1;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

// Checking both buffers against width × height keeps the indices formed in drawFrame in range. A
// frame 50 wide with hotX -300 would cover x 300…350 and is cut to 300…320; a frame wholly off the
// screen gives an empty range.
Visible visible(const CAMFrame& frame) {
    requireSize(frame.pixels.size(), PixelFilter::pixelCount(frame.width, frame.height), "frame");
    requireSize(frame.mask.size(), frame.pixels.size(), "frame mask");
    return {std::max<std::int64_t>(-frame.hotX, 0), std::min(-frame.hotX + frame.width, kScreenWidth),
            std::max<std::int64_t>(-frame.hotY, 0), std::min(-frame.hotY + frame.height, kScreenHeight)};
}

// Copies the frame's pixels through its mask onto a 320×200 picture, clipped.
void drawFrame(Bytes& picture, const CAMFrame& frame) {
    const Visible v = visible(frame);
    for (std::int64_t y = v.y0; y < v.y1; ++y) {
        for (std::int64_t x = v.x0; x < v.x1; ++x) {
            // Screen position plus hot spot is the position in the frame: with hotX 5, screen
            // column 0 shows frame column 5.
            const auto from = static_cast<std::size_t>((y + frame.hotY) * frame.width + x + frame.hotX);
            if (frame.mask[from] != 0) picture[static_cast<std::size_t>(y * kScreenWidth + x)] = frame.pixels[from];
        }
    }
}

// An index is one byte, so the highest offset read is 3 · 255 + 2 = 767. The convert methods check
// that the palette holds 768 bytes before they call this.
Bytes paletteColours(ByteView indices, ByteView palette) {
    Bytes rgb(3 * indices.size());
    for (std::size_t i = 0; i < indices.size(); ++i)
        std::copy_n(palette.begin() + 3 * indices[i], 3, rgb.begin() + static_cast<std::ptrdiff_t>(3 * i));
    return rgb;
}

// 1 becomes 32, 32 stays 32 and 33 becomes 64; 0 stays 0.
std::int64_t roundUp32(std::int64_t n) { return (n + 31) / 32 * 32; }

// Searches depth first: a node's children come before its next sibling. The result points into the
// given nodes, so they must outlive it; null means there is no such chunk.
const IFFNode* firstChunk(const std::vector<IFFNode>& nodes, const std::string& id) {
    for (const IFFNode& node : nodes) {
        if (node.id == id) return &node;
        if (node.children)
            if (const IFFNode* found = firstChunk(*node.children, id)) return found;
    }
    return nullptr;
}

} // namespace

PixelPackBuilder::PixelPackBuilder(GameFolder game_, fs::path root_, std::int64_t factor_,
                                   std::shared_ptr<Upscaler> upscaler_, std::optional<std::string> firstLevel_,
                                   const std::optional<std::vector<std::string>>& rooms_,
                                   const std::optional<std::vector<std::string>>& monitors_,
                                   std::optional<std::int64_t> textureLimit_, std::int64_t memoryLimit_,
                                   std::int64_t pad_)
    : game(std::move(game_)), root(std::move(root_)), factor(factor_), upscaler(std::move(upscaler_)),
      firstLevel(std::move(firstLevel_)), rooms(upperSet(rooms_)), monitors(upperSet(monitors_)),
      textureLimit(textureLimit_), memoryLimit(memoryLimit_), pad(pad_) {}

namespace {

// The mask and averaging steps know factors 2 and 4 only; a negative pad would cut the work region inside the
// frame it must cover.
void checkSettings(const PixelPackBuilder& builder) {
    if (builder.factor != 2 && builder.factor != 4)
        throw FormatError("art packs are built at factor 2 or 4, not " + std::to_string(builder.factor));
    if (builder.pad < 0) throw FormatError("art pack margin " + std::to_string(builder.pad) + " is negative");
}

// Keys come from names in the game's files: one that would leave the pack folder is refused.
fs::path framePath(const PixelPackBuilder& builder, const std::string& key) {
    auto path = HDArt::frameFilePath(builder.root, key);
    if (!path) throw FormatError("pack key " + key + " names no file inside the pack");
    return *path;
}

[[noreturn]] void stopAt(const fs::path& frameFile) {
    fs::create_directories(frameFile.parent_path());
    throw FormatError(kNeedsMacOS);
}

// The range check also protects convertRoomFrame, which forms the key before it reads the frame.
// Prefix rooms/HALL, sprite DOOR and frame 2 give rooms/HALL/DOOR.2.
std::string roomFrameKey(const std::string& prefix, const std::vector<RoomSprite>& sprites, std::size_t sprite,
                         std::size_t frame) {
    if (sprite >= sprites.size() || frame >= sprites[sprite].frames.size())
        throw std::invalid_argument("no frame " + std::to_string(frame) + " of sprite " + std::to_string(sprite));
    return prefix + "/" + sprites[sprite].name + "." + std::to_string(frame);
}

} // namespace

bool PixelPackBuilder::isComplete(const fs::path& root) {
    Bytes bytes;
    // A completion file that cannot be read means an incomplete pack, not an error for the caller.
    try {
        bytes = readWholeFile(root / HDArt::completeFileName);
    } catch (const std::exception&) {
        return false;
    }
    const std::string text(bytes.begin(), bytes.end());
    if (!GameText::isValidUtf8(text)) return false;
    // run ends the version with a newline, so surrounding white space has to go before the number
    // is parsed.
    const char* const space = " \t\n\r\v\f";
    const std::size_t first = text.find_first_not_of(space);
    const std::string trimmed =
        first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(space) - first + 1);
    // Text that yields no integer counts as version 1. A pack newer than packVersion also passes.
    return parseDecimalInteger(trimmed).value_or(1) >= HDArt::packVersion;
}

void PixelPackBuilder::run(const std::function<bool()>& isCancelled, const std::function<void(double)>& progress,
                           const std::function<void(const std::string&)>& roomDone,
                           const std::function<void(const std::string&)>& monitorDone) const {
    // Refuses unusable settings before any of the game's files are read.
    checkSettings(*this);
    const Bytes palette = loadPalette();
    std::vector<TextureWork> textures = collectTextures();
    std::erase_if(textures, [&](const TextureWork& t) { return isUpToDate(t.key); });
    const auto [firstRooms, otherRooms] = roomNames();
    struct Monitor {
        std::string name;
        Bytes palette;
        std::vector<std::pair<std::string, MonitorWork>> work;
    };
    // The monitor files are read before any work starts, because their number enters the total for
    // progress. A monitor with nothing pending is still a unit and is reported as done.
    std::vector<Monitor> screens;
    for (const std::string& name : monitorNames()) {
        const CAMFile picture(game.read("MONITORS/" + name + ".CAM"));
        screens.push_back({name, picture.palette, monitorWork(name, picture)});
    }

    // A unit is one texture, one whole room or one whole monitor, not a frame. With 2 textures, 1
    // room and 1 monitor, progress reports 0.25, 0.5, 0.75 and 1. With no units at all, finished
    // is not called, so there is no division by 0.
    const double total = static_cast<double>(textures.size() + firstRooms.size() + otherRooms.size() + screens.size());
    double done = 0;
    // A false result makes run return at once, before it reaches the completion file. Without a
    // callback the work cannot be cancelled.
    const auto nextUnit = [&] {
        if (isCancelled && isCancelled()) return false;
        if (kMemoryInUse > memoryLimit)
            throw FormatError("stopped building art: Tarnveil was using " + std::to_string(kMemoryInUse) +
                              " MB of memory");
        return true;
    };
    const auto finished = [&] {
        if (progress) progress(++done / total);
    };

    for (const TextureWork& t : textures) {
        if (!nextUnit()) return;
        buildTexture(t.key, t.width, t.height, t.pixels, palette);
        finished();
    }
    for (const auto* list : {&firstRooms, &otherRooms}) {
        for (const std::string& room : *list) {
            if (!nextUnit()) return;
            const RoomArt art = loadRoom(room);
            const auto pending = pendingFrames(room, art.sprites);
            // The scene is the same for all frames of a room, so it is painted once, and not at
            // all when nothing is pending. The pairs in pending are positions in art.sprites and
            // are valid only with that list.
            const Bytes context = pending.empty() ? Bytes() : roomContext(art.sprites);
            for (const auto& [sprite, frame] : pending) {
                if (!nextUnit()) return;
                buildRoomFrame("rooms/" + room, art.palette, art.sprites, context, sprite, frame);
            }
            finished();
            if (roomDone) roomDone(room);
        }
    }
    for (const Monitor& screen : screens) {
        if (!nextUnit()) return;
        for (const auto& [key, work] : screen.work) {
            if (!nextUnit()) return;
            buildMonitorItem(screen.name, screen.palette, key, work);
        }
        finished();
        if (monitorDone) monitorDone(screen.name);
    }
    // Reached only when no unit was cancelled or threw, which is what lets isComplete rely on the
    // file. The folder has to be created here because a run with nothing pending may arrive
    // without one.
    fs::create_directories(root);
    const std::string version = std::to_string(HDArt::packVersion) + "\n";
    writeFileAtomically(root / HDArt::completeFileName, byteView(version));
}

Bytes PixelPackBuilder::loadPalette() const { return paletteFrom(game.read("DATA/PALETTE.IFF")); }

Bytes PixelPackBuilder::paletteFrom(ByteView file) {
    const std::vector<IFFNode> nodes = IFF::parse(file);
    const IFFNode* palt = firstChunk(nodes, "PALT");
    // The colours begin 4 bytes into the chunk's data. The test from < 4 refuses a negative
    // offset, and comparing from with the file size first keeps the unsigned subtraction after it
    // from wrapping.
    const std::int64_t from = palt ? palt->offset + 4 : 0;
    if (!palt || from < 4 || from > static_cast<std::int64_t>(file.size()) ||
        file.size() - static_cast<std::size_t>(from) < kPaletteBytes)
        throw FormatError("no PALT chunk in DATA/PALETTE.IFF");
    return CAMImage::palette(file.subspan(static_cast<std::size_t>(from), kPaletteBytes));
}

std::vector<TextureWork> PixelPackBuilder::collectTextures() const {
    std::vector<std::string> files;
    for (const std::string& name : game.list("BODY", "EOR")) files.push_back("BODY/" + name);
    for (const std::string& name : game.list("ITEMS", "IFF")) files.push_back("ITEMS/" + name);
    std::vector<TextureWork> items;
    std::set<std::string> keys;
    for (const std::string& file : files) {
        EORMesh mesh;
        try {
            mesh = EORMesh(game.read(file));
        } catch (const std::exception&) {
            continue; // not a mesh, or gone
        }
        for (std::size_t t = 0; t < mesh.textures.size(); ++t) {
            const EORTexture& texture = mesh.textures[t];
            // Animation frames take the place of the texture's still pixels; a texture without
            // them is treated as a single frame.
            const auto animated = mesh.frames.find(static_cast<int>(t));
            const std::vector<Bytes> still{texture.pixels};
            for (const Bytes& pixels : animated != mesh.frames.end() ? animated->second : still) {
                // convertTexture throws when the pixel count is not width × height, so one such
                // picture would stop the whole run. The product is formed in 64 bits.
                if (pixels.size() != static_cast<std::size_t>(std::int64_t{texture.width} * texture.height)) continue;
                // Index 255 is the transparent one for textures, so a picture of nothing else has
                // no solid pixel to convert.
                if (std::all_of(pixels.begin(), pixels.end(), [](std::uint8_t b) { return b == 255; })) continue;
                std::string key = HDArt::textureKey(pixels);
                // The key is made from the pixels alone, so the same picture in several meshes is
                // listed once, with the width and height of its first appearance.
                if (!keys.insert(key).second) continue;
                items.push_back({std::move(key), texture.width, texture.height, pixels});
            }
        }
    }
    // The limit counts distinct textures before run drops those already up to date, so a repeated
    // run does not move on to further ones. A negative limit leaves none.
    if (textureLimit && static_cast<std::int64_t>(items.size()) > *textureLimit)
        items.resize(static_cast<std::size_t>(std::max<std::int64_t>(*textureLimit, 0)));
    return items;
}

// Splits the rooms into those found among the first level's cameras, which run handles first, and
// the rest. Names are put in upper case before the lookup in rooms, since upperSet did the same to
// its entries.
std::pair<std::vector<std::string>, std::vector<std::string>> PixelPackBuilder::roomNames() const {
    std::vector<std::string> names;
    for (const std::string& file : game.list("ROOMS", "CAM")) {
        std::string name = GameText::upper(withoutExtension(file));
        if (!rooms || rooms->count(name)) names.push_back(std::move(name));
    }
    std::optional<Level> level;
    if (firstLevel) {
        try {
            const std::string name = GameText::upper(*firstLevel);
            level.emplace(name, game.read("INITGAME/" + name + ".IFF"));
        } catch (const std::exception&) {
            level.reset(); // the first level only orders the rooms
        }
    }
    std::pair<std::vector<std::string>, std::vector<std::string>> lists;
    // Without a level, because none was given or its file failed to load, all rooms land in the
    // second list and keep their listed order.
    for (std::string& name : names) (level && level->cameras.count(name) ? lists.first : lists.second).push_back(name);
    return lists;
}

std::vector<std::string> PixelPackBuilder::monitorNames() const {
    std::vector<std::string> names;
    for (const std::string& file : game.list("MONITORS", "CAM")) {
        std::string name = GameText::upper(withoutExtension(file));
        if (!monitors || monitors->count(name)) names.push_back(std::move(name));
    }
    return names;
}

RoomArt PixelPackBuilder::loadRoom(const std::string& room) const {
    return roomArt(CAMFile(game.read("ROOMS/" + room + ".CAM")));
}

RoomArt PixelPackBuilder::roomArt(const CAMFile& picture) {
    // Depths are gathered by upper-case name from all entries of the file and then looked up for
    // the images, so the depth may stand in a different entry from the picture. If a name carries
    // several depths, the last one counts.
    std::map<std::string, std::int64_t> depths;
    for (const FlexEntry& entry : picture.flex.entries())
        if (entry.depth) depths[GameText::upper(entry.name)] = *entry.depth;
    const auto depthOf = [&](const FlexEntry& entry) {
        const auto found = depths.find(GameText::upper(entry.name));
        return found == depths.end() ? kNoDepth : found->second;
    };
    std::vector<FlexEntry> images = picture.images;
    // Puts the images in painting order, greatest depth first and ties by index. Depths 300, none
    // and 120 give the order none, 300, 120. roomContext depends on this, as later sprites cover
    // earlier ones.
    std::stable_sort(images.begin(), images.end(), [&](const FlexEntry& a, const FlexEntry& b) {
        const std::int64_t da = depthOf(a), db = depthOf(b);
        return da != db ? da > db : a.index < b.index;
    });
    RoomArt art{picture.palette, {}};
    for (const FlexEntry& image : images) art.sprites.push_back({GameText::upper(image.name), picture.frames(image)});
    return art;
}

// Lists the frames still to be converted as pairs of sprite and frame position. Frames whose mask
// is all zero show nothing and are left out.
std::vector<std::pair<std::size_t, std::size_t>> PixelPackBuilder::pendingFrames(
    const std::string& room, const std::vector<RoomSprite>& sprites) const {
    std::vector<std::pair<std::size_t, std::size_t>> pending;
    std::set<std::string> keys;
    for (std::size_t i = 0; i < sprites.size(); ++i) {
        for (std::size_t j = 0; j < sprites[i].frames.size(); ++j) {
            if (!anyNonZero(sprites[i].frames[j].mask)) continue;
            std::string key = HDArt::roomKey(room, sprites[i].name, static_cast<std::int64_t>(j));
            // isUpToDate has to read the key before insert moves it away. The set drops a second
            // frame with the same key, which happens when two sprites share a name; the first in
            // painting order stays.
            if (isUpToDate(key) || !keys.insert(std::move(key)).second) continue;
            pending.emplace_back(i, j);
        }
    }
    return pending;
}

std::vector<std::pair<std::string, MonitorWork>> PixelPackBuilder::monitorWork(const std::string& monitor,
                                                                               const CAMFile& picture) const {
    const std::string name = GameText::upper(monitor);
    std::vector<std::pair<std::string, MonitorWork>> work;
    // An image named like the monitor is its background. Then only that image's first frame is
    // considered, and the other images are ignored even if the background needs no work.
    const auto background = std::find_if(picture.images.begin(), picture.images.end(),
                                         [&](const FlexEntry& e) { return GameText::upperIs(e.name, name); });
    if (background != picture.images.end()) {
        std::vector<CAMFrame> frames = picture.frames(*background);
        std::string key = HDArt::monitorKey(name, name, 0);
        if (!frames.empty() && anyNonZero(frames.front().mask) && !isUpToDate(key))
            work.push_back({std::move(key), {MonitorWork::Kind::background, std::move(frames.front())}});
        return work;
    }
    if (picture.images.empty()) return work;
    // Without a background, the first image is taken as a sheet and each of its frames becomes an
    // element with a key of its own.
    const FlexEntry& sheet = picture.images.front();
    std::vector<CAMFrame> frames = picture.frames(sheet);
    for (std::size_t j = 0; j < frames.size(); ++j) {
        // Frames of fewer than two pixels and frames with an all-zero mask are passed over. The
        // frame number j still counts them, so the keys of the others keep their numbers.
        if (frames[j].width * frames[j].height < 2 || !anyNonZero(frames[j].mask)) continue;
        std::string key = HDArt::monitorKey(name, sheet.name, static_cast<std::int64_t>(j));
        if (isUpToDate(key)) continue;
        work.push_back({std::move(key), {MonitorWork::Kind::element, std::move(frames[j])}});
    }
    return work;
}

bool PixelPackBuilder::isUpToDate(const std::string& key) const {
    const auto path = HDArt::frameFilePath(root, key);
    // A key that names no file inside the pack is reported as not up to date, so it stays in the
    // work and framePath refuses it with an error instead of its being skipped silently.
    if (!path) return false;
    std::error_code error;
    // On some platforms a directory can be opened as a stream, so it is ruled out before the file
    // is opened.
    if (fs::is_directory(*path, error)) return false;
    std::ifstream in(*path, std::ios::binary);
    if (!in) return false;
    char tag[4] = {};
    in.read(tag, sizeof tag);
    // A file that starts with the older format's tag has to be converted again; the rest of its
    // contents is not examined.
    return !(in.gcount() == 4 && std::memcmp(tag, HDArt::olderMagic.data(), 4) == 0);
}

// Repeats each pixel factor times in both directions: at factor 2, a row 7, 8, 9 becomes 7, 7, 8,
// 8, 9, 9, twice. This accepts any factor from 1 up, unlike checkSettings.
Bytes PixelPackBuilder::scaleNearest(ByteView image, std::int64_t width, std::int64_t height) const {
    if (factor < 1) throw std::invalid_argument("enlargement factor " + std::to_string(factor) + " is below 1");
    requireSize(image.size(), PixelFilter::pixelCount(width, height), "image");
    // Refuses an enlarged size out of proportion before anything is allocated.
    const std::int64_t hdWidth = PixelFilter::enlargedLength(width, factor);
    Bytes out(PixelFilter::pixelCount(hdWidth, PixelFilter::enlargedLength(height, factor)));
    for (std::int64_t y = 0; y < height * factor; ++y)
        for (std::int64_t x = 0; x < hdWidth; ++x)
            out[static_cast<std::size_t>(y * hdWidth + x)] = image[static_cast<std::size_t>(y / factor * width + x / factor)];
    return out;
}

std::pair<Bytes, Bytes> PixelPackBuilder::refineMask(ByteView pixels, ByteView mask, std::int64_t width,
                                                     std::int64_t height) const {
    // Scale2x doubles, so the smooth mask reaches only powers of two.
    if (factor != 1 && factor != 2 && factor != 4)
        throw std::invalid_argument("mask refining needs a factor of 1, 2 or 4, not " + std::to_string(factor));
    requireSize(mask.size(), PixelFilter::pixelCount(width, height), "mask");
    requireSize(pixels.size(), mask.size() * static_cast<std::size_t>(factor * factor), "enlarged image");
    Bytes solid(mask.size());
    // Reduced to 0 and 1 because scale2x compares values for equality; differing nonzero mask
    // bytes would look like edges to it.
    std::transform(mask.begin(), mask.end(), solid.begin(), [](std::uint8_t b) { return b != 0 ? 1 : 0; });
    const Bytes near = scaleNearest(solid, width, height);
    Bytes smooth = solid;
    // k is the enlargement reached so far. At factor 4 the loop runs for k = 1 and k = 2, from
    // width × height to 2× and then 4×; at factor 1 it does not run and the mask stays as it was.
    for (std::int64_t k = 1; k < factor; k *= 2) smooth = PixelFilter::scale2x(smooth, k * width, k * height);

    // Grown positions take the colour of their nearest resolved neighbour, pass by pass: a position resolved in
    // pass p reads only those resolved before it, above, below, left, right.
    const std::int64_t w = width * factor, h = height * factor;
    constexpr std::int64_t kUnresolved = std::numeric_limits<std::int64_t>::max();
    std::vector<std::int64_t> resolvedIn(pixels.size(), kUnresolved);
    std::vector<std::size_t> frontier;
    std::size_t grownLeft = 0;
    for (std::size_t p = 0; p < pixels.size(); ++p) {
        // near is the blocky enlargement of the mask, and its pixels have proper colours from the
        // start. Positions in smooth but not in near were added by the smoothing and still need a
        // colour.
        if (near[p]) {
            resolvedIn[p] = 0;
            frontier.push_back(p);
        } else if (smooth[p]) {
            ++grownLeft;
        }
    }
    Bytes colours(pixels.begin(), pixels.end());
    const auto neighbours = [&](std::size_t p) {
        const std::int64_t x = static_cast<std::int64_t>(p) % w, y = static_cast<std::int64_t>(p) / w;
        std::array<std::optional<std::size_t>, 4> n;
        if (y > 0) n[0] = p - static_cast<std::size_t>(w);
        if (y + 1 < h) n[1] = p + static_cast<std::size_t>(w);
        if (x > 0) n[2] = p - 1;
        if (x + 1 < w) n[3] = p + 1;
        return n;
    };
    // Spreads outward from the solid pixels one step per pass and stops after the pass that
    // colours the last grown position. Positions outside both masks are coloured as well, so that
    // a grown one behind them can be reached; those colours are not copied to the result.
    for (std::int64_t pass = 1; grownLeft > 0 && !frontier.empty(); ++pass) {
        std::vector<std::size_t> next;
        for (const std::size_t from : frontier) {
            for (const auto& candidate : neighbours(from)) {
                if (!candidate || resolvedIn[*candidate] != kUnresolved) continue;
                for (const auto& source : neighbours(*candidate)) {
                    // Sources resolved in this same pass carry the value pass and fail the test,
                    // as do unresolved ones. The outcome therefore depends only on the fixed order
                    // of the four neighbours, not on the order of the frontier. The pixel from was
                    // resolved earlier, so a source is found.
                    if (source && resolvedIn[*source] < pass) {
                        colours[*candidate] = colours[*source];
                        break;
                    }
                }
                resolvedIn[*candidate] = pass;
                next.push_back(*candidate);
                if (smooth[*candidate] && !near[*candidate]) --grownLeft;
            }
        }
        frontier = std::move(next);
    }
    Bytes result(pixels.begin(), pixels.end());
    // Only grown positions change. Positions the smoothing removed keep their pixels and are
    // switched off by the returned mask alone.
    for (std::size_t p = 0; p < result.size(); ++p)
        if (smooth[p] && !near[p]) result[p] = colours[p];
    return {std::move(result), std::move(smooth)};
}

std::vector<std::int32_t> PixelPackBuilder::upscaleRGB(ByteView rgb, std::int64_t width, std::int64_t height,
                                                       const std::string& item) const {
    checkSettings(*this);
    const std::size_t count = PixelFilter::pixelCount(width, height);
    requireSize(rgb.size(), 3 * count, "RGB image");
    // Widths up to 320 are padded to a multiple of 32, heights up to 192 likewise, and heights
    // from 193 to 199 to 200. A 50 × 195 image becomes 64 × 200. Larger sizes are passed on as
    // they are.
    const std::int64_t paddedWidth = width <= kScreenWidth ? roundUp32(width) : width;
    const std::int64_t paddedHeight = height <= 192 ? roundUp32(height) : height <= kScreenHeight ? kScreenHeight : height;
    const auto f = static_cast<std::size_t>(factor);
    if (paddedWidth > width || paddedHeight > height) {
        // The padding repeats the last column and row, so the upscaler meets no artificial edge at
        // the picture's border.
        Bytes padded(3 * static_cast<std::size_t>(paddedWidth * paddedHeight));
        for (std::int64_t y = 0; y < paddedHeight; ++y)
            for (std::int64_t x = 0; x < paddedWidth; ++x)
                std::copy_n(rgb.begin() + 3 * (std::min(y, height - 1) * width + std::min(x, width - 1)), 3,
                            padded.begin() + 3 * (y * paddedWidth + x));
        // The padded size is one that needs no more padding, so the call goes only one level
        // deeper.
        const std::vector<std::int32_t> enlarged = upscaleRGB(padded, paddedWidth, paddedHeight, item);
        const std::size_t rowValues = 3 * static_cast<std::size_t>(width) * f;
        const std::size_t paddedRowValues = 3 * static_cast<std::size_t>(paddedWidth) * f;
        std::vector<std::int32_t> out;
        out.reserve(rowValues * static_cast<std::size_t>(height) * f);
        // Cuts the padding off again: of the enlarged rows only the first height · factor are
        // kept, and of each row the first 3 · width · factor values. The result is as if the image
        // had been enlarged alone.
        for (std::size_t y = 0; y < static_cast<std::size_t>(height) * f; ++y)
            out.insert(out.end(), enlarged.begin() + static_cast<std::ptrdiff_t>(y * paddedRowValues),
                       enlarged.begin() + static_cast<std::ptrdiff_t>(y * paddedRowValues + rowValues));
        return out;
    }
    if (!upscaler) throw FormatError("no upscaler to enlarge " + item);
    const std::vector<float> values = upscaler->upscale(rgb, width, height);
    // The upscaler enlarges by 4 in both directions whatever the pack's factor is, so 16 pixels of
    // 3 values are due for each input pixel.
    const std::size_t expected = 3 * count * kUpscale * kUpscale;
    if (values.size() != expected)
        throw FormatError("upscaler gave " + std::to_string(values.size()) + " values for " + item + ", not " +
                          std::to_string(expected));
    // Converting a float outside the range of int32, or a NaN, is undefined behaviour. The test is
    // negated so that NaN, for which both comparisons are false, is refused too. The upper bound
    // 2147483648 is a power of two and exact as a float, which 2147483647 is not.
    for (const float v : values)
        if (!(v >= -2147483648.0f && v < 2147483648.0f))
            throw FormatError("upscaler gave a value out of range for " + item);
    if (factor == kUpscale) {
        std::vector<std::int32_t> out(values.size());
        std::transform(values.begin(), values.end(), out.begin(), [](float v) { return static_cast<std::int32_t>(v); });
        return out;
    }
    // Factor 2: each output pixel averages a 2×2 block of the upscaler's.
    const std::size_t outWidth = 2 * static_cast<std::size_t>(width);
    const std::size_t outHeight = 2 * static_cast<std::size_t>(height);
    // A row of the upscaler's image holds 4 · width pixels, that is 2 · outWidth, with 3 values
    // each.
    const std::size_t bigRow = 3 * 2 * outWidth;
    std::vector<std::int32_t> out(3 * outWidth * outHeight);
    for (std::size_t y = 0; y < outHeight; ++y) {
        for (std::size_t x = 0; x < outWidth; ++x) {
            for (std::size_t c = 0; c < 3; ++c) {
                // Upper left value of the block for channel c; 3 further on is the next pixel,
                // bigRow further on the one below.
                const std::size_t at = 2 * y * bigRow + 3 * 2 * x + c;
                const float sum = values[at] + values[at + 3] + values[at + bigRow] + values[at + bigRow + 3];
                // The conversion cuts off the fraction: 10, 11, 11 and 11 average 10.75 and give
                // 10.
                out[3 * (y * outWidth + x) + c] = static_cast<std::int32_t>(0.25f * sum);
            }
        }
    }
    return out;
}

// Turns constrain's indices into bytes and writes 255, the transparent index, where the mask is 0.
// constrain returns only values from 0 to 255, so the narrowing loses nothing. Inputs of different
// length are cut to the shorter.
Bytes PixelPackBuilder::maskIndices(std::span<const int> indices, ByteView mask) {
    Bytes out(std::min(indices.size(), mask.size()));
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = mask[i] != 0 ? static_cast<std::uint8_t>(indices[i]) : 255;
    return out;
}

// Does the same for pixels that are bytes already; convertTexture uses it to clear the positions
// refineMask has switched off.
Bytes PixelPackBuilder::maskPixels(ByteView pixels, ByteView mask) {
    Bytes out(std::min(pixels.size(), mask.size()));
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = mask[i] != 0 ? pixels[i] : 255;
    return out;
}

// Paints the first frame of each sprite in list order onto a screen of index 0. The list has to be
// in roomArt's order for nearer sprites to cover farther ones.
Bytes PixelPackBuilder::roomContext(const std::vector<RoomSprite>& sprites) {
    Bytes context(kScreenPixels, 0);
    for (const RoomSprite& sprite : sprites)
        if (!sprite.frames.empty()) drawFrame(context, sprite.frames.front());
    return context;
}

ConvertedFrame PixelPackBuilder::convertRoomFrame(const std::string& prefix, ByteView palette,
                                                  const std::vector<RoomSprite>& sprites, ByteView context,
                                                  std::size_t sprite, std::size_t frameIndex) const {
    checkSettings(*this);
    const std::string key = roomFrameKey(prefix, sprites, sprite, frameIndex);
    requireSize(palette.size(), kPaletteBytes, "palette");
    requireSize(context.size(), kScreenPixels, "context image");
    const CAMFrame& frame = sprites[sprite].frames[frameIndex];
    const Visible v = visible(frame);
    const std::int64_t w = frame.width, f = factor;
    // Starts from plain pixel repetition. Parts of the frame outside the screen keep it, because
    // only the visible rectangle is replaced below.
    Bytes hd = scaleNearest(frame.pixels, frame.width, frame.height);
    if (!v.empty()) {
        // More than a screen width of margin makes no difference, and the cap keeps a huge pad
        // from overflowing in the sums below.
        const std::int64_t margin = std::min(pad, kScreenWidth);
        // The margin gives the upscaler surroundings beyond the frame's edge. Columns 100…130 with
        // pad 16 become 84…146, and tileRange makes that 84…148, 64 pixels wide. Regions shaped
        // this way already have sizes for which upscaleRGB adds no padding.
        const auto [rx0, rx1] = PixelFilter::tileRange(std::max(v.x0 - margin, std::int64_t{0}),
                                                       std::min(v.x1 + margin, kScreenWidth), kScreenWidth);
        const auto [ry0, ry1] = PixelFilter::tileRange(std::max(v.y0 - margin, std::int64_t{0}),
                                                       std::min(v.y1 + margin, kScreenHeight), kScreenHeight);
        const std::int64_t rw = rx1 - rx0, rh = ry1 - ry0;
        // The frame is drawn over a copy of the scene, since the context may already show the
        // sprite's first frame or a nearer sprite in its place. The caller's context stays
        // unchanged for the next frame.
        Bytes scene(context.begin(), context.end());
        drawFrame(scene, frame);
        Bytes region(static_cast<std::size_t>(rw * rh));
        for (std::int64_t y = 0; y < rh; ++y)
            std::copy_n(scene.begin() + (ry0 + y) * kScreenWidth + rx0, rw, region.begin() + y * rw);
        const std::vector<std::int32_t> guide = upscaleRGB(paletteColours(region, palette), rw, rh, key);
        const std::vector<int> src(region.begin(), region.end());
        // No solid mask is given: each pixel of the region belongs to the painted scene, so all
        // neighbours are valid candidates.
        const std::vector<int> q = PixelFilter::constrain(src, rw, rh, guide, palette, std::nullopt, f);
        // Coordinates here are enlarged screen positions. Adding the hot spot leads into the
        // frame, subtracting the region's corner leads into q. Only the visible rectangle is
        // copied; the margin has served its purpose.
        for (std::int64_t y = v.y0 * f; y < v.y1 * f; ++y)
            for (std::int64_t x = v.x0 * f; x < v.x1 * f; ++x)
                hd[static_cast<std::size_t>((y + frame.hotY * f) * (w * f) + x + frame.hotX * f)] =
                    static_cast<std::uint8_t>(q[static_cast<std::size_t>((y - ry0 * f) * (rw * f) + x - rx0 * f)]);
    }
    // Inside the rectangle, hd also holds scene pixels where the frame is transparent. refineMask
    // replaces them with the sprite's own colours wherever the smoothed outline grows.
    auto [pixels, mask] = refineMask(hd, frame.mask, frame.width, frame.height);
    return {frame.width * f, frame.height * f, std::move(pixels), std::move(mask)};
}

ConvertedFrame PixelPackBuilder::convertTexture(const std::string& key, std::int64_t width, std::int64_t height,
                                                ByteView pixels, ByteView palette,
                                                const std::vector<bool>& solid) const {
    checkSettings(*this);
    const std::size_t count = PixelFilter::pixelCount(width, height);
    requireSize(pixels.size(), count, "texture");
    requireSize(solid.size(), count, "solid mask");
    requireSize(palette.size(), kPaletteBytes, "palette");
    // Solid colours are spread into the transparent area first, so that the colour stored for the
    // transparent index does not bleed into the edges when the upscaler blends neighbours.
    const Bytes rgb = PixelFilter::dilate(paletteColours(pixels, palette), solid, width, height);
    const std::vector<std::int32_t> guide = upscaleRGB(rgb, width, height, key);
    const std::vector<int> src(pixels.begin(), pixels.end());
    // The source is the original texture, not the dilated one. Passing solid makes transparent
    // neighbours count as the centre pixel, so a solid pixel at the edge does not pick up the
    // index of a transparent neighbour.
    const std::vector<int> q = PixelFilter::constrain(src, width, height, guide, palette, solid, factor);
    Bytes solidBytes(count);
    std::transform(solid.begin(), solid.end(), solidBytes.begin(), [](bool s) { return s ? 1 : 0; });
    // Clears everything outside the blocky mask to 255 before refineMask grows the outline from
    // the solid pixels.
    const Bytes m = maskIndices(q, scaleNearest(solidBytes, width, height));
    auto [p, mask] = refineMask(m, solidBytes, width, height);
    // The smoothing can also take corners away; maskPixels sets those to 255 so that pixels and
    // mask agree.
    return {width * factor, height * factor, maskPixels(p, mask), std::move(mask)};
}

ConvertedFrame PixelPackBuilder::convertMonitorItem(const std::string& monitor, ByteView palette,
                                                    const std::string& key, const MonitorWork& work) const {
    checkSettings(*this);
    const CAMFrame& frame = work.frame;
    // A background goes the way of a room sprite, as the only sprite of a scene that holds nothing
    // but itself. It is thereby placed by its hot spot and clipped to the screen like one.
    if (work.kind == MonitorWork::Kind::background) {
        Bytes context(kScreenPixels, 0);
        drawFrame(context, frame);
        return convertRoomFrame("monitors/" + GameText::upper(monitor), palette,
                                {{GameText::upper(monitor), {frame}}}, context, 0, 0);
    }
    // An element has a mask of its own, so transparency is taken from there and not from index 255
    // as in buildTexture.
    requireSize(frame.mask.size(), PixelFilter::pixelCount(frame.width, frame.height), "frame mask");
    std::vector<bool> solid(frame.mask.size());
    std::transform(frame.mask.begin(), frame.mask.end(), solid.begin(), [](std::uint8_t b) { return b != 0; });
    return convertTexture(key, frame.width, frame.height, frame.pixels, palette, solid);
}

void PixelPackBuilder::buildRoomFrame(const std::string& prefix, ByteView palette,
                                      const std::vector<RoomSprite>& sprites, ByteView context, std::size_t sprite,
                                      std::size_t frame) const {
    checkSettings(*this);
    // The path is formed before the conversion, so a key that would leave the pack folder is
    // refused before the costly enlargement starts.
    const fs::path file = framePath(*this, roomFrameKey(prefix, sprites, sprite, frame));
    (void)convertRoomFrame(prefix, palette, sprites, context, sprite, frame);
    stopAt(file);
}

void PixelPackBuilder::buildTexture(const std::string& key, std::int64_t width, std::int64_t height,
                                    ByteView pixels, ByteView palette) const {
    checkSettings(*this);
    const fs::path file = framePath(*this, key);
    // Textures carry no separate mask; index 255 marks their transparent pixels, the same value
    // maskIndices and maskPixels write.
    std::vector<bool> solid(pixels.size());
    std::transform(pixels.begin(), pixels.end(), solid.begin(), [](std::uint8_t b) { return b != 255; });
    (void)convertTexture(key, width, height, pixels, palette, solid);
    stopAt(file);
}

void PixelPackBuilder::buildMonitorItem(const std::string& monitor, ByteView palette, const std::string& key,
                                        const MonitorWork& work) const {
    checkSettings(*this);
    const std::string name = GameText::upper(monitor);
    // For a background the key is formed anew from the monitor's name, as monitorWork does, and
    // the key passed in plays no part in the path.
    const fs::path file =
        framePath(*this, work.kind == MonitorWork::Kind::background ? HDArt::monitorKey(name, name, 0) : key);
    (void)convertMonitorItem(monitor, palette, key, work);
    stopAt(file);
}

} // namespace tarnveil
