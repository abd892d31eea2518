/*
 * Checks how a game folder is compared with release rows, each holding a path, a full size and an
 * MD5 of the opening bytes. Table builds such rows from contents in memory, TempGameFolder puts
 * files on disk, and each test makes the two agree or differ in a chosen way. The reports list
 * missing and unknown paths in row order, and the exact wording of summary and lines is pinned as
 * well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "core/data/Digest.hpp"
#include "core/data/GameData.hpp"
#include "core/data/GameText.hpp"
#include "demo/TempGameFolder.hpp"

using namespace tarnveil;
using tarnveil::fixtures::TempGameFolder;

namespace {

// Rows point into texts the table keeps (a deque never moves its elements).
struct Table {
    std::deque<std::pair<std::string, std::string>> texts;
    std::vector<ReleaseRow> rows;

    void add(std::string path, const Bytes& content) {
        // Content shorter than the prefix is hashed whole, since first(n) must not ask for more
        // bytes than there are. The row still records the full size, such as 7000 for a file
        // hashed over 5000 bytes.
        const std::size_t n = std::min<std::size_t>(content.size(), GameData::prefixLength);
        texts.emplace_back(std::move(path), MD5::hex(ByteView(content).first(n)));
        // The pointers are taken from the stored strings, not from the arguments, which are gone
        // after the call. The rows are valid only while this Table lives, and a copied Table would
        // still point into the first one.
        rows.push_back({texts.back().first.c_str(), std::int64_t(content.size()), texts.back().second.c_str()});
    }
};

Bytes content(std::size_t size, std::uint8_t seed) {
    Bytes b(size);
    // Bytes wrap at 256, and different seeds differ at every index. Seed 1 starts 1, 32, 63.
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(i * 31 + seed);
    return b;
}

} // namespace

TEST(GameDataTest, KnownReleaseWhateverTheLetterCase) {
    TempGameFolder tmp(false);
    Table table;
    const Bytes exe = content(7000, 1), room = content(10, 2), empty;
    tmp.write("tarnveil.exe", exe);
    tmp.write("rooms/Hall.cam", room);
    // A file of size 0 must match its row by the digest of no bytes, not count as missing.
    tmp.write("SHOW/EMPTY.SHO", empty);
    table.add("ROOMS/HALL.CAM", room);
    table.add("SHOW/EMPTY.SHO", empty);
    table.add("TARNVEIL.EXE", exe);

    const GameDataReport report = GameData::check(tmp.folder(), table.rows);
    EXPECT_TRUE(report.isKnownRelease());
    EXPECT_EQ(report.summary(), "game data: recognised as GOG 2.1.0.14 (English)");
    EXPECT_EQ(report.lines(), std::vector<std::string>{report.summary()});
}

TEST(GameDataTest, OnlyTheFirst5000BytesAndTheSizeCount) {
    TempGameFolder tmp(false);
    Table table;
    const Bytes original = content(6000, 3);
    Bytes tail = original, tenth = original, longer = original;
    // Byte 5500 lies past the hashed 5000, so this change goes unnoticed, while byte 9 lies inside
    // them. The appended byte leaves the digest alone and changes only the size, 6001 against
    // 6000.
    tail[5500] ^= 1;
    tenth[9] ^= 1;
    longer.push_back(0);
    for (const char* name : {"DATA/TAIL.BIN", "DATA/TENTH.BIN", "DATA/LONGER.BIN", "DATA/FOLDER.BIN"})
        table.add(name, original);
    tmp.write("DATA/TAIL.BIN", tail);
    tmp.write("DATA/TENTH.BIN", tenth);
    tmp.write("DATA/LONGER.BIN", longer);
    tmp.mkdir("DATA/FOLDER.BIN"); // found but cannot be read as a file

    const GameDataReport report = GameData::check(tmp.folder(), table.rows);
    EXPECT_TRUE(report.missing.empty());
    EXPECT_EQ(report.unknown, (std::vector<std::string>{"DATA/TENTH.BIN", "DATA/LONGER.BIN", "DATA/FOLDER.BIN"}));
}

TEST(GameDataTest, SummaryAndLines) {
    TempGameFolder tmp(false);
    Table seven;
    // Seven missing paths are more than the summary names: it gives the full count, five paths and
    // then dots.
    for (char c = 'A'; c <= 'G'; ++c) seven.add(std::string("BODY/") + c + ".BED", content(4, 0));
    EXPECT_EQ(GameData::check(tmp.folder(), seven.rows).summary(),
              "game data: not GOG 2.1.0.14 (English): 7 missing (BODY/A.BED, BODY/B.BED, BODY/C.BED, BODY/D.BED, "
              "BODY/E.BED, ...)");

    Table mixed;
    mixed.add("DATA/ONE.FNT", content(5, 1));
    mixed.add("DATA/TWO.FNT", content(5, 2));
    mixed.add("INITGAME/GONE.IFF", content(5, 3));
    mixed.add("TARNVEIL.EXE/INNER", content(5, 4)); // below a file: missing
    // Sizes match the rows at 5 bytes, so only the digests, from seed 9 instead of 1 and 2, make
    // these files unknown.
    tmp.write("DATA/ONE.FNT", content(5, 9));
    tmp.write("DATA/TWO.FNT", content(5, 9));
    tmp.write("TARNVEIL.EXE", content(5, 9));
    const GameDataReport report = GameData::check(tmp.folder(), mixed.rows);
    EXPECT_FALSE(report.isKnownRelease());
    EXPECT_EQ(report.summary(), "game data: not GOG 2.1.0.14 (English): 2 missing (INITGAME/GONE.IFF, "
                                "TARNVEIL.EXE/INNER), 2 unknown (DATA/ONE.FNT, DATA/TWO.FNT)");
    EXPECT_EQ(report.lines(), (std::vector<std::string>{report.summary(), "  missing: INITGAME/GONE.IFF",
                                                        "  missing: TARNVEIL.EXE/INNER", "  unknown: DATA/ONE.FNT",
                                                        "  unknown: DATA/TWO.FNT"}));

    Table one;
    one.add("SOUND/X.FLX", content(1, 1));
    EXPECT_EQ(GameData::check(tmp.folder(), one.rows).summary(),
              "game data: not GOG 2.1.0.14 (English): 1 missing (SOUND/X.FLX)");
}

TEST(GameDataTest, NoTableRecognisesNothing) {
    TempGameFolder tmp;
    // With no rows nothing can be missing or unknown, so the empty table needs its own answer or
    // any folder would pass as the release.
    const GameDataReport report = GameData::check(tmp.folder(), {});
    EXPECT_FALSE(report.isKnownRelease());
    EXPECT_EQ(report.summary(), "game data: not GOG 2.1.0.14 (English): no release table");
    EXPECT_EQ(report.lines().size(), 1u);
    // The release rows cannot be supplied here, so the built-in table is empty too.
    EXPECT_TRUE(GameData::releaseTable().empty());
    EXPECT_EQ(GameData::check(tmp.folder()), report);
}

TEST(GameDataTest, ReleaseTableRowFormat) {
    // An empty table passes without a single check; the rules below bind once rows are present.
    const auto table = GameData::releaseTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const std::string path = table[i].path, digest = table[i].digest;
        SCOPED_TRACE(path);
        EXPECT_EQ(path, GameText::upper(path));
        EXPECT_LE(std::count(path.begin(), path.end(), '/'), 1);
        EXPECT_GT(table[i].size, 0);
        EXPECT_EQ(digest.size(), 32u);
        EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
        if (i > 0) {
            // Strictly less, so a path listed twice fails as well as one out of order.
            EXPECT_LT(std::string(table[i - 1].path), path);
        }
    }
}
