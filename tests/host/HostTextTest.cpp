/*
 * Pins down the wording of the host's messages, character by character. One table covers the
 * shortened list of missing files and a second one the sentences built around it, including
 * singular and plural forms. The functions return finished strings or a message with further info,
 * so they can be compared without any window. A deliberate change of wording has to be made here
 * as well.
 */
#include <gtest/gtest.h>

#include "host/HostText.hpp"

using namespace tarnveil;
using HostText::Alert;

namespace {
// Two names more than a list shows in full, so the tail reads "and 2 more".
const std::vector<std::string> seven{"A", "B", "C", "D", "E", "F", "G"};
}

// Up to five names are written out and the others only counted: six names give five and "and 1
// more". An empty list gives an empty text, without a stray separator.
TEST(HostTextTest, MissingList) {
    const struct {
        std::vector<std::string> names;
        const char* expected;
    } cases[] = {
        {{}, ""},
        {{"A"}, "A"},
        {{"A", "B"}, "A, B"},
        {{"A", "B", "C", "D", "E"}, "A, B, C, D, E"},
        {{"A", "B", "C", "D", "E", "F"}, "A, B, C, D, E and 1 more"},
        {seven, "A, B, C, D, E and 2 more"},
    };
    for (const auto& c : cases) EXPECT_EQ(HostText::missingList(c.names), c.expected) << c.names.size();
}

TEST(HostTextTest, EveryTextExactly) {
    // The verb follows the number of missing files, not the shortened list: one file "is missing",
    // two or seven "are missing". In fileError the first argument selects the text for loading or
    // saving, and only a failed save adds that the earlier one is unchanged.
    const struct {
        std::string actual;
        const char* expected;
    } texts[] = {
        {HostText::incompleteEmptyState("/g", {"ROOMS/CAM1.CAM"}),
         "The game data in “/g” is incomplete: ROOMS/CAM1.CAM is missing. Choose another folder."},
        {HostText::incompleteEmptyState("/g", {"A", "B"}),
         "The game data in “/g” is incomplete: A, B are missing. Choose another folder."},
        {HostText::incompleteEmptyState("/g", seven),
         "The game data in “/g” is incomplete: A, B, C, D, E and 2 more are missing. Choose another folder."},
        {HostText::incompleteAlert("/g", {"A"}).message, "The game data is incomplete."},
        {HostText::incompleteAlert("/g", {"A", "B"}).info,
         "Missing from “/g”: A, B.\n\nReinstall the game or choose another folder."},
        {HostText::unknownDataNotice({"X"}).message, "The game files differ from the tested release."},
        {HostText::unknownDataNotice({"X", "Y"}).info,
         "These files aren’t the ones in the GOG release 2.1.0.14 Tarnveil was tested with: X, Y. The game may "
         "still work. Help > Report a Bug lists them."},
        {HostText::unknownDataFingerprint("/g", {"X", "Y"}), "/g\nX\nY"},
        {HostText::unknownDataFingerprint("/g", {}), "/g"},
        {HostText::folderGone("/old"),
         "The game folder used last time can’t be found: /old. If you moved it, choose it again."},
        {HostText::notAGameFolder("Games").message, "“Games” isn’t a Tarnveil game folder."},
        {HostText::notAGameFolder("Games").info,
         "Choose the folder that contains TARNVEIL.EXE and a ROOMS folder. In a GOG installation it’s the Tarnveil "
         "folder inside the app folder."},
        {HostText::unreadableData("/g"),
         "The game data in “/g” couldn’t be read. Make sure the installation is complete, or choose another folder."},
        {HostText::unreadableAlert("DATA/1.FNT not found in /g", "/g").message, "Tarnveil couldn’t read the game data."},
        {HostText::unreadableAlert("DATA/1.FNT not found in /g", "/g").info,
         "DATA/1.FNT not found in /g\n\nFolder: /g"},
        {HostText::fileError(true, 3, "R").message, "The saved game couldn’t be loaded."},
        {HostText::fileError(true, 3, "R").info, "Slot 3: R"},
        {HostText::fileError(false, 12, "disk full").message, "The game couldn’t be saved."},
        {HostText::fileError(false, 12, "disk full").info,
         "Slot 12: disk full\n\nAny earlier save in that slot is unchanged."},
    };
    for (const auto& t : texts) EXPECT_EQ(t.actual, t.expected);

    // The marks are the typographic characters, in UTF-8.
    EXPECT_EQ(HostText::folderGone("").substr(34, 3), "\xE2\x80\x99");
    // Offsets count bytes, not characters. Each typographic mark takes three bytes, so the opening
    // quote fills 0 to 2, the n is at 3 and the closing quote starts at 4.
    EXPECT_EQ(HostText::notAGameFolder("n").message.substr(0, 3), "\xE2\x80\x9C");
    EXPECT_EQ(HostText::notAGameFolder("n").message.substr(4, 3), "\xE2\x80\x9D");
    // The names go into the fingerprint in the order given. The same files in another order make a
    // different one, so callers that compare fingerprints need a stable order.
    EXPECT_NE(HostText::unknownDataFingerprint("/g", {"X", "Y"}), HostText::unknownDataFingerprint("/g", {"Y", "X"}));
}
