/*
 * Turns hand-built token bytes into readable script text and checks the three results that belong
 * together: the text, the positions that lead back to the input bytes, and the list of entries
 * that could not be resolved. Most inputs are joined from plain text and two-byte numbers, then
 * decoded against one small symbol set. An entry without a known name is no error: its bytes are
 * copied and a report is added. The last two tests cover whole scripts through the tokenizer and
 * back, and random bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "core/script/ScriptDetokenizer.hpp"
#include "demo/ByteWriter.hpp"
#include "demo/ScriptDefsWriter.hpp"
#include "demo/ScriptTokenizer.hpp"

using namespace tarnveil;

namespace script_detokenizer_test {

using namespace tarnveil::fixtures;

namespace {

// Token numbers are indexes into these lists, so order matters: _HEALTH is variable 2, and
// variable 3 is the first one that does not exist.
ScriptSymbols testSymbols() {
    ScriptSymbols s;
    s.variables = {"_A", "_B", "_HEALTH"};
    s.defines = {"_MAX_HP"};
    s.sounds = {"BANG", "_BOOM"};
    return s;
}

DecodedScript decode(const Bytes& bytes, const std::string& name = "T.scr") {
    return ScriptDetokenizer(testSymbols()).decode(bytes, name);
}

Bytes raw(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Copies the marks of one line into a vector, so that a whole row can be compared with a braced
// list.
std::vector<ColumnMark> row(const DecodedScript& d, std::size_t r) {
    const auto span = d.columns(r);
    return {span.begin(), span.end()};
}

} // namespace

TEST(ScriptDetokenizerTest, WorkedExample) {
    const Bytes line = {0x49, 0x20, 0x5E, 0x80, 0x82, 0x20, 0x20, 0x3D, 0x3D, 0x20, 0x31};
    const DecodedScript d = decode(line);
    EXPECT_EQ(d.text, "IF _HEALTH == 1");
    EXPECT_EQ(d.lineStarts, (std::vector<std::int64_t>{0}));
    // Each mark pairs a byte offset in the line with a text column. The variable marker at byte 2
    // appears at column 3, after "IF ". The two blanks at bytes 5 and 6 shrink to one, so the
    // first = moves from byte 7 to column 11.
    EXPECT_EQ(row(d, 0), (std::vector<ColumnMark>{{0, 0}, {2, 3}, {7, 11}, {8, 12}, {9, 13}, {10, 14}}));
    EXPECT_TRUE(d.unresolved.empty());
    EXPECT_EQ(decode(cat({raw("1 ."), tokenPair(2), tokenPair(3)})).text, "1 CURFIG.~3");
}

TEST(ScriptDetokenizerTest, EmptyFileAndLineEnds) {
    const DecodedScript empty = decode({});
    EXPECT_EQ(empty.text, "");
    EXPECT_EQ(empty.lineStarts, (std::vector<std::int64_t>{0}));
    ASSERT_EQ(empty.columnRows(), 1u);
    EXPECT_EQ(row(empty, 0), (std::vector<ColumnMark>{{0, 0}}));
    EXPECT_TRUE(empty.unresolved.empty());

    const DecodedScript crlf = decode(raw("1\r\n23\r\r\n"));
    EXPECT_EQ(crlf.text, "1\n23\n");
    // Starts count input bytes, carriage returns included: the second line begins at 3, after
    // "1\r\n", and the third at 8, although the text itself has lost all three \r. The empty line
    // after the last \n still gets its start and its row.
    EXPECT_EQ(crlf.lineStarts, (std::vector<std::int64_t>{0, 3, 8}));
    EXPECT_EQ(crlf.columnRows(), 3u);

    // Trailing spaces are cut back to the last other character; a tab counts as such, so it stays.
    EXPECT_EQ(decode(raw("1  \n\t2\t \t  ")).text, "1\n\t2\t \t");
}

TEST(ScriptDetokenizerTest, StatementCodes) {
    // A code letter is replaced just where a statement can begin: after indentation, after a time
    // prefix, or after THEN and a blank. Blanks behind the name shrink to one, but those between
    // THEN and the code are kept.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"I X", "IF X"},
        {"IX", "IX"},                  // followed by a letter: stays a letter
        {"W   5", "WAIT 5"},           // spaces after the name become one
        {"  \tW", "  \tWAIT"},         // last byte of the line, indentation kept
        {"0:15\t \tW 5", "0:15 WAIT 5"}, // time prefix
        {"1:30X W", "1:30X W"},        // no time prefix: no blank after the digits
        {"I X THEN a Y", "IF X THEN SETFLAG Y"},
        {"I X THEN   a Y", "IF X THEN   SETFLAG Y"},
        {"I X THENa Y", "IF X THENa Y"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(decode(raw(in)).text, out) << in;
}

TEST(ScriptDetokenizerTest, Markers) {
    // The leading "1 " keeps the marker away from the start of the line, where the first byte
    // would be looked up as a statement code.
    EXPECT_EQ(decode(cat({raw("1 @"), tokenPair(5), raw("   2")})).text, "1 RANDOM 2");
    EXPECT_EQ(decode(cat({raw("1 $"), tokenPair(0), raw("`"), tokenPair(1)})).text, "1 _MAX_HP_BOOM");
    EXPECT_EQ(decode(cat({raw("1 ~"), tokenPair(9)})).text, "1 ~9");

    // All three numbers are out of range: ~ goes up to 9 and the variables end at 2. A number is
    // split into units of 64, so 81 is written as 81 91 in hex (1 * 64 + 17), which is what the
    // first report shows after the marker byte 40.
    const Bytes bad = cat({raw("1 @"), tokenPair(81), raw(" ~"), tokenPair(10), raw(" ^"), tokenPair(3)});
    const DecodedScript d = decode(bad);
    EXPECT_EQ(d.text, std::string(bad.begin(), bad.end()));
    EXPECT_EQ(d.unresolved, (std::vector<std::string>{"T.scr @:1 408191", "T.scr ~:1 7e808a", "T.scr ^:1 5e8083"}));

    // Inside a string nothing is decoded.
    const Bytes inString = cat({raw("1 \"$"), tokenPair(0), raw("\" $"), tokenPair(0)});
    EXPECT_EQ(decode(inString).text, "1 \"$\x80\x80\" _MAX_HP");
    // A marker without two high bytes after it is copied.
    EXPECT_EQ(decode(raw("1 @A $")).text, "1 @A $");
}

TEST(ScriptDetokenizerTest, ObjectLocals) {
    // Two numbers follow the dot: the first picks the object (1 CURITEM, 4 ENEMY), the second is
    // the number of its local.
    EXPECT_EQ(decode(cat({raw("1 ."), tokenPair(1), tokenPair(0), raw("+."), tokenPair(4), tokenPair(9)})).text,
              "1 CURITEM.~0+ENEMY.~9");
    const DecodedScript bad = decode(cat({raw("1 ."), tokenPair(5), tokenPair(1)}));
    EXPECT_EQ(bad.text, "1 ." + std::string("\x80\x85\x80\x81"));
    // The report ends with the object number that failed, yet the text keeps the bytes of both
    // numbers.
    EXPECT_EQ(bad.unresolved, (std::vector<std::string>{"T.scr .:1 2e8085"}));
    EXPECT_EQ(decode(raw("1 a.b")).text, "1 a.b");
}

TEST(ScriptDetokenizerTest, BlockNameTable) {
    // Definitions: START, LOOP, "#2" (an empty "["), END; "{" with nothing after it adds nothing,
    // 12:30 and A:5 are no labels.
    const std::string text = "{START\n:LOOP\n[\n{\n12:30 A:5 \"[Q\" // [R\n[ END\n";
    Bytes file = raw(text);
    // A jump number counts the definitions in file order from 0. Four exist, so 4 is the first
    // without a name; its line is the eleventh, after six lines of text and four jumps.
    for (int n : {0, 1, 2, 3, 4}) {
        const Bytes line = cat({raw("J #"), tokenPair(n), raw("\n")});
        file.insert(file.end(), line.begin(), line.end());
    }
    const DecodedScript d = decode(file);
    EXPECT_EQ(d.text, text + "JUMP START\nJUMP LOOP\nJUMP #2\nJUMP END\nJUMP #\x80\x84\n");
    EXPECT_EQ(d.unresolved, (std::vector<std::string>{"T.scr #:11 238084"}));
}

TEST(ScriptDetokenizerTest, BreakNumbers) {
    EXPECT_EQ(decode(cat({raw("X "), tokenPair(3)})).text, "BREAK 3");
    EXPECT_EQ(decode(cat({raw("X   "), tokenPair(200)})).text, "BREAK 200");
    // A bare number is decoded after BREAK but not after WAIT, and the X in "xX" is no statement
    // code, so the bytes stay in both cases.
    EXPECT_EQ(decode(cat({raw("W "), tokenPair(3)})).text, "WAIT \x80\x83");
    EXPECT_EQ(decode(cat({raw("xX "), tokenPair(3)})).text, "xX \x80\x83");
}

TEST(ScriptDetokenizerTest, UnresolvedStatementEntry) {
    Bytes file;
    for (int i = 0; i < 11; ++i) file.push_back('\n');
    const Bytes line = {0xE0, 0x20, 0x41};
    file.insert(file.end(), line.begin(), line.end());
    const DecodedScript d = decode(file, "START.scr");
    EXPECT_EQ(d.unresolved, (std::vector<std::string>{"START.scr stmt:12 e02041"}));
    EXPECT_EQ(d.text.substr(11), "\xE0 A");
}

TEST(ScriptDetokenizerTest, TokenizerRoundTrip) {
    const std::string text = "{START\n"
                             "0:15 WAIT 5\n"
                             "  IF _HEALTH == _MAX_HP THEN SETFLAG CURFIG.~3 2\n"
                             "_A = RANDOM 5 + ~2 // RANDOM _A\n"
                             "CALL BANG \"_HEALTH ~1\" PLAYER.~0\n"
                             "X.~1 = 2DDISTFROMCOORDS 1 2\n"
                             "}";
    const Bytes bytes = tokenizeScript(text, testSymbols());
    // "{START\n" takes bytes 0 to 6 and "0:15 " bytes 7 to 11, so the statement code stands at 12.
    // Without this check, a tokenizer that left WAIT spelled out could still pass the round trip.
    EXPECT_EQ(bytes[12], 87); // WAIT after the time prefix
    const DecodedScript d = decode(bytes);
    EXPECT_EQ(d.text, text);
    EXPECT_TRUE(d.unresolved.empty());
}

TEST(ScriptDetokenizerTest, RandomBytesNeverFail) {
    // The fixed seed gives the same bytes on every run, so a failing round can be repeated.
    std::mt19937 rng(1234);
    for (int round = 0; round < 300; ++round) {
        Bytes file(rng() % 400);
        for (auto& b : file) {
            // Uniform bytes would seldom form an entry, so 6 of 16 draws give a high byte and 2 of
            // 16 one of the 15 marker, bracket, blank or line-end characters. The remaining 8 may
            // give any byte.
            const unsigned r = rng() % 16;
            b = r < 6 ? static_cast<std::uint8_t>(0x80 + rng() % 128)
                      : r < 8 ? static_cast<std::uint8_t>("@^$`~#.\"/[{: \n\r"[rng() % 15])
                              : static_cast<std::uint8_t>(rng() % 256);
        }
        const DecodedScript d = decode(file);
        // Whatever the bytes mean, each \n in the input must come out as exactly one \n, or the
        // line numbers of text, starts and rows would drift apart.
        const auto lines = static_cast<std::size_t>(std::count(file.begin(), file.end(), '\n')) + 1;
        EXPECT_EQ(static_cast<std::size_t>(std::count(d.text.begin(), d.text.end(), '\n')) + 1, lines);
        EXPECT_EQ(d.lineStarts.size(), lines);
        EXPECT_EQ(d.columnRows(), lines);
    }
}

} // namespace script_detokenizer_test
