/*
 * Pins the first two steps of reading decoded text: cutting it into logical lines and cutting a
 * line into tokens. The line step drops comments and empty lines, joins lines across an open
 * string and numbers the definitions, while each line keeps its number and start column in the
 * text. The token step takes that column as its base, so token positions refer to the whole line.
 * Expected results are written as short strings made by the two helpers.
 */
#include <gtest/gtest.h>

#include "core/script/ScriptLexer.hpp"

using namespace tarnveil;

namespace script_lexer_test {

using ScriptLexer::blockHeader;
using ScriptLexer::functionNames;
using ScriptLexer::isBracketPair;
using ScriptLexer::isKeyword;
using ScriptLexer::Lines;
using ScriptLexer::splitLines;
using ScriptLexer::statementCodes;
using ScriptLexer::statementNames;
using ScriptLexer::tokenize;

namespace {

std::string show(const std::vector<Tok>& toks) {
    // Indexed by the value of the token kind, so the order here has to follow the enumerators of
    // Tok::Kind.
    static const char* kinds[] = {"num", "str", "ident", "op", "end"};
    std::string out;
    for (const Tok& t : toks) {
        if (!out.empty()) out += " ";
        out += std::string(kinds[static_cast<int>(t.kind)]) + ":" + t.s;
        // Shows text and value of a number side by side, because they can differ: an overflowing
        // number keeps its digits but has the value 0.
        if (t.kind == Tok::Kind::num) {
            out += '=';
            out += std::to_string(t.n);
        }
    }
    return out;
}

std::vector<std::string> texts(const Lines& lines) {
    std::vector<std::string> out;
    for (const Line& l : lines.lines) out.push_back(std::to_string(l.no) + "|" + l.text);
    return out;
}

} // namespace

TEST(ScriptLexerTest, LogicalLines) {
    const Lines lines = splitLines("SETFLAG X // note\n"
                                   "  // only a comment\n"
                                   "\t;;  \n"
                                   "CAPTION \"a//b\" // c\n"
                                   "X = 1;;\n"
                                   "X = 1; ;\n"
                                   "   Y");
    EXPECT_EQ(texts(lines), (std::vector<std::string>{"1|SETFLAG X", "4|CAPTION \"a//b\"", "5|X = 1", "6|X = 1;", "7|Y"}));
    EXPECT_EQ(lines.lines.back().col0, 3);
    EXPECT_FALSE(lines.unclosed);
    EXPECT_EQ(splitLines("").lines.size(), 0u);
}

TEST(ScriptLexerTest, StringsJoinLines) {
    const Lines lines = splitLines("A\n\n\nCAPTION \"one\ntwo\" 5\nB");
    EXPECT_EQ(texts(lines), (std::vector<std::string>{"1|A", "4|CAPTION \"one\ntwo\" 5", "6|B"}));
    EXPECT_EQ(show(tokenize(lines.lines[1].text, 0)), "ident:CAPTION str:one\ntwo num:5=5");
    EXPECT_FALSE(blockHeader("{A\"x\ny\""));

    // A string never closed swallows the rest of the file; where it opened is reported.
    const Lines open = splitLines("A\n  CAPTION \"never  \nB\nC // x");
    EXPECT_EQ(texts(open), (std::vector<std::string>{"1|A"}));
    ASSERT_TRUE(open.unclosed);
    EXPECT_EQ(open.unclosed->first, 2);
    // Just the opening line is reported, with its blanks trimmed at both ends; B and C belong to
    // the string and give no lines.
    EXPECT_EQ(open.unclosed->second, "CAPTION \"never");
}

TEST(ScriptLexerTest, DefinitionCounts) {
    // A bracket or colon counts as a definition depending on its surroundings: "{" needs a name
    // after it, "[" does not, and a colon inside a string or a time does not count. One line may
    // hold two, as in "{A :B".
    const std::vector<std::pair<std::string, std::int64_t>> cases = {
        {"{NAME", 1}, {"{ _x", 1}, {"{ 5", 0}, {"[NAME", 1}, {"[", 1}, {":LOOP", 1}, {"1:30 WAIT", 0},
        {"CASE 3:", 1}, {"CAPTION \"a:b\"", 0}, {"{A :B", 2}
    };
    for (const auto& [text, count] : cases) EXPECT_EQ(splitLines(text).defCount, count) << text;
    const Lines lines = splitLines("{A :B\nWAIT 1\n:C");
    EXPECT_EQ(lines.lines[0].defid, 0);
    EXPECT_EQ(lines.lines[1].defid, std::nullopt);
    // A line carries the number of its first definition. The first line used up 0 and 1, so :C
    // gets 2.
    EXPECT_EQ(lines.lines[2].defid, 2);
    EXPECT_EQ(lines.defCount, 3);
}

TEST(ScriptLexerTest, Tokens) {
    // Some forms hinge on a single character. !IN becomes NOTIN only in capitals and as a whole
    // word, a local has one digit so that ~12 splits into ~1 and 2, and 12AB is a name rather than
    // a number. An unclosed quote becomes an operator instead of an error.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"A!INB", "ident:A op:! ident:INB"},
        {"A !IN B", "ident:A ident:NOTIN ident:B"},
        {"A !IN(B)", "ident:A ident:NOTIN op:( ident:B op:)"},
        {"a !in b", "ident:a op:! ident:in ident:b"},
        {"CURFIG.~3", "ident:CURFIG.~3"},
        {"CURFIG.~", "ident:CURFIG op:. op:~"},
        {"~12", "ident:~1 num:2=2"},
        {"99999999999999999999", "num:99999999999999999999=0"},
        {"12AB", "ident:12AB"},
        {"a<=b a=<b a<>b", "ident:a op:<= ident:b ident:a op:=< ident:b ident:a op:< op:> ident:b"},
        {"a = = b", "ident:a op:= op:= ident:b"},
        {"x \"abc", "ident:x op:\" ident:abc"},
        {"X+=1 && Y||Z", "ident:X op:+= num:1=1 op:&& ident:Y op:|| ident:Z"},
        {"caf\xE9 \xD7", "ident:caf\xE9 op:\xD7"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(show(tokenize(text, 0)), expected) << text;

    const auto toks = tokenize("  SETFLAG X", 7);
    ASSERT_EQ(toks.size(), 2u);
    // Position is the base column 7 plus the index in the text: SETFLAG at 2 gives 9, X at 10
    // gives 17.
    EXPECT_EQ(toks[0].pos, 9);
    EXPECT_EQ(toks[1].pos, 17);
    EXPECT_TRUE(toks[0].sp);
    EXPECT_TRUE(toks[1].sp);
    EXPECT_FALSE(tokenize("X", 0)[0].sp);
}

TEST(ScriptLexerTest, HeadersAndBracketPairs) {
    EXPECT_EQ(blockHeader("{START"), std::make_pair('{', std::string("START")));
    // The header keeps everything after the bracket; the parser later takes just the first word as
    // the block name.
    EXPECT_EQ(blockHeader("[  INTRO now"), std::make_pair('[', std::string("INTRO now")));
    EXPECT_FALSE(blockHeader("{"));
    EXPECT_FALSE(blockHeader("X{A"));
    EXPECT_TRUE(isBracketPair("{ ["));
    EXPECT_TRUE(isBracketPair("[{"));
    EXPECT_FALSE(isBracketPair("{NAME"));
    EXPECT_FALSE(isBracketPair("{"));
}

TEST(ScriptLexerTest, NameSets) {
    // The counts catch a name that is added or lost by accident; a deliberate change has to update
    // them.
    EXPECT_EQ(statementNames().size(), 145u);
    EXPECT_EQ(functionNames().size(), 80u);
    EXPECT_EQ(statementCodes().at("I"), "IF");
    EXPECT_EQ(statementCodes().at("!"), "DEBUG");
    EXPECT_EQ(statementCodes().count(" "), 0u);
    EXPECT_TRUE(isKeyword("NOTIN"));
    EXPECT_FALSE(isKeyword("not"));
}

} // namespace script_lexer_test
