/*
 * Checks how a SoundBank is built from a game folder: headers, frames and names from the archive
 * of one language, and a map from script names to sample numbers from two definition files. Each
 * test first writes its files into a TempGameFolder, because the constructor does the loading, and
 * then looks at the bank or calls its static parsers. Failures are compared by their exact message
 * text.
 */
#include <gtest/gtest.h>

#include "core/audio/SoundBank.hpp"
#include "core/data/Flex.hpp"
#include "demo/ByteWriter.hpp"
#include "tests/support/ErrorText.hpp"
#include "demo/FlexWriter.hpp"
#include "demo/ScriptDefsWriter.hpp"
#include "demo/SoundBankWriter.hpp"

using namespace tarnveil;
using tarnveil::fixtures::ByteWriter;
using tarnveil::fixtures::FlexWriter;
using tarnveil::fixtures::SoundBankWriter;
using tarnveil::fixtures::TempGameFolder;

namespace {

std::string soundBankError(const TempGameFolder& tmp, const std::string& language = "E") {
    return tarnveil::fixtures::errorOf([&] { SoundBank(tmp.folder(), language); });
}

} // namespace

TEST(SoundBankTest, ReadsHeadersNamesAndFrames) {
    TempGameFolder tmp;
    SoundBankWriter w;
    // After the frames and the rate come the loop start and the loop length: 1 and 2 here give the
    // loopEnd of 3 expected below.
    w.add("DOOR", {1, -2, 3}, 11025, 1, 2)
        .add("SPLASHING", {-128, 127}, 22050)
        .add("TOOLONGNAME", {5, 6}, 8000);
    tmp.write("sound/esamples.flx", w.archive()); // any letter case on disk
    tarnveil::fixtures::ScriptDefsWriter defs;
    defs.sounds = w.defNames();
    defs.write(tmp);

    const SoundBank bank(tmp.folder(), "E");
    ASSERT_EQ(bank.samples.size(), 3u);
    const SoundSample& door = bank.samples[0];
    EXPECT_EQ(door.index, 0);
    EXPECT_EQ(door.name, "DOOR");
    EXPECT_EQ(door.rate, 11025);
    EXPECT_EQ(door.loopStart, 1);
    EXPECT_EQ(door.loopEnd, 3);
    EXPECT_EQ(door.length, 3);
    EXPECT_EQ(bank.samples[1].name, "SPLASHING"); // all nine bytes, no terminator
    EXPECT_EQ(bank.samples[1].loopEnd, 0);        // no loop
    // The archive holds nine bytes per name, so the eleven letters are cut, while the key
    // _toolongname below stays whole because it comes from the definition file.
    EXPECT_EQ(bank.samples[2].name, "TOOLONGNA");
    EXPECT_EQ(bank.data.at(std::size_t(door.pcmOffset)), 1);
    EXPECT_EQ(bank.pcm(0), (std::vector<std::int8_t>{1, -2, 3}));
    EXPECT_EQ(bank.pcm(1), (std::vector<std::int8_t>{-128, 127}));
    EXPECT_EQ(bank.ids,
              (std::map<std::string, std::int64_t>{{"_door", 0}, {"_splashing", 1}, {"_toolongname", 2}}));
}

TEST(SoundBankTest, NamesEntryCoversOnlyWholeFields) {
    // 20 bytes of names: two names; the third sample has none.
    TempGameFolder tmp;
    SoundBankWriter w;
    w.add("A", {1, 2}).add("B", {1, 2}).add("C", {1, 2});
    FlexWriter flex;
    const Flex full(w.archive());
    // Copies the entries but the last, the names, which is replaced below.
    for (std::size_t k = 0; k + 1 < full.entries().size(); ++k) flex.add(full.bytes(full.entries()[k]));
    ByteWriter names;
    names.fixed("ONE", 9).fixed("TWO", 9).fixed("TH", 2);
    flex.add(names.take());
    tmp.write("SOUND/ESAMPLES.FLX", flex.build());
    tmp.writeText("SCRIPT/SOUNDS.DEF", "");
    tmp.writeText("SCRIPT/SOUNDS2.DEF", "");
    const SoundBank bank(tmp.folder(), "E");
    ASSERT_EQ(bank.samples.size(), 3u);
    EXPECT_EQ(bank.samples[0].name, "ONE");
    EXPECT_EQ(bank.samples[1].name, "TWO");
    EXPECT_EQ(bank.samples[2].name, "");
}

TEST(SoundBankTest, DefFilesNameSamplesAndAliases) {
    TempGameFolder tmp;
    SoundBankWriter w;
    // Six samples make 5 the highest number a definition may give: 6 is dropped in both files
    // below, while -7 is kept.
    for (int i = 0; i < 6; ++i) w.add("S" + std::to_string(i), {0, 0});
    tmp.write("SOUND/GSAMPLES.FLX", w.archive());
    tmp.writeText("SCRIPT/SOUNDS.DEF",
                  "; comment\n"
                  "\n"
                  "  _Door_Open  first\r\n"
                  "\t_twentyfour_characters_xA\n" // cut to 24: shares its key with the next line
                  "_twentyfour_characters_xB\n"
                  "not a name\n"
                  "_s3\n_s4\n_s5\n_six\n"); // _six is line 6: no such sample
    tmp.writeText("SCRIPT/SOUNDS2.DEF",
                  "_alias = _DOOR_OPEN\n"
                  "_chain\t=\t_alias trailing words\n" // an alias of an earlier SOUNDS2 line
                  "_number = 4\r\n"
                  "_plus =+2\n"
                  "_negative = -7\n"
                  "_toobig = 6\n"
                  "_noequals 3\n"
                  "_junk = 4x\n"
                  "_empty =\n"
                  "_s5 = 0\n"); // replaces the SOUNDS.DEF entry
    const SoundBank bank(tmp.folder(), "G");
    // SOUNDS.DEF counts just the lines that yield a name: _Door_Open is 0, the two long names are
    // 1 and 2 and share a key, so the later 2 stays, and _s3 follows as 3. SOUNDS2.DEF takes a
    // number or a name already known, in any letter case; a line without an equals sign, a value
    // or a well-formed number adds nothing.
    const std::map<std::string, std::int64_t> expected{{"_door_open", 0}, {"_twentyfour_characters_x", 2},
                                                       {"_s3", 3},        {"_s4", 4},
                                                       {"_s5", 0},        {"_alias", 0},
                                                       {"_chain", 0},     {"_number", 4},
                                                       {"_plus", 2},      {"_negative", -7}};
    EXPECT_EQ(bank.ids, expected);
}

