/*
 * Tests the builder that turns a game folder's textures, room sprites and monitor pictures into a
 * pack of enlarged frame files. A Bench pairs a temporary game with a pack folder and an upscaler
 * that records its calls, so tests can see which pixels were sent and that nothing was sent on
 * refusal. The tests go from the work lists through the single conversions to whole runs. The
 * build steps are expected to end with one fixed error after making the item's folder, so a run
 * reaches its end only when current frame files for its keys were written beforehand. Runs are
 * then judged by their callbacks, the folder contents and the completion marker.
 */
#include "core/render/PixelPackBuilder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "core/render/HDArt.hpp"
#include "demo/CAMWriter.hpp"
#include "demo/GameBuilder.hpp"
#include "demo/IFFWriter.hpp"
#include "demo/MonitorWriter.hpp"
#include "demo/TempGameFolder.hpp"
#include "tests/support/ErrorText.hpp"
#include "tests/support/FakeUpscalers.hpp"
#include "tests/support/FileText.hpp"
#include "tests/support/HDPackWriter.hpp"

namespace tarnveil {
namespace {

namespace fs = std::filesystem;
using fixtures::CAMWriter;
using fixtures::EORWriter;
using fixtures::FakeUpscaler;
using fixtures::GameBuilder;
using fixtures::HDPackWriter;
using fixtures::IFFChunk;
using fixtures::TempGameFolder;
using fixtures::errorOf;

// The error that ends a build step once the conversion is done and the item's folder exists. Tests
// use it as the sign that everything before that point went through.
const std::string kStop = "High-Resolution Art packs need macOS";

// A game folder and a pack folder beside it, and a builder over both with a nearest-neighbour upscaler.
struct Bench {
    // Members are initialised in this order, and the builder's constructor reads game, root and
    // upscaler. Moving builder above any of them would hand it something not yet constructed.
    std::unique_ptr<TempGameFolder> game;
    TempGameFolder packParent{false};
    fs::path root = packParent.path() / "pack";
    std::shared_ptr<FakeUpscaler> upscaler = std::make_shared<FakeUpscaler>();
    PixelPackBuilder builder;

    // First level, rooms, monitors and texture limit start unset; tests assign those members on
    // builder afterwards instead of constructing another one.
    explicit Bench(const GameBuilder& g = GameBuilder::smallGame(), std::int64_t factor = 2)
        : game(g.build()),
          builder(game->folder(), root, factor, upscaler, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0, 0) {}

