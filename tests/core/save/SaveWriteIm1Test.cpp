/*
 * Checks how a save is packed into one IM1 file with a thumbnail, and how that file reaches the
 * disk. The thumbnail tests decode the encoded picture again and compare grey levels. The write
 * tests compare the file with the packed bytes and list the folder afterwards, so a temporary left
 * behind would show. One test makes a write fail partway in a child process and then checks the
 * earlier file from the parent.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/data/CAMFile.hpp"
#include "core/data/Framebuffer.hpp"
#include "core/data/GameFolder.hpp"
#include "core/save/Im1.hpp"
#include "core/save/SaveWrite.hpp"
#include "demo/TempGameFolder.hpp"
#include "tests/support/FileText.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;
namespace fs = std::filesystem;

namespace {

// Makes a picture of a single colour: all pixels use palette entry 7, whose three bytes start at 3
// * 7 = 21.
Framebuffer onePalette(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    Framebuffer frame;
    frame.pixels.fill(7);
    frame.palette[21] = r;
    frame.palette[22] = g;
    frame.palette[23] = b;
    return frame;
}

// The contents need not be valid members, since the tests below only pack them and compare bytes.
const std::map<std::string, Bytes> kMembers{{"MISC.DAT", Bytes(449, 3)}, {"CHAOS.IFF", Bytes{'F', 'O', 'R', 'M'}}};

} // namespace

TEST(SaveThumbnailTest, GreyLevelOfEachColour) {
    struct Case {
        std::uint8_t r, g, b;
        int expected;
    };
    // The expected values are 128 plus a grey level from 0 to 31. White gives 128 + 31 = 159;
    // 128,128,128 gives 128 / 255 * 31 = 15.56, rounded to 16, so 144. Pure red, green and blue
    // add 9, 18 and 4, which together make the 31 of white.
    const Case cases[] = {
        {0, 0, 0, 128},       {255, 255, 255, 159}, {255, 0, 0, 137},
        {0, 255, 0, 146},     {0, 0, 255, 132},     {128, 128, 128, 144},
    };
    for (const Case& c : cases) {
        const Bytes encoded = SaveWrite::thumbnail(onePalette(c.r, c.g, c.b));
        const CAMFrame frame = CAMImage::decodeFrame(encoded, 0);
        ASSERT_EQ(frame.width, 320);
        ASSERT_EQ(frame.height, 200);
        EXPECT_EQ(frame.hotX, 0);
        EXPECT_EQ(frame.hotY, 0);
        EXPECT_EQ(frame.pixels, Bytes(64000, static_cast<std::uint8_t>(c.expected)))
            << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
}

TEST(SaveThumbnailTest, EveryPixelKeepsItsPlace) {
    Framebuffer frame;
    // A grey ramp: entry i has brightness i, so a pixel's value is also its brightness.
    for (std::size_t i = 0; i < 256; ++i) frame.palette[3 * i] = frame.palette[3 * i + 1] = frame.palette[3 * i + 2] = std::uint8_t(i);
    // The extra i / 320 shifts the pattern by one more in each row, so a picture moved by a row or
    // a column would not match. Pixel 320, the first of row 1, gets (2240 + 1) % 256 = 193.
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) frame.pixels[i] = std::uint8_t((i * 7 + i / 320) % 256);
    const CAMFrame decoded = CAMImage::decodeFrame(SaveWrite::thumbnail(frame), 0);
    for (std::size_t i = 0; i < frame.pixels.size(); i += 997) {
        // Pixel 997 holds (6979 + 3) % 256 = 70, and 70 / 255 * 31 = 8.51 rounds to 9, so 137 is
        // expected there.
        const double v = std::nearbyint(frame.pixels[i] / 255.0 * 31.0);
        EXPECT_EQ(decoded.pixels[i], 128 + int(v)) << i;
    }
}

TEST(SaveIM1WriteTest, MakesMissingFoldersAndPacksMembersWithThePicture) {
    TempGameFolder tmp(false);
    // Neither Saves nor deep exists yet; writeIM1 has to make both.
    const fs::path url = tmp.path() / "Saves" / "deep" / "GAME3.IM1";
    const Framebuffer frame = onePalette(255, 255, 255);
    SaveWrite::writeIM1(url, kMembers, frame);

    const Bytes written = readWholeFile(url);
    EXPECT_EQ(written, SaveWrite::packIM1(kMembers, frame)); // the bytes alone, without writing
    const Im1::Unpacked unpacked = Im1::unpack(written);
    EXPECT_EQ(unpacked.files, kMembers);
    EXPECT_EQ(unpacked.thumbnail, SaveWrite::thumbnail(frame));
    EXPECT_EQ(folderNames(url.parent_path()), std::vector<std::string>{"GAME3.IM1"});
}

TEST(SaveIM1WriteTest, SecondWriteReplacesTheFirstWhole) {
    TempGameFolder tmp(false);
    const fs::path url = tmp.path() / "GAME1.IM1";
    std::map<std::string, Bytes> big = kMembers;
    // The first save has one more member, so anything of it that survived the second write would
    // show in the byte comparison.
    big["BIG.IFF"] = Bytes(100000, 9);
    SaveWrite::writeIM1(url, big, Framebuffer{});
    SaveWrite::writeIM1(url, kMembers, Framebuffer{});
    EXPECT_EQ(readWholeFile(url), SaveWrite::packIM1(kMembers, Framebuffer{}));
    EXPECT_EQ(folderNames(tmp.path()), std::vector<std::string>{"GAME1.IM1"});
}

TEST(SaveIM1WriteTest, FolderThatCannotBeMadeFailsBeforeAnyWrite) {
    TempGameFolder tmp(false);
    tmp.writeText("Saves", "a file where the folder should be");
    EXPECT_THROW(SaveWrite::writeIM1(tmp.path() / "Saves" / "GAME1.IM1", kMembers, Framebuffer{}),
                 fs::filesystem_error);
}

// A write that fails halfway (here: the file-size limit of a child process) leaves the earlier save as it
// was and no temporary behind.
TEST(SaveIM1WriteTest, FailedWriteKeepsTheEarlierFileAndLeavesNoTemporary) {
    TempGameFolder tmp(false);
    const fs::path url = tmp.path() / "GAME2.IM1";
    SaveWrite::writeIM1(url, kMembers, onePalette(255, 0, 0));
    const Bytes before = readWholeFile(url);

    std::map<std::string, Bytes> bigger = kMembers;
    bigger["LARGE.IFF"] = Bytes(200000, 5);
    // The limit is set in a child because an ordinary process cannot raise a lowered hard limit
    // again; the parent must still be able to write files.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ ends the process. Once ignored, the write past the limit fails with
        // an error instead, which the writer can report and clean up after.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{65536, 65536};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The exit status carries the result to the parent: 2 if the write went through, 0 for the
        // expected file-system error, 3 for another exception. _exit then skips destructors and
        // exit handlers, so the child does not tear down objects it shares a copy of with the
        // parent, such as tmp.
        int status = 2;
        try {
            SaveWrite::writeIM1(url, bigger, Framebuffer{});
        } catch (const fs::filesystem_error&) {
            status = 0;
        } catch (...) {
            status = 3;
        }
        ::_exit(status);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit status to read, so this comes before WEXITSTATUS.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write should have failed with a file-system error";
    EXPECT_EQ(readWholeFile(url), before);
    EXPECT_EQ(folderNames(tmp.path()), std::vector<std::string>{"GAME2.IM1"});
}

TEST(AtomicWriteTest, LeavesNoTemporaryAndKeepsNoStaleName) {
    TempGameFolder tmp(false);
    const fs::path path = tmp.path() / "settings.json";
    writeFileAtomically(path, Bytes{'a'});
    writeFileAtomically(path, Bytes{'b', 'c'});
    // The outer parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ(readWholeFile(path), (Bytes{'b', 'c'}));
    EXPECT_EQ(folderNames(tmp.path()), std::vector<std::string>{"settings.json"});
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::owner_read, fs::perms::owner_read);
    // Unlike writeIM1, this function does not make the parent folder.
    EXPECT_THROW(writeFileAtomically(tmp.path() / "missing" / "x", Bytes{1}), fs::filesystem_error);
}