TEST(SoundBankTest, DefLinesAndTokens) {
    TempGameFolder tmp;
    tmp.writeText("Script/Sounds.def", "a\r\n\n_b c\n");
    // Lines split at the newline alone, so the carriage return stays and the text after the final
    // newline counts as an empty line.
    EXPECT_EQ(SoundBank::readDefLines(tmp.folder(), "SOUNDS.DEF"),
              (std::vector<std::string>{"a\r", "", "_b c", ""}));

    struct Case {
        std::string line;
        std::optional<std::pair<std::string, std::string>> token;
    };
    const std::vector<Case> cases{
        {" \t\r_Ab9_ = x", std::pair{std::string("_Ab9_"), std::string(" = x")}},
        {"_", std::pair{std::string("_"), std::string()}},
        {"__x-y", std::pair{std::string("__x"), std::string("-y")}},
        {"x_", std::nullopt},
        {"  ", std::nullopt},
        {"", std::nullopt},
        {";_a", std::nullopt},
    };
    // A name starts with an underscore after optional blanks and runs over letters, digits and
    // underscores; the rest of the line comes back untouched.
    for (const Case& c : cases) EXPECT_EQ(SoundBank::defName(c.line), c.token) << c.line;
}

TEST(SoundBankTest, DurationAndShortEntries) {
    TempGameFolder tmp;
    SoundBankWriter w;
    w.add("LONG", std::vector<std::int8_t>(22050, 1), 11025);
    SoundBankWriter::Sample stub; // an entry shorter than its header, followed by more data
    stub.name = "STUB";
    stub.raw = Bytes{10, 0, 0, 0};
    w.samples.push_back(stub);
    SoundBankWriter::Sample liar; // the header claims more frames than the entry holds
    liar.name = "LIAR";
    liar.pcm = {7, 8, 9};
    liar.declaredLength = 1000;
    w.samples.push_back(liar);
    w.writeTo(tmp);

    const SoundBank bank(tmp.folder(), "E");
    // 22050 frames at 11025 Hz last 2 s. The second argument is taken off the rate, which stops at
    // 1 Hz, so 11025 and 20000 both give 22050 s.
    EXPECT_DOUBLE_EQ(bank.duration(0, 0), 2.0);
    EXPECT_DOUBLE_EQ(bank.duration(0, 11025), 22050.0);
    EXPECT_DOUBLE_EQ(bank.duration(0, 20000), 22050.0);
    // The length is the entry's size less the 32-byte header: 4 - 32 = -28 here, which pcm() must
    // treat as no frames, and 3 for the next sample despite its claim of 1000.
    EXPECT_EQ(bank.samples[1].length, 4 - 32);
    EXPECT_TRUE(bank.pcm(1).empty());
    EXPECT_EQ(bank.samples[2].length, 3);
    EXPECT_EQ(bank.pcm(2), (std::vector<std::int8_t>{7, 8, 9}));
    for (std::int64_t bad : {-1, 3, 1000}) {
        EXPECT_TRUE(bank.pcm(bad).empty());
        EXPECT_EQ(bank.duration(bad, 0), 0.0);
    }
}

TEST(SoundBankTest, MissingFilesAndDamagedArchives) {
    TempGameFolder tmp;
    const std::string folder = tmp.path().string();
    EXPECT_EQ(soundBankError(tmp, "F"), "SOUND/FSAMPLES.FLX not found in " + folder);

    SoundBankWriter w;
    w.add("A", {1, 2});
    tmp.write("SOUND/ESAMPLES.FLX", w.archive());
    // Each step adds the file the last message named, so the messages also fix the order of
    // lookup.
    EXPECT_EQ(soundBankError(tmp), "SCRIPT/SOUNDS.DEF not found in " + folder);
    tmp.writeText("SCRIPT/SOUNDS.DEF", "_a\n");
    EXPECT_EQ(soundBankError(tmp), "SCRIPT/SOUNDS2.DEF not found in " + folder);
    tmp.writeText("SCRIPT/SOUNDS2.DEF", "");
    EXPECT_EQ(soundBankError(tmp), "no error");

    // The last sample's header runs past the end of the file.
    FlexWriter flex;
    // The empty names entry adds no bytes, so the 12-byte sample entry ends with the file, and the
    // header field after its first three starts exactly at the file's size.
    flex.add(Bytes{1, 0, 0, 0, 0x11, 0x2B, 0, 0, 0, 0, 0, 0}).add(Bytes{});
    const Bytes archive = flex.build();
    tmp.write("SOUND/ESAMPLES.FLX", archive);
    const std::string size = std::to_string(archive.size());
    EXPECT_EQ(soundBankError(tmp), "read of 4 bytes at " + size + " outside " + size + "-byte buffer");

    tmp.write("SOUND/ESAMPLES.FLX", Bytes(50, 0));
    EXPECT_EQ(soundBankError(tmp), "read of 4 bytes at 84 outside 50-byte buffer");
}