    // Writes into the same root the builder reads, so a frame file written here counts as already
    // built.
    HDPackWriter pack() const { return HDPackWriter(root); }
};

// Grey levels: entry i is (i, i, i) in 8-bit levels.
Bytes greyPalette() {
    Bytes palette(768);
    // Three bytes per entry: bytes 597 to 599 all hold 199. An index therefore equals its grey
    // level, which lets tests read indices straight from the upscaler's input.
    for (std::size_t i = 0; i < 768; ++i) palette[i] = static_cast<std::uint8_t>(i / 3);
    return palette;
}

std::vector<std::string> folderEntries(const fs::path& dir) {
    std::vector<std::string> names;
    // The directory iterator throws for a missing path. A pack folder that was not made thus reads
    // the same as an empty one.
    if (!fs::exists(dir)) return names;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        names.push_back(fs::relative(entry.path(), dir).generic_string());
    // Directory iteration has no fixed order, so the names are sorted before tests compare them.
    std::sort(names.begin(), names.end());
    return names;
}

// Places a solid frame with its top left corner at screen position (x, y). A frame stores the
// offset with the opposite sign, so x = 100 is passed on as -100.
CAMFrame frameAt(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, std::uint8_t colour) {
    return CAMWriter::solid(w, h, colour, -x, -y);
}

// ---- Settings and the completion marker ----

TEST(PixelPackBuilderTest, RoomAndMonitorNamesAreUpperCasedIntoSets) {
    // Construction reads no game file and accepts both a missing upscaler and factor 3, which the
    // build steps refuse later. Only the room and monitor names change case: "abc" and "Abc"
    // become one entry, while the first level stays "title".
    PixelPackBuilder b(GameFolder("/nowhere"), "/nowhere/pack", 3, nullptr, "title",
                       std::vector<std::string>{"abc", "Abc"}, std::vector<std::string>{"opts", "Map"}, 5, 100, 8);
    EXPECT_EQ(b.rooms, (std::set<std::string>{"ABC"}));
    EXPECT_EQ(b.monitors, (std::set<std::string>{"MAP", "OPTS"}));
    EXPECT_EQ(b.factor, 3);
    EXPECT_EQ(b.firstLevel, "title");
    EXPECT_EQ(b.textureLimit, 5);
}

TEST(PixelPackBuilderTest, IsCompleteNeedsAUtf8NumberOfThreeOrMore) {
    struct Case {
        std::optional<std::string> text;
        bool complete;
    };
    // White space around the number is dropped and a plus sign is accepted. Two numbers, a value
    // too large for an integer, bytes that are not UTF-8 and a missing file count as not complete,
    // and none of them raises an error.
    const std::vector<Case> cases{
        {std::nullopt, false}, {"2", false},    {"abc", false},    {"", false},      {"\xff\x33", false},
        {"-4", false},         {"3", true},     {"  3 \n\n", true}, {"\n3\r\n", true}, {"12", true},
        {"+3", true},          {"3 3", false},  {"99999999999999999999", false},
    };
    for (const Case& c : cases) {
        TempGameFolder dir(false);
        if (c.text) HDPackWriter(dir.path()).writeComplete(*c.text);
        EXPECT_EQ(PixelPackBuilder::isComplete(dir.path()), c.complete) << (c.text ? *c.text : "missing");
    }
}

// ---- Work lists ----

TEST(PixelPackBuilderTest, ThePaletteComesFromTheFirstPaltChunkDepthFirst) {
    // The raw levels end at 63, which becomes 255 after conversion. The two palettes differ in
    // each byte, so the result shows which chunk was read.
    Bytes early(768, 63), late(768, 1);
    early[0] = 0;
    const auto palt = [](const Bytes& colours) {
        Bytes data(4, 9);
        // The colours start after four bytes at the front of the chunk. The filler 9 would shift
        // into the palette if those bytes were not skipped.
        data.insert(data.end(), colours.begin(), colours.end());
        return IFFChunk::plain("PALT", data);
    };
    GameBuilder g = GameBuilder::smallGame();
    // The nested chunk comes before its sibling on the outer level. A search of the outer level
    // first would find the wrong palette.
    g.files["DATA/PALETTE.IFF"] =
        IFFChunk::form("PAL ", {IFFChunk::form("INNR", {palt(early)}), palt(late)}).build();
    Bench bench(g);
    const Bytes palette = bench.builder.loadPalette();
    EXPECT_EQ(palette, CAMImage::palette(early));
    EXPECT_EQ(palette[0], 0);
    EXPECT_EQ(palette[1], 255);
}

TEST(PixelPackBuilderTest, PaletteErrors) {
    Bytes shortPalt(4 + 766, 0); // even: no pad byte follows it
    struct Case {
        const char* name;
        std::optional<Bytes> file;
        std::string error;
    };
    const std::vector<Case> cases{
        {"missing", std::nullopt, "DATA/PALETTE.IFF not found in "},
        {"no PALT", IFFChunk::form("PAL ", {IFFChunk::plain("CMAP", Bytes(772))}).build(),
         "no PALT chunk in DATA/PALETTE.IFF"},
        {"PALT too short", IFFChunk::form("PAL ", {IFFChunk::plain("PALT", shortPalt)}).build(),
         "no PALT chunk in DATA/PALETTE.IFF"},
    };
    for (const Case& c : cases) {
        GameBuilder g = GameBuilder::smallGame();
        g.files.erase("DATA/PALETTE.IFF");
        if (c.file) g.files["DATA/PALETTE.IFF"] = *c.file;
        // Bench builds its game folder from g, so the changes to the file table have to come
        // before this line.
        Bench bench(g);
        // The message for a missing file ends with the folder's path, which is known only once the
        // temporary folder exists. The other two texts are complete in the table.
        const std::string expected =
            c.file ? c.error : c.error + bench.game->folder().url().string();
        EXPECT_EQ(errorOf([&] { bench.builder.loadPalette(); }), expected) << c.name;
    }
}

TEST(PixelPackBuilderTest, TexturesAreListedOncePerDistinctVisibleFrame) {
    GameBuilder g = GameBuilder::smallGame();
    // Removes the small game's own meshes, so the expected list holds just the textures defined
    // here.
    g.itemMeshes.clear();
    const Bytes stone{1, 2, 3, 4};
    EORWriter a;
    a.verts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    a.tris = {{0, 1, {0, 1, 2}}};
    // CLEAR consists of index 255 alone, has nothing visible and is left out. The third frame of
    // FIRE repeats the first, so it adds no second entry.
    a.textures = {{"STONE", 2, 2, {stone}, false},
                  {"CLEAR", 2, 2, {Bytes(4, 255)}, false},
                  {"FIRE", 2, 2, {Bytes{5, 5, 5, 5}, Bytes{6, 6, 6, 6}, Bytes{5, 5, 5, 5}}, true}};
    EORWriter b = a;
    // STONE2 has the same texels as STONE in the other mesh. The key comes from the texels and not
    // from the name, so the two share one entry.
    b.textures = {{"STONE2", 2, 2, {stone}, false}, {"WOOD", 1, 2, {Bytes{7, 255}}, false}};
    g.itemMeshes["A"] = a;
    g.itemMeshes["B"] = b;
    // Four bytes that are no IFF file. Collecting must pass over them and still return the
    // textures of the readable meshes.
    g.files["ITEMS/BROKEN.IFF"] = Bytes{'n', 'o', 'n', 'e'};
    Bench bench(g);
    const std::vector<TextureWork> textures = bench.builder.collectTextures();
    // Order is that of first appearance, mesh A before mesh B. The one 255 in WOOD does not hide
    // it, because its other texel is visible.
    std::vector<TextureWork> expected{
        {HDArt::textureKey(stone), 2, 2, stone},
        {HDArt::textureKey(Bytes{5, 5, 5, 5}), 2, 2, Bytes{5, 5, 5, 5}},
        {HDArt::textureKey(Bytes{6, 6, 6, 6}), 2, 2, Bytes{6, 6, 6, 6}},
        {HDArt::textureKey(Bytes{7, 255}), 1, 2, Bytes{7, 255}},
    };
    EXPECT_EQ(textures, expected);
    EXPECT_EQ(textures[0].key.substr(0, 4), "tex/");

    bench.builder.textureLimit = 0;
    EXPECT_TRUE(bench.builder.collectTextures().empty());
    // The limit counts entries of the finished list, after invisible and repeated frames are
    // dropped: 2 gives STONE and the first FIRE frame, not CLEAR.
    bench.builder.textureLimit = 2;
    EXPECT_EQ(bench.builder.collectTextures(), std::vector<TextureWork>(expected.begin(), expected.begin() + 2));
}

TEST(PixelPackBuilderTest, ATextureCutShortIsSkipped) {
    GameBuilder g = GameBuilder::smallGame();
    g.itemMeshes.clear();
    EORWriter mesh;
    mesh.verts = {{0, 0, 0}};
    // Its last chunk: a 4×4 texture with only six pixels before the file ends.
    mesh.textures = {{"SHORT", 4, 4, {Bytes{1, 2, 3, 4, 5, 6}}, false}};
    g.itemMeshes["CUT"] = mesh;
    Bench bench(g);
    // The damaged texture costs only its own entry; collecting goes on and raises no error.
    EXPECT_TRUE(bench.builder.collectTextures().empty());
}

TEST(PixelPackBuilderTest, TheFirstLevelsRoomsComeFirst) {
    GameBuilder g = GameBuilder::smallGame();
    g.rooms.clear();
    CAMWriter empty;
    // Only the room names matter in this test, so the four rooms share a picture with a black
    // palette and no sprites.
    empty.palette = Bytes(768, 0);
    for (const char* room : {"A", "B", "C", "D"}) g.rooms[room] = empty;
    fixtures::LevelFileWriter level;
    // The level names D before B, yet the expected list is B, D: the level decides which rooms
    // come first, and the order within each list is that of the names.
    for (const char* camera : {"D", "B"}) {
        fixtures::LevelFileWriter::CameraRecord record;
        record.name = camera;
        level.camera(record);
    }
    g.levels["FIRST"] = level;
    Bench bench(g);
    using Lists = std::pair<std::vector<std::string>, std::vector<std::string>>;
    // The first list holds the rooms seen in the first level, the second all the others. With no
    // first level set, everything is in the second.
    EXPECT_EQ(bench.builder.roomNames(), (Lists{{}, {"A", "B", "C", "D"}}));
    // Lower case still finds the level stored as FIRST.
    bench.builder.firstLevel = "first";
    EXPECT_EQ(bench.builder.roomNames(), (Lists{{"B", "D"}, {"A", "C"}}));
    // The room filter applies to both lists. C is not in the level and lands in the second list, D
    // is and lands in the first.
    bench.builder.rooms = std::set<std::string>{"C"};
    EXPECT_EQ(bench.builder.roomNames(), (Lists{{}, {"C"}}));
    bench.builder.rooms = std::set<std::string>{"D"};
    EXPECT_EQ(bench.builder.roomNames(), (Lists{{"D"}, {}}));
    // A missing or damaged level orders nothing.
    bench.builder.rooms.reset();
    bench.builder.firstLevel = "NOSUCH";
    EXPECT_EQ(bench.builder.roomNames(), (Lists{{}, {"A", "B", "C", "D"}}));
    // Three bytes cannot be read as a level. The run should still be able to go on with the plain
    // name order.
    bench.game->write("INITGAME/BAD.IFF", Bytes{1, 2, 3});
    bench.builder.firstLevel = "bad";
    EXPECT_EQ(bench.builder.roomNames(), (Lists{{}, {"A", "B", "C", "D"}}));
}

TEST(PixelPackBuilderTest, MonitorNamesFollowTheListing) {
    Bench bench;
    EXPECT_EQ(bench.builder.monitorNames(), (std::vector<std::string>{"MAP", "OPTS"}));
    // The set only selects from the monitors the game has, so an unknown name such as GONE is
    // dropped without an error.
    bench.builder.monitors = std::set<std::string>{"OPTS", "GONE"};
    EXPECT_EQ(bench.builder.monitorNames(), (std::vector<std::string>{"OPTS"}));
}

TEST(PixelPackBuilderTest, RoomSpritesAreOrderedDeepestFirst) {
    GameBuilder g = GameBuilder::smallGame();
    CAMWriter plain;
    plain.palette = Bytes(768, 0);
    plain.entrySize = 21;
    // No entry has a depth, so file order stays. Names come out in upper case, the empty entry
    // disappears, and "none" remains as a sprite without frames.
    plain.add({CAMWriter::solid(1, 1, 1)}, "one").add({CAMWriter::solid(1, 1, 2)}, "TWO").addEmpty();
    plain.add({}, "none");
    g.rooms["PLAIN"] = plain;
    CAMWriter deep;
    deep.palette = Bytes(768, 0);
    deep.entrySize = 21;
    // A sprite without a depth counts as deepest, so FAR leads, followed by 40, 7, 7 and 5. Depth
    // belongs to the name regardless of case: the later "mid" moves the earlier MID from 40 to 7
    // as well, which is why MID2 now precedes both.
    deep.add({CAMWriter::solid(1, 1, 1)}, "NEAR", 5)
        .add({CAMWriter::solid(1, 1, 2)}, "FAR")
        .add({CAMWriter::solid(1, 1, 3)}, "MID", 40)
        .add({CAMWriter::solid(1, 1, 4)}, "MID2", 40)
        .add({CAMWriter::solid(1, 1, 5)}, "mid", 7); // renames MID's depth: MID and mid both at 7
    g.rooms["DEEP"] = deep;
    Bench bench(g);
    const auto names = [](const RoomArt& art) {
        std::vector<std::string> n;
        for (const RoomSprite& s : art.sprites) n.push_back(s.name);
        return n;
    };
    const RoomArt plainArt = bench.builder.loadRoom("PLAIN");
    EXPECT_EQ(names(plainArt), (std::vector<std::string>{"ONE", "TWO", "NONE"}));
    EXPECT_TRUE(plainArt.sprites[2].frames.empty());
    EXPECT_EQ(plainArt.palette, Bytes(768, 0));
    EXPECT_EQ(names(bench.builder.loadRoom("DEEP")), (std::vector<std::string>{"FAR", "MID2", "MID", "MID", "NEAR"}));
    EXPECT_EQ(errorOf([&] { bench.builder.loadRoom("GONE"); }),
              "ROOMS/GONE.CAM not found in " + bench.game->folder().url().string());
}

TEST(PixelPackBuilderTest, PendingFramesSkipInvisibleFreshAndRepeatedKeys) {
    Bench bench;
    CAMFrame hidden = CAMWriter::solid(2, 2, 9);
    // A mask of zeros leaves no visible pixel, so frame 1 of WALL has nothing to enlarge.
    hidden.mask.assign(4, 0);
    const std::vector<RoomSprite> sprites{
        {"WALL", {CAMWriter::solid(2, 2, 1), hidden, CAMWriter::solid(2, 2, 3), CAMWriter::solid(2, 2, 4)}},
        {"DOOR", {CAMWriter::solid(2, 2, 5)}},
        {"WALL", {CAMWriter::solid(2, 2, 6)}},
    };
    // Frame 2 is current and drops out; frame 3 has a file of the older tag and stays in the list.
    bench.pack().writeFrame("rooms/R/WALL.2", fixtures::currentFrameFile());
    bench.pack().writeFrame("rooms/R/WALL.3", fixtures::olderFrameFile());
    using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;
    // Pairs are (sprite index, frame index). The third sprite is also called WALL, so its frame
    // would have the key WALL.0, which the first sprite already claimed.
    EXPECT_EQ(bench.builder.pendingFrames("R", sprites), (Pairs{{0, 0}, {0, 3}, {1, 0}}));
}

TEST(PixelPackBuilderTest, AMonitorsBackgroundIsItsOnlyWork) {
    Bench bench;
    fixtures::MonitorWriter screen("SCREEN");
    // The monitor has both an element and a background. The background covers the screen, so KNOB
    // must produce no work of its own.
    screen.element("KNOB", 5, 5, 4, 4, 3, 20).background(7);
    const CAMFile picture(screen.build());
    const auto work = bench.builder.monitorWork("screen", picture);
    ASSERT_EQ(work.size(), 1u);
    // The lower case "screen" passed in becomes upper case in the key, both as folder and as entry
    // name.
    EXPECT_EQ(work[0].first, "monitors/SCREEN/SCREEN.0");
    EXPECT_EQ(work[0].second.kind, MonitorWork::Kind::background);
    EXPECT_EQ(work[0].second.frame, CAMWriter::solid(320, 200, 7));
    bench.pack().writeFrame("monitors/SCREEN/SCREEN.0", fixtures::currentFrameFile());
    // With the background up to date the list is empty; the builder does not fall back to the
    // element.
    EXPECT_TRUE(bench.builder.monitorWork("SCREEN", picture).empty());
}

TEST(PixelPackBuilderTest, AMonitorWithoutBackgroundBuildsTheVisibleFramesOfItsFirstEntry) {
    Bench bench;
    fixtures::MonitorWriter screen("PANEL");
    CAMFrame hidden = CAMWriter::solid(3, 3, 9);
    hidden.mask.assign(9, 0);
    // The raw entry repeats the name DIAL. Only the first entry of that name supplies frames, so
    // its 5 × 5 picture must not appear in the work.
    screen.element("DIAL", 10, 12, 4, 3, 4, 20).raw("DIAL", {CAMWriter::solid(5, 5, 1)});
    const CAMFile picture(screen.build());
    // DIAL.2 is marked as current, which leaves a gap between the two expected keys: a frame keeps
    // its own number when others are skipped.
    bench.pack().writeFrame("monitors/PANEL/DIAL.2", fixtures::currentFrameFile());
    const auto work = bench.builder.monitorWork("PANEL", picture);
    ASSERT_EQ(work.size(), 2u);
    EXPECT_EQ(work[0].first, "monitors/PANEL/DIAL.1");
    EXPECT_EQ(work[1].first, "monitors/PANEL/DIAL.3");
    EXPECT_EQ(work[0].second.kind, MonitorWork::Kind::element);
    // The element's colours count up from 20, so frame 3 holds 23. The stored frame also carries
    // its screen position (10, 12).
    EXPECT_EQ(work[1].second.frame, frameAt(10, 12, 4, 3, 23));

    fixtures::MonitorWriter blank("BLANK");
    blank.raw("SHEET", {CAMWriter::solid(2, 1, 4), hidden, CAMWriter::solid(1, 1, 5)});
    const auto blankWork = bench.builder.monitorWork("BLANK", CAMFile(blank.build()));
    ASSERT_EQ(blankWork.size(), 1u);
    EXPECT_EQ(blankWork[0].first, "monitors/BLANK/SHEET.0");
}

TEST(PixelPackBuilderTest, UpToDateMeansAFrameFileThatOpensAndIsNotOfTheOlderTag) {
    Bench bench;
    HDPackWriter pack = bench.pack();
    // Content is hardly examined: an empty file and a two-byte file count as up to date, and only
    // the older tag leads to a rebuild.
    pack.writeFrame("rooms/A/S.0", fixtures::olderFrameFile());
    pack.writeFrame("rooms/A/S.1", fixtures::currentFrameFile());
    pack.writeFrame("rooms/A/S.2", Bytes());
    pack.writeFrame("rooms/A/S.3", Bytes{'T', 'V'});
    // A folder under the frame's name and a link to nothing both exist as directory entries but
    // cannot be read as a file, so the frame still needs building.
    fs::create_directories(bench.root / "rooms/A/S.4.frm");
    fs::create_symlink(bench.root / "nowhere", bench.root / "rooms/A/S.5.frm");
    // This file is where "rooms/A/../../x" would lead. The key is expected to count as not up to
    // date although the target exists.
    pack.writeFrame("x", fixtures::currentFrameFile());
    const std::vector<std::pair<std::string, bool>> cases{
        {"rooms/A/S.0", false}, {"rooms/A/S.1", true},  {"rooms/A/S.2", true}, {"rooms/A/S.3", true},
        {"rooms/A/S.4", false}, {"rooms/A/S.5", false}, {"rooms/A/S.6", false}, {"rooms/A/../../x", false},
    };
    for (const auto& [key, fresh] : cases) EXPECT_EQ(bench.builder.isUpToDate(key), fresh) << key;
}

// ---- Conversions ----

TEST(PixelPackBuilderTest, UpscaleRGBPadsToWholeTilesByRepeatingTheEdges) {
    Bench bench;
    struct Case {
        std::int64_t w, h, paddedW, paddedH;
    };
    // Sides grow to multiples of 32, but not past the screen size of 320 × 200: 195 becomes 200,
    // not 224. A side already longer than the screen, such as 330 or 210, keeps its length.
    for (const Case& c : std::vector<Case>{{100, 50, 128, 64}, {320, 200, 320, 200}, {64, 32, 64, 32},
                                           {50, 195, 64, 200}, {330, 10, 330, 32}, {10, 210, 32, 210}}) {
        bench.upscaler->calls.clear();
        Bytes rgb(static_cast<std::size_t>(3 * c.w * c.h));
        // The pattern changes from byte to byte, so swapped channels or a shifted row would show
        // in the comparison below.
        for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 7 % 251);
        const std::vector<std::int32_t> out = bench.builder.upscaleRGB(rgb, c.w, c.h, "item");
        ASSERT_EQ(bench.upscaler->calls.size(), 1u);
        const auto& call = bench.upscaler->calls[0];
        EXPECT_EQ(call.width, c.paddedW) << c.w << "x" << c.h;
        EXPECT_EQ(call.height, c.paddedH) << c.w << "x" << c.h;
        // The padding repeats the last column and row; the result is the nearest enlargement of the input.
        const auto last = static_cast<std::size_t>(3 * (c.w * c.h - 1));
        const auto padLast = static_cast<std::size_t>(3 * (c.paddedW * c.paddedH - 1));
        // The bottom right corner of the padded image lies outside the input in most cases, so it
        // can only match if the edges were repeated in both directions.
        EXPECT_EQ(call.rgb[padLast], rgb[last]);
        // The padding is cut away again: the result covers just the input at factor 2, four HD
        // pixels for each source pixel with three values each.
        ASSERT_EQ(out.size(), static_cast<std::size_t>(3 * c.w * c.h * 4));
        // Steps of 7 and 5 sample the result instead of checking all of it. HD pixel (x, y) must
        // show source pixel (x ÷ 2, y ÷ 2).
        for (std::int64_t y = 0; y < 2 * c.h; y += 7)
            for (std::int64_t x = 0; x < 2 * c.w; x += 5)
                EXPECT_EQ(out[static_cast<std::size_t>(3 * (y * 2 * c.w + x))],
                          rgb[static_cast<std::size_t>(3 * (y / 2 * c.w + x / 2))]);
    }
}

TEST(PixelPackBuilderTest, FactorTwoAveragesBlocksAndFactorFourTruncates) {
    Bench bench;
    bench.upscaler->reply = [](ByteView, std::int64_t w, std::int64_t h) {
        // The upscaler works at four times each side whatever the factor: 16 pixels of 3 channels
        // make 48 values per input pixel.
        return std::vector<float>(static_cast<std::size_t>(48 * w * h), 10.0f);
    };
    const Bytes rgb(32 * 32 * 3, 0);
    EXPECT_EQ(bench.builder.upscaleRGB(rgb, 32, 32), std::vector<std::int32_t>(64 * 64 * 3, 10));

    // Red of the first 2×2 block of the upscaler's pixels: 1, 2 over 3, 4.
    bench.upscaler->reply = [](ByteView, std::int64_t w, std::int64_t h) {
        std::vector<float> v(static_cast<std::size_t>(48 * w * h), 0.0f);
        v[0] = 1, v[3] = 2;
        // A row of the reply holds 4·w pixels, so the pixel below the first one starts at value 3
        // · 4 · w.
        v[static_cast<std::size_t>(3 * 4 * w)] = 3, v[static_cast<std::size_t>(3 * 4 * w + 3)] = 4;
        v[6] = -2.9f, v[9] = -2.9f;
        return v;
    };
    const std::vector<std::int32_t> averaged = bench.builder.upscaleRGB(rgb, 32, 32);
    // (1 + 2 + 3 + 4) ÷ 4 = 2.5, cut to 2.
    EXPECT_EQ(averaged[0], 2);
    EXPECT_EQ(averaged[3], -1); // -5.8 / 4 toward zero
    // At factor 4 each value of the reply is used as it is, with only the fraction cut off: -2.9
    // becomes -2.
    bench.builder.factor = 4;
    const std::vector<std::int32_t> truncated = bench.builder.upscaleRGB(rgb, 32, 32);
    EXPECT_EQ(truncated[6], -2);
    EXPECT_EQ(truncated[0], 1);
}

TEST(PixelPackBuilderTest, AnUpscalerReplyOfTheWrongLengthOrRangeIsRefused) {
    Bench bench;
    const Bytes rgb(32 * 32 * 3, 0);
    struct Case {
        const char* name;
        std::function<std::vector<float>(std::size_t)> reply;
        std::string error;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The expected count is 48 × 32 × 32 = 49152. The bad values sit at different places, the last
    // position included, so a check of the first few values would not do. -2^31 is the smallest
    // 32-bit integer and must pass, while 2^31 is one above the largest.
    const std::vector<Case> cases{
        {"short", [](std::size_t n) { return std::vector<float>(n - 1, 0.0f); },
         "upscaler gave 49151 values for tex/1, not 49152"},
        {"empty", [](std::size_t) { return std::vector<float>(); }, "upscaler gave 0 values for tex/1, not 49152"},
        {"NaN", [](std::size_t n) { auto v = std::vector<float>(n, 0.0f); v[5] = std::nanf(""); return v; },
         "upscaler gave a value out of range for tex/1"},
        {"infinite", [&](std::size_t n) { auto v = std::vector<float>(n, 0.0f); v[n - 1] = -inf; return v; },
         "upscaler gave a value out of range for tex/1"},
        {"2^31", [](std::size_t n) { auto v = std::vector<float>(n, 0.0f); v[7] = 2147483648.0f; return v; },
         "upscaler gave a value out of range for tex/1"},
        {"-2^31 fits", [](std::size_t n) { auto v = std::vector<float>(n, 0.0f); v[7] = -2147483648.0f; return v; },
         "no error"},
    };
    // Factor 2 averages and factor 4 copies, so both ways have to refuse a bad reply.
    for (const std::int64_t factor : {2, 4}) {
        bench.builder.factor = factor;
        for (const Case& c : cases) {
            bench.upscaler->reply = [&](ByteView, std::int64_t w, std::int64_t h) {
                return c.reply(static_cast<std::size_t>(48 * w * h));
            };
            EXPECT_EQ(errorOf([&] { bench.builder.upscaleRGB(rgb, 32, 32, "tex/1"); }), c.error) << c.name;
        }
    }
}

TEST(PixelPackBuilderTest, WithoutAnUpscalerTheFirstEnlargementFails) {
    Bench bench;
    // A builder without an upscaler is valid until an enlargement is needed. The error then names
    // the item being enlarged.
    bench.builder.upscaler.reset();
    EXPECT_EQ(errorOf([&] { bench.builder.upscaleRGB(Bytes(3 * 32 * 32), 32, 32, "tex/1"); }),
              "no upscaler to enlarge tex/1");
}

// The builder itself works at 2 or 4 only; the nearest enlargement and mask refining below are not its steps.
TEST(PixelPackBuilderTest, AFactorOtherThanTwoOrFourIsRefusedByTheBuildSteps) {
    // Includes 3 and 8, which other functions of the builder accept or which are powers of two,
    // beside zero and a negative value.
    for (const std::int64_t factor : {0, 1, 3, 8, -2}) {
        Bench bench(GameBuilder::smallGame(), factor);
        const std::string error = "art packs are built at factor 2 or 4, not " + std::to_string(factor);
        const Bytes one{1};
        const std::vector<RoomSprite> sprites{{"S", {CAMWriter::solid(1, 1, 1)}}};
        // One index for each pixel of the 320 × 200 screen, the size a room's context must have.
        // With all inputs well formed, only the factor can cause the error.
        const Bytes context(64000, 0);
        const MonitorWork work{MonitorWork::Kind::element, CAMWriter::solid(2, 1, 1)};
        EXPECT_EQ(errorOf([&] { bench.builder.upscaleRGB(Bytes(3), 1, 1); }), error);
        EXPECT_EQ(errorOf([&] { bench.builder.buildRoomFrame("rooms/R", greyPalette(), sprites, context, 0, 0); }), error);
        EXPECT_EQ(errorOf([&] { bench.builder.buildTexture("tex/1", 1, 1, one, greyPalette()); }), error);
        EXPECT_EQ(errorOf([&] { bench.builder.buildMonitorItem("M", greyPalette(), "monitors/M/E.0", work); }), error);
        // The flag is set by the first callback passed to run, the one asked about cancelling. It
        // must stay false, which shows that the factor is checked before the first question.
        bool asked = false;
        EXPECT_EQ(errorOf([&] { bench.builder.run([&] { return asked = true; }, {}, {}, {}); }), error);
        EXPECT_FALSE(asked);
        EXPECT_TRUE(bench.upscaler->calls.empty());
        // A refused factor must leave nothing behind on disk, not even an empty pack folder.
        EXPECT_FALSE(fs::exists(bench.root));
    }
}

// The nearest enlargement takes any factor from 1 on; mask refining 1, 2 or 4, since Scale2x only doubles.
TEST(PixelPackBuilderTest, NearestEnlargementAndMaskRefiningTakeTheirOwnFactors) {
    // Catches std::invalid_argument alone, so an exception of another type fails the test instead
    // of passing for a refusal.
    const auto refusal = [](auto&& f) -> std::string {
        try {
            f();
        } catch (const std::invalid_argument& e) {
            return e.what();
        }
        return "no error";
    };
    const Bytes image{1, 2}; // 2 × 1
    // The value 5 counts as solid like any other non-zero value. The refined mask comes back as 0
    // and 1, as the row for factor 1 shows.
    const Bytes mask{0, 5};
    const struct {
        std::int64_t factor;
        std::optional<Bytes> nearest; // none: refused
        std::optional<std::pair<Bytes, Bytes>> refined;
    } cases[] = {
        {1, Bytes{1, 2}, std::pair{Bytes{1, 2}, Bytes{0, 1}}},
        {3, Bytes{1, 1, 1, 2, 2, 2, 1, 1, 1, 2, 2, 2, 1, 1, 1, 2, 2, 2}, std::nullopt},
        {5, Bytes{1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2,
                  1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2},
         std::nullopt},
        {0, std::nullopt, std::nullopt},
        {-2, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        Bench bench(GameBuilder::smallGame(), c.factor);
        if (c.nearest) {
            EXPECT_EQ(bench.builder.scaleNearest(image, 2, 1), *c.nearest) << c.factor;
        } else {
            EXPECT_EQ(refusal([&] { bench.builder.scaleNearest(image, 2, 1); }),
                      "enlargement factor " + std::to_string(c.factor) + " is below 1");
        }
        // The buffer has the right size for each positive factor, so a refusal there comes from
        // the factor and not from a length mismatch.
        const Bytes enlarged(c.factor > 0 ? static_cast<std::size_t>(2 * c.factor * c.factor) : 0, 7);
        if (c.refined) {
            EXPECT_EQ(bench.builder.refineMask(image, mask, 2, 1), *c.refined) << c.factor;
        } else {
            EXPECT_EQ(refusal([&] { bench.builder.refineMask(enlarged, mask, 2, 1); }),
                      "mask refining needs a factor of 1, 2 or 4, not " + std::to_string(c.factor));
        }
    }
    // Factor 8 is a power of two, but mask refining stops at 4; the nearest enlargement still works.
    Bench eight(GameBuilder::smallGame(), 8);
    EXPECT_EQ(eight.builder.scaleNearest(Bytes{9}, 1, 1), Bytes(64, 9));
    EXPECT_EQ(refusal([&] { eight.builder.refineMask(Bytes(64, 9), Bytes{1}, 1, 1); }),
              "mask refining needs a factor of 1, 2 or 4, not 8");
}

TEST(PixelPackBuilderTest, ANegativePadIsRefusedBeforeAnyWork) {
    Bench bench;
    // The margin is set after construction, so run itself has to check it, and must do so before
    // it makes the pack folder.
    bench.builder.pad = -1;
    EXPECT_EQ(errorOf([&] { bench.builder.run({}, {}, {}, {}); }), "art pack margin -1 is negative");
    EXPECT_FALSE(fs::exists(bench.root));
}

TEST(PixelPackBuilderTest, RefineMaskSmoothsInnerCornersAndColoursThemFromBelow) {
    Bench bench;
    // HD pixel i holds index i.
    Bytes pixels(16);
    for (std::size_t i = 0; i < 16; ++i) pixels[i] = static_cast<std::uint8_t>(i);
    const auto [out, mask] = bench.builder.refineMask(pixels, Bytes{1, 0, 1, 1}, 2, 2);
    // The empty source pixel 1 has solid neighbours to the left and below, so position 6 becomes
    // solid. The rest is the plain enlargement.
    EXPECT_EQ(mask, (Bytes{1, 1, 0, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1}));
    Bytes expected = pixels;
    expected[6] = pixels[10]; // (2, 1) from (2, 2) below it
    EXPECT_EQ(out, expected);

    Bytes isolated(9, 0);
    // A single solid pixel has no corner to fill, so neither the indices nor the shape change. Its
    // value 7 still turns into 1.
    isolated[4] = 7;
    const auto [same, near] = bench.builder.refineMask(Bytes(36, 3), isolated, 3, 3);
    EXPECT_EQ(near, bench.builder.scaleNearest(Bytes{0, 0, 0, 0, 1, 0, 0, 0, 0}, 3, 3));
    EXPECT_EQ(same, Bytes(36, 3));
}

// Random masks of fixed seeds: only positions that become solid change, and they take an index of the image.
TEST(PixelPackBuilderTest, RefineMaskChangesGrownPositionsOnlyOverRandomMasks) {
    for (const std::int64_t f : {2, 4}) {
        Bench bench(GameBuilder::smallGame(), f);
        std::mt19937 rng(static_cast<unsigned>(77 + f));
        for (int round = 0; round < 30; ++round) {
            // Widths and heights from 1 to 9 include single rows and columns, where a pixel lacks
            // neighbours on both sides.
            const std::int64_t w = 1 + rng() % 9, h = 1 + rng() % 9;
            Bytes mask(static_cast<std::size_t>(w * h));
            // About half the mask is zero and the rest varies from 1 to 200, so code that compares
            // with 1 instead of testing for zero would fail.
            for (auto& m : mask) m = rng() % 2 ? static_cast<std::uint8_t>(1 + rng() % 200) : 0;
            Bytes pixels(mask.size() * static_cast<std::size_t>(f * f));
            for (auto& p : pixels) p = static_cast<std::uint8_t>(rng() % 256);
            const auto [out, smooth] = bench.builder.refineMask(pixels, mask, w, h);
            Bytes solid(mask.size());
            // scaleNearest copies values as they are, so the mask is brought to 0 and 1 first. The
            // result is the shape before smoothing.
            for (std::size_t i = 0; i < mask.size(); ++i) solid[i] = mask[i] != 0;
            const Bytes near = bench.builder.scaleNearest(solid, w, h);
            ASSERT_EQ(out.size(), pixels.size());
            for (std::size_t p = 0; p < out.size(); ++p) {
                EXPECT_TRUE(smooth[p] == 0 || smooth[p] == 1);
                // A position has grown when it is solid after smoothing but not in the plain
                // enlargement. Positions that stayed the same or lost their solidity must keep
                // their index.
                if (!(smooth[p] && !near[p])) {
                    EXPECT_EQ(out[p], pixels[p]) << p;
                } else {
                    // Checks only that the index occurs somewhere in the image. Which neighbour
                    // supplies it is tested by the fixed example above.
                    EXPECT_NE(std::find(pixels.begin(), pixels.end(), out[p]), pixels.end());
                }
            }
        }
    }
}

TEST(PixelPackBuilderTest, MaskFunctionsPutTransparentWhereTheMaskIsZero) {
    // The result is as long as the shorter input, here two of three indices. 255 marks a
    // transparent pixel, and any non-zero mask value, such as 9 in the next line, keeps the pixel.
    EXPECT_EQ(PixelPackBuilder::maskIndices(std::vector<int>{4, 5, 6}, Bytes{1, 0}), (Bytes{4, 255}));
    EXPECT_EQ(PixelPackBuilder::maskPixels(Bytes{4, 5}, Bytes{0, 9, 1}), (Bytes{255, 5}));
}

TEST(PixelPackBuilderTest, ARoomFramesUpscalerSeesItsScreenAreaPaddedToTiles) {
    struct Case {
        const char* name;
        std::int64_t x, y, w, h, pad;
        std::int64_t firstColumn, columns, firstRow, rows;
    };
    // In the first case columns 100 to 149 widen by 8 to 92 to 157, which is 66 columns and grows
    // to 96; rows 12 to 37 grow from 26 to 32. At the right edge 30 columns need 32, so the range
    // starts at 288. In the last case only rows 190 to 199 are on screen, and they extend up to
    // 168.
    const std::vector<Case> cases{
        {"columns 100 to 149, pad 8", 100, 20, 50, 10, 8, 92, 96, 12, 32},
        {"right edge, pad 0", 290, 0, 30, 200, 0, 288, 32, 0, 200},
        {"partly off the left", -10, 190, 20, 30, 0, 0, 32, 168, 32},
    };
    for (const Case& c : cases) {
        Bench bench;
        bench.builder.pad = c.pad;
        // The context shows each column's number (modulo 256) in grey: the first pixel tells the first column.
        Bytes context(64000);
        for (std::size_t i = 0; i < context.size(); ++i) context[i] = static_cast<std::uint8_t>(i % 320 % 256);
        // Index 255 is drawn as an ordinary colour here, since the frame's mask and not the index
        // decides what is visible. It also stands out from most of the context.
        const std::vector<RoomSprite> sprites{{"S", {frameAt(c.x, c.y, c.w, c.h, 255)}}};
        const ConvertedFrame out = bench.builder.convertRoomFrame("rooms/R", greyPalette(), sprites, context, 0, 0);
        ASSERT_EQ(bench.upscaler->calls.size(), 1u) << c.name;
        const auto& call = bench.upscaler->calls[0];
        EXPECT_EQ(call.width, c.columns) << c.name;
        EXPECT_EQ(call.height, c.rows) << c.name;
        const std::int64_t shownFirst = std::max<std::int64_t>(c.x, 0);
        // The remainder matters for the second case, where column 288 shows as 32.
        EXPECT_EQ(call.rgb[0], c.firstColumn % 256) << c.name;
        // The frame's own pixels show in the region where the frame lies.
        const std::int64_t inside = 3 * ((std::max<std::int64_t>(c.y, 0) - c.firstRow) * c.columns + shownFirst - c.firstColumn);
        EXPECT_EQ(call.rgb[static_cast<std::size_t>(inside)], 255) << c.name;
        EXPECT_EQ(out.width, 2 * c.w);
        EXPECT_EQ(out.height, 2 * c.h);
        EXPECT_EQ(out.mask, Bytes(static_cast<std::size_t>(4 * c.w * c.h), 1));
        // Covers the part of the frame off the screen too. Its size follows from the frame, not
        // from what was visible of it.
        EXPECT_EQ(out.pixels, Bytes(static_cast<std::size_t>(4 * c.w * c.h), 255)) << c.name;
    }
}

TEST(PixelPackBuilderTest, AFrameWhollyOffScreenNeverReachesTheUpscaler) {
    Bench bench;
    // The screen ends at column 319, so nothing of a frame at column 400 shows and there is no
    // region to enlarge.
    const std::vector<RoomSprite> sprites{{"GONE", {frameAt(400, 10, 4, 4, 9)}}};
    const ConvertedFrame out =
        bench.builder.convertRoomFrame("rooms/R", greyPalette(), sprites, Bytes(64000, 0), 0, 0);
    EXPECT_TRUE(bench.upscaler->calls.empty());
    // The frame is still converted, with its 16 pixels enlarged plainly to 64.
    EXPECT_EQ(out.pixels, Bytes(64, 9));
    // Building goes on as for a visible frame: the folder is made, then the step stops.
    EXPECT_EQ(errorOf([&] { bench.builder.buildRoomFrame("rooms/R", greyPalette(), sprites, Bytes(64000, 0), 0, 0); }),
              kStop);
    EXPECT_EQ(folderEntries(bench.root), (std::vector<std::string>{"rooms", "rooms/R"}));
}

TEST(PixelPackBuilderTest, ATextureWithoutTransparentTexelsIsNotDilatedAndStaysSolid) {
    Bench bench;
    const Bytes texels{10, 20, 30, 40};
    const std::vector<bool> solid(4, true);
    const ConvertedFrame out = bench.builder.convertTexture("tex/1", 2, 2, texels, greyPalette(), solid);
    ASSERT_EQ(bench.upscaler->calls.size(), 1u);
    // The upscaler sees the palette colours, padded to 32 × 32.
    EXPECT_EQ(bench.upscaler->calls[0].width, 32);
    // The first six bytes are the first two texels. In the grey palette index 10 is the colour
    // (10, 10, 10).
    EXPECT_EQ((Bytes(bench.upscaler->calls[0].rgb.begin(), bench.upscaler->calls[0].rgb.begin() + 6)),
              (Bytes{10, 10, 10, 20, 20, 20}));
    EXPECT_EQ(out.mask, Bytes(16, 1));
    EXPECT_EQ(std::count(out.pixels.begin(), out.pixels.end(), 255), 0);
    // With a nearest-neighbour upscaler the guide agrees with the source everywhere, so the
    // indices must come back as a plain enlargement.
    EXPECT_EQ(out.pixels, bench.builder.scaleNearest(texels, 2, 2));
}

TEST(PixelPackBuilderTest, ATransparentTexelTakesANeighboursColourForTheUpscalerAndStaysTransparent) {
    Bench bench;
    // Index 255 would reach the upscaler as white and bleed into the texels around it, so a
    // neighbour's colour replaces it first.
    const Bytes texels{10, 255, 30, 40};
    const ConvertedFrame out =
        bench.builder.convertTexture("tex/1", 2, 2, texels, greyPalette(), {true, false, true, true});
    // Texel 1 is filled from below (texel 3).
    EXPECT_EQ(bench.upscaler->calls[0].rgb[3], 40);
    // Positions 2 and 3 are the top row of texel 1's block in the 4 × 4 result. The borrowed
    // colour served the upscaler only and must not show here.
    EXPECT_EQ(out.pixels[2], 255);
    EXPECT_EQ(out.pixels[3], 255);
    EXPECT_EQ(out.pixels[0], 10);
}

TEST(PixelPackBuilderTest, AMonitorElementsMaskedOutPixelsEndTransparent) {
    Bench bench;
    CAMFrame frame = CAMWriter::solid(3, 2, 12);
    frame.mask = Bytes{1, 0, 1, 0, 1, 1};
    const ConvertedFrame out = bench.builder.convertMonitorItem(
        "PANEL", greyPalette(), "monitors/PANEL/DIAL.1", {MonitorWork::Kind::element, frame});
    ASSERT_EQ(out.pixels.size(), 24u);
    // Index and mask have to agree at each HD pixel: 12 where it is solid, 255 where it is not.
    for (std::size_t i = 0; i < out.pixels.size(); ++i)
        EXPECT_EQ(out.pixels[i], out.mask[i] ? 12 : 255) << i;
    EXPECT_EQ(out.mask[2], 0); // HD (2, 0) lies in source pixel 1
}

TEST(PixelPackBuilderTest, EachBuildMakesItsItemsFolderThenStops) {
    Bench bench;
    const Bytes palette = greyPalette();
    EXPECT_EQ(errorOf([&] { bench.builder.buildTexture("tex/0000abcd", 1, 2, Bytes{1, 2}, palette); }), kStop);
    // A background derives its key from the monitor's name in upper case, so the key argument has
    // no effect and the folder is monitors/PANEL. The element after it uses the key it was given.
    EXPECT_EQ(errorOf([&] {
                  bench.builder.buildMonitorItem("panel", palette, "ignored",
                                                 {MonitorWork::Kind::background, CAMWriter::solid(320, 200, 4)});
              }),
              kStop);
    EXPECT_EQ(errorOf([&] {
                  bench.builder.buildMonitorItem("PANEL", palette, "monitors/PANEL/DIAL.1",
                                                 {MonitorWork::Kind::element, CAMWriter::solid(2, 2, 4)});
              }),
              kStop);
    // The list holds folders alone, which shows that the three steps stopped before they wrote a
    // frame file.
    EXPECT_EQ(folderEntries(bench.root), (std::vector<std::string>{"monitors", "monitors/PANEL", "tex"}));
}

TEST(PixelPackBuilderTest, KeysLeavingThePackAreRefusedWithoutAFolder) {
    Bench bench;
    const Bytes palette = greyPalette();
    const Bytes context(64000, 0);
    const std::string refused = "names no file inside the pack";
    // The sprite's name becomes part of the key, so dots and slashes in it could lead out of the
    // room's folder.
    const std::vector<RoomSprite> escaping{{"../../ESCAPE", {CAMWriter::solid(2, 2, 1)}}};
    EXPECT_NE(errorOf([&] { bench.builder.buildRoomFrame("rooms/R", palette, escaping, context, 0, 0); }).find(refused),
              std::string::npos);
    // A single dot as a path part is refused as well, and so is the empty part in "tex//x" below,
    // even though neither would leave the pack.
    EXPECT_NE(errorOf([&] { bench.builder.buildRoomFrame("rooms/.", palette, {{"S", {CAMWriter::solid(2, 2, 1)}}},
                                                         context, 0, 0); })
                  .find(refused),
              std::string::npos);
    EXPECT_NE(errorOf([&] { bench.builder.buildTexture("tex//x", 1, 1, Bytes{1}, palette); }).find(refused),
              std::string::npos);
    // For a background the monitor's name forms the path, so the name ".." must be caught although
    // the key argument looks harmless.
    EXPECT_NE(errorOf([&] {
                  bench.builder.buildMonitorItem("..", palette, "k", {MonitorWork::Kind::background,
                                                                      CAMWriter::solid(2, 2, 1)});
              }).find(refused),
              std::string::npos);
    EXPECT_EQ(errorOf([&] {
                  bench.builder.buildMonitorItem("M", palette, "monitors/M/../../../E.1",
                                                 {MonitorWork::Kind::element, CAMWriter::solid(2, 2, 1)});
              }),
              "pack key monitors/M/../../../E.1 names no file inside the pack");
    // The key is checked ahead of the conversion and of making any folder: the pack does not
    // exist, its parent is empty and the upscaler was not called.
    EXPECT_FALSE(fs::exists(bench.root));
    EXPECT_EQ(folderEntries(bench.packParent.path()), std::vector<std::string>{});
    EXPECT_TRUE(bench.upscaler->calls.empty());
}

TEST(PixelPackBuilderTest, ConversionsRefuseMismatchedInputs) {
    Bench bench;
    const Bytes palette = greyPalette();
    const std::vector<RoomSprite> sprites{{"S", {CAMWriter::solid(2, 2, 1)}}};
    EXPECT_THROW(bench.builder.convertRoomFrame("rooms/R", palette, sprites, Bytes(100), 0, 0), std::invalid_argument);
    EXPECT_THROW(bench.builder.convertRoomFrame("rooms/R", Bytes(10), sprites, Bytes(64000), 0, 0),
                 std::invalid_argument);
    // There is one sprite with one frame, so index 1 is past the end for the sprite here and for
    // the frame in the next line.
    EXPECT_THROW(bench.builder.convertRoomFrame("rooms/R", palette, sprites, Bytes(64000), 1, 0), std::invalid_argument);
    EXPECT_THROW(bench.builder.convertRoomFrame("rooms/R", palette, sprites, Bytes(64000), 0, 1), std::invalid_argument);
    EXPECT_THROW(bench.builder.convertTexture("tex/1", 2, 2, Bytes(3), palette, std::vector<bool>(4)),
                 std::invalid_argument);
    EXPECT_THROW(bench.builder.convertTexture("tex/1", 2, 2, Bytes(4), palette, std::vector<bool>(3)),
                 std::invalid_argument);
    // One byte short of the 16 that a 2 × 2 image has at factor 2. The next line passes 11 bytes
    // where 2 × 2 pixels need 12.
    EXPECT_THROW(bench.builder.refineMask(Bytes(15), Bytes(4), 2, 2), std::invalid_argument);
    EXPECT_THROW(bench.builder.upscaleRGB(Bytes(11), 2, 2), std::invalid_argument);
    EXPECT_THROW(bench.builder.scaleNearest(Bytes(5), 2, 2), std::invalid_argument);
    CAMFrame torn = CAMWriter::solid(2, 2, 1);
    // The mask now has three values for four pixels. Reading it by the frame's size would run past
    // its end.
    torn.mask.pop_back();
    EXPECT_THROW(bench.builder.convertMonitorItem("M", palette, "monitors/M/E.0", {MonitorWork::Kind::element, torn}),
                 std::invalid_argument);
    EXPECT_TRUE(bench.upscaler->calls.empty());
}

// ---- Whole runs on the small game ----

struct Reports {
    // Records what the callbacks of one run reported, in order. polls counts how often the run
    // asked whether to stop.
    std::vector<std::string> rooms, monitors;
    std::vector<double> progress;
    int polls = 0;
};

// Runs the builder, fills r and returns the error text, or "no error". The question numbered
// cancelAtPoll is answered with yes; counting starts at 1, so the default of -1 lets the run go on
// to its end.
std::string runBuild(const PixelPackBuilder& builder, Reports& r, int cancelAtPoll = -1) {
    return errorOf([&] {
        builder.run([&] { return ++r.polls == cancelAtPoll; }, [&](double f) { r.progress.push_back(f); },
                    [&](const std::string& room) { r.rooms.push_back(room); },
                    [&](const std::string& monitor) { r.monitors.push_back(monitor); });
    });
}

// Every key of the small game: the CANDLE's three textures, the rooms' backgrounds, OPTS's background and
// MAP's two element frames.
std::vector<std::string> smallGameKeys() {
    // The bytes have to match the candle's glass texture in the small game exactly, because a
    // texture's key is computed from its texels. If that texture changes, this copy must follow,
    // or runs that expect everything to be up to date will stop at it.
    Bytes glass(16);
    for (std::size_t i = 0; i < 16; ++i) glass[i] = static_cast<std::uint8_t>(30 + i);
    glass[15] = 255;
    return {HDArt::textureKey(glass),      HDArt::textureKey(Bytes(4, 70)), HDArt::textureKey(Bytes(4, 71)),
            "rooms/CAM1/BACK.0",           "rooms/CAM2/BACK.0",             "rooms/CAM3/BACK.0",
            "monitors/OPTS/OPTS.0",        "monitors/MAP/PINS.1",           "monitors/MAP/PINS.2"};
}

TEST(PixelPackBuilderTest, WithNothingUpToDateTheRunStopsAtItsFirstItemAfterMakingItsFolder) {
    Bench bench;
    Reports r;
    EXPECT_EQ(runBuild(bench.builder, r), kStop);
    // Textures come first, so their folder is the only one made. The single poll below shows that
    // the run asks once before an item it has to build.
    EXPECT_EQ(folderEntries(bench.root), std::vector<std::string>{"tex"});
    EXPECT_TRUE(r.rooms.empty());
    // Progress and room reports follow finished work, so a run that stops in the textures has
    // none.
    EXPECT_TRUE(r.progress.empty());
    EXPECT_EQ(r.polls, 1);
    ASSERT_EQ(bench.upscaler->calls.size(), 1u);
    EXPECT_EQ(bench.upscaler->calls[0].width, 32); // GLASS, 4 × 4 padded
    EXPECT_FALSE(PixelPackBuilder::isComplete(bench.root));
}

TEST(PixelPackBuilderTest, WithEveryKeyUpToDateTheRunReportsEverythingAndWritesComplete) {
    Bench bench;
    // The level SECOND shows CAM3, which moves that room ahead of CAM1 and CAM2 in the reports.
    bench.builder.firstLevel = "second";
    for (const std::string& key : smallGameKeys()) bench.pack().writeFrame(key, fixtures::currentFrameFile());
    Reports r;
    EXPECT_EQ(runBuild(bench.builder, r), "no error");
    EXPECT_EQ(r.rooms, (std::vector<std::string>{"CAM3", "CAM1", "CAM2"}));
    EXPECT_EQ(r.monitors, (std::vector<std::string>{"MAP", "OPTS"}));
    // Three rooms and two monitors make five steps, the first of them 1 ÷ 5 = 0.2. The textures,
    // all up to date, add neither progress nor polls.
    ASSERT_EQ(r.progress.size(), 5u);
    EXPECT_DOUBLE_EQ(r.progress.front(), 0.2);
    EXPECT_DOUBLE_EQ(r.progress.back(), 1.0);
    EXPECT_EQ(r.polls, 5);
    // The marker's number is the smallest that isComplete accepts, so the two have to change
    // together.
    EXPECT_EQ(fixtures::fileText(bench.root / "complete"), "3\n");
    EXPECT_TRUE(PixelPackBuilder::isComplete(bench.root));
    EXPECT_TRUE(bench.upscaler->calls.empty());
}

TEST(PixelPackBuilderTest, AnOlderFrameFileIsBuiltAgain) {
    Bench bench;
    for (const std::string& key : smallGameKeys()) bench.pack().writeFrame(key, fixtures::currentFrameFile());
    // Overwrites the current file just written, so one key of the game is out of date.
    bench.pack().writeFrame("monitors/MAP/PINS.2", fixtures::olderFrameFile());
    Reports r;
    EXPECT_EQ(runBuild(bench.builder, r), kStop);
    EXPECT_EQ(r.rooms, (std::vector<std::string>{"CAM1", "CAM2", "CAM3"}));
    // MAP comes before OPTS and fails in its second frame, so no monitor is finished and none is
    // reported. The rooms were complete by then.
    EXPECT_TRUE(r.monitors.empty());
    ASSERT_EQ(bench.upscaler->calls.size(), 1u);
    // A monitor's art is converted in the monitor picture's own palette.
    const Bytes monitorPalette = CAMImage::palette(fixtures::MonitorWriter::defaultPalette());
    // Compares the first pixel sent with entry 52 of the monitor's palette, bytes 156 to 158. The
    // game's own palette would give the wrong colours here.
    EXPECT_EQ((Bytes(bench.upscaler->calls[0].rgb.begin(), bench.upscaler->calls[0].rgb.begin() + 3)),
              (Bytes(monitorPalette.begin() + 3 * 52, monitorPalette.begin() + 3 * 53)));
    EXPECT_FALSE(fs::exists(bench.root / "complete"));
}

TEST(PixelPackBuilderTest, ARoomFrameOutOfDateStopsTheRunInThatRoom) {
    Bench bench;
    const auto keys = smallGameKeys();
    for (const std::string& key : keys)
        if (key != "rooms/CAM2/BACK.0") bench.pack().writeFrame(key, fixtures::currentFrameFile());
    Reports r;
    EXPECT_EQ(runBuild(bench.builder, r), kStop);
    // CAM1 was reported because its frame is current; CAM2 fails before its own report. A room is
    // named only after its work is done.
    EXPECT_EQ(r.rooms, std::vector<std::string>{"CAM1"});
    // The whole screen, context and all, went to the upscaler.
    ASSERT_EQ(bench.upscaler->calls.size(), 1u);
    EXPECT_EQ(bench.upscaler->calls[0].width, 320);
    EXPECT_EQ(bench.upscaler->calls[0].height, 200);
}

TEST(PixelPackBuilderTest, ACancelledRunReturnsQuietlyWithoutMarkingThePack) {
    // With all files current there is one poll before each room and monitor: 1 comes before the
    // first room, 3 before the third and 5 before the second monitor.
    for (const int poll : {1, 3, 5}) {
        Bench bench;
        for (const std::string& key : smallGameKeys()) bench.pack().writeFrame(key, fixtures::currentFrameFile());
        Reports r;
        EXPECT_EQ(runBuild(bench.builder, r, poll), "no error");
        EXPECT_EQ(r.polls, poll);
        // Each poll before the cancelled one let one step finish, and the first three steps are
        // rooms: poll 3 gives 2 rooms, poll 5 gives 3.
        EXPECT_EQ(r.rooms.size(), static_cast<std::size_t>(std::min(poll - 1, 3)));
        // Cancelling raises no error, so the missing marker is what tells an unfinished pack from
        // a finished one.
        EXPECT_FALSE(fs::exists(bench.root / "complete"));
    }
}

TEST(PixelPackBuilderTest, ANegativeMemoryLimitStopsTheRun) {
    Bench bench;
    for (const std::string& key : smallGameKeys()) bench.pack().writeFrame(key, fixtures::currentFrameFile());
    // Even a reading of 0 MB lies above this limit, so the check fires without the test having to
    // use up memory. It comes before the first room is reported.
    bench.builder.memoryLimit = -1;
    Reports r;
    EXPECT_EQ(runBuild(bench.builder, r), "stopped building art: Tarnveil was using 0 MB of memory");
    EXPECT_TRUE(r.rooms.empty());
    EXPECT_FALSE(fs::exists(bench.root / "complete"));
}

TEST(PixelPackBuilderTest, MissingOrDamagedGameFilesEndTheRunBeforeAnyWork) {
    {
        GameBuilder g = GameBuilder::smallGame();
        g.files.erase("DATA/PALETTE.IFF");
        Bench bench(g);
        Reports r;
        EXPECT_EQ(runBuild(bench.builder, r), "DATA/PALETTE.IFF not found in " + bench.game->folder().url().string());
        // The palette is loaded before the first question about cancelling, so a game without one
        // fails at once.
        EXPECT_EQ(r.polls, 0);
    }
    {
        GameBuilder g = GameBuilder::smallGame();
        // Three bytes are too few for a pointer file. The run must fail on them at the start,
        // before it makes the pack folder.
        g.pointers["BROKEN"] = Bytes{1, 2, 3};
        Bench bench(g);
        Reports r;
        // The test asks only that some error comes; its wording is left open.
        EXPECT_NE(runBuild(bench.builder, r), "no error");
        EXPECT_EQ(r.polls, 0);
        EXPECT_FALSE(fs::exists(bench.root));
    }
}

} // namespace
} // namespace tarnveil
