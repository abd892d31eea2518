/*
 * Parses small scripts and compares the resulting statement trees and failure lists as text. Most
 * inputs are tokenised and decoded again before parsing, so they arrive in the form a real script
 * has; a few skip that step to reach forms the tokeniser does not write. The parser does not stop
 * at a bad line: it records a failure with line, text and message and goes on, so the tests check
 * both what was kept and what was refused. Definitions decide whether an underscored name becomes
 * a variable.
 */
#include <gtest/gtest.h>

#include "core/script/ScriptParser.hpp"
#include "demo/ScriptTokenizer.hpp"

using namespace tarnveil;

namespace script_parser_test {

using namespace tarnveil::fixtures;

namespace {

// Keys are lower case, as ScriptDefs stores them. These names have to agree with testSymbols
// below: a name missing here would still be decoded but parsed as a plain name instead of a
// variable.
ScriptDefs testDefs() {
    ScriptDefs defs;
    defs.consts = {{"_maxconst", 9}};
    defs.vars = {{"_x", 0}, {"_health", 5}};
    return defs;
}

ScriptSymbols testSymbols() {
    ScriptSymbols s;
    s.variables = {"_X", "_HEALTH"};
    s.defines = {"_MAXCONST"};
    return s;
}

// Readable text through the game's token form and back, as a real script arrives.
std::shared_ptr<ScriptFile> parseText(const std::string& text, ScriptDefs& defs) {
    const ScriptDetokenizer detokenizer(testSymbols());
    auto decoded = std::make_shared<const DecodedScript>(detokenizer.decode(tokenizeScript(text, testSymbols()), "T.scr"));
    return ScriptParser::parseFile(decoded, defs);
}

std::shared_ptr<ScriptFile> parseText(const std::string& text) {
    // Each parse gets its own definitions, so nothing it changes in them can reach the next case.
    ScriptDefs defs = testDefs();
    return parseText(text, defs);
}

// Decoded text as it is, for forms the tokeniser does not write.
std::shared_ptr<ScriptFile> parseDecoded(const std::string& text) {
    ScriptDefs defs = testDefs();
    auto decoded = std::make_shared<DecodedScript>();
    decoded->name = "T.scr";
    decoded->text = text;
    return ScriptParser::parseFile(decoded, defs);
}

std::string dump(const StmtList& list);

// Writes a statement on one line, with optional parts shown only when set: @ for the time, # for
// the definition number, then the branches in braces. An empty branch prints as {} and an absent
// one prints nothing, so the two can be told apart. Calls itself through the list form below,
// which joins statements with "; ".
std::string dump(const ScriptStmt& s) {
    std::string out = s.op;
    if (s.ts) out += "@" + std::to_string(*s.ts);
    for (const ScriptExpr& a : s.args) out += " " + a.repr();
    if (!s.aop.empty()) out += " aop" + s.aop;
    if (s.initial) out += " init" + s.initial->repr();
    if (s.defid) out += " #" + std::to_string(*s.defid);
    if (s.idx) out += " idx" + std::to_string(*s.idx);
    if (s.braced) out += " braced";
    if (s.then) out += " {" + dump(*s.then) + "}";
    if (s.els) out += " else{" + dump(*s.els) + "}";
    return out;
}

std::string dump(const StmtList& list) {
    std::string out;
    for (const auto& s : list) out += (out.empty() ? "" : "; ") + dump(*s);
    return out;
}

std::string body(const ScriptFile& file, std::size_t block = 0) { return dump(file.block(block)->body); }

std::vector<std::string> failures(const ScriptFile& file) {
    std::vector<std::string> out;
    // The form is line|text|message, with lines counted from 1 as in the script text.
    for (const auto& f : file.failures) out.push_back(std::to_string(f.line) + "|" + f.text + "|" + f.message);
    return out;
}

} // namespace

TEST(ScriptParserTest, BlocksNeedNoClosingLine) {
    // A new header ends the block before it, so both spellings have to give the same two blocks.
    for (const char* text : {"{A\nSETFLAG X 1\n{B\nSETFLAG Y 2", "{A\nSETFLAG X 1\n}\n{B\nSETFLAG Y 2\n}"}) {
        const auto file = parseText(text);
        ASSERT_EQ(file->blockCount(), 2u) << text;
        EXPECT_EQ(file->block(0)->name, "A");
        EXPECT_EQ(file->block(1)->name, "B");
        EXPECT_EQ(body(*file, 0), "SETFLAG ('name', 'X') ('num', 1)");
        EXPECT_EQ(body(*file, 1), "SETFLAG ('name', 'Y') ('num', 2)");
        EXPECT_TRUE(file->failures.empty());
    }
    const auto file = parseText("SETFLAG X 1\n}\n[TL extra words\n0:01 WAIT 1");
    // Statements before the first header are refused one by one, and so is a closing bracket that
    // has nothing to close. The block after them is parsed as usual.
    EXPECT_EQ(failures(*file), (std::vector<std::string>{"1|SETFLAG X 1|outside_block", "2|}|outside_block"}));
    EXPECT_EQ(file->block(0)->name, "TL");
    // The square bracket makes a timeline, and just the first word of its header becomes the name.
    EXPECT_EQ(file->block(0)->kind, "timeline");
    EXPECT_EQ(file->block(0)->line, 3);
    EXPECT_EQ(file->block(0)->file.lock(), file);
}

TEST(ScriptParserTest, TimeStamps) {
    const auto file = parseText("[T\n0:15 WAIT 1\n2:05 WAIT 2\n1:00\nWAIT 3\n1:30X WAIT 4\n9:99");
    // A stamp is the first number times 30 plus the second: 2:05 gives 2 * 30 + 5 = 65. A stamp
    // alone on its line goes to the next statement, so WAIT 3 gets 30.
    EXPECT_EQ(body(*file), "WAIT@15 ('num', 1); WAIT@65 ('num', 2); WAIT@30 ('num', 3)");
    // 9:99 is the last line, so no statement is left to take the stamp.
    EXPECT_EQ(failures(*file), (std::vector<std::string>{"6|1:30X WAIT 4|unrecognised statement", "7|9:99|empty statement"}));
}

TEST(ScriptParserTest, IfForms) {
    // Without braces the body is a single statement, on the same line or the next; WAIT 2 in the
    // fourth case already stands outside. ELSE right after THEN leaves an empty first branch, and
    // ELSE IF nests a second IF in the else branch. Surplus closing parentheses at the end of a
    // condition or of arguments are ignored, and a single = in a condition compares.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"IF A THEN SETFLAG X 1", "IF ('name', 'A') {SETFLAG ('name', 'X') ('num', 1)}"},
        {"IF A THEN {\nWAIT 1\n}", "IF ('name', 'A') braced {WAIT ('num', 1)}"},
        {"IF A\n{\nWAIT 1\n}", "IF ('name', 'A') braced {WAIT ('num', 1)}"},
        {"IF A\nWAIT 1\nWAIT 2", "IF ('name', 'A') {WAIT ('num', 1)}; WAIT ('num', 2)"},
        {"IF A THEN\nELSE\nWAIT 2", "IF ('name', 'A') {} else{WAIT ('num', 2)}"},
        {"IF (A)) THEN SETFLAG X 1)", "IF ('name', 'A') {SETFLAG ('name', 'X') ('num', 1)}"},
        {"IF A\nWAIT 1\nELSE IF B\nWAIT 2\nelse\nWAIT 3",
         "IF ('name', 'A') {WAIT ('num', 1)} else{IF ('name', 'B') {WAIT ('num', 2)} else{WAIT ('num', 3)}}"},
        {"IF A THEN WAIT 1\nELSE WAIT 2", "IF ('name', 'A') {WAIT ('num', 1)} else{WAIT ('num', 2)}"},
        {"IF _x = 2 THEN SUSPEND", "IF ('bin', '==', ('var', '_x'), ('num', 2)) {SUSPEND}"},
    };
    for (const auto& [text, expected] : cases) {
        const auto file = parseText("{B\n" + text);
        EXPECT_EQ(body(*file), expected) << text;
        // The message is only evaluated when the check fails, so failures[0] is never read from an
        // empty list.
        EXPECT_TRUE(file->failures.empty()) << text << ": " << file->failures[0].message;
    }
    const auto bad = parseText("{B\nIF A THEN SETFLAG X ELSE SETFLAG Y\nIF A B THEN WAIT 1\nIF A ) X THEN WAIT 1\nIF A\n}\nELSE");
    EXPECT_EQ(failures(*bad), (std::vector<std::string>{"2|IF A THEN SETFLAG X ELSE SETFLAG Y|unexpected 'ELSE' in arguments",
                                                        "3|IF A B THEN WAIT 1|unexpected 'B' in condition",
                                                        "4|IF A ) X THEN WAIT 1|unexpected ')' in condition",
                                                        "5|IF A|missing body", "7|ELSE|outside_block"}));
}

TEST(ScriptParserTest, RawStatementCodes) {
    // The detokenizer is skipped here, so the parser itself has to replace the codes I, W and ! by
    // their names; # is not a statement code and fails.
    EXPECT_EQ(body(*parseDecoded("{B\nI(A) THEN SUSPEND")), "IF ('name', 'A') {SUSPEND}");
    EXPECT_EQ(body(*parseDecoded("{B\nW 5")), "WAIT ('num', 5)");
    EXPECT_EQ(body(*parseDecoded("{B\n! 5")), "DEBUG ('num', 5)");
    EXPECT_EQ(failures(*parseDecoded("{B\n# 5")), (std::vector<std::string>{"2|# 5|unrecognised statement"}));
}

TEST(ScriptParserTest, SwitchCaseDefault) {
    const auto file = parseText("{A\nSWITCH ~0\n{\nCASE 3: SETFLAG X 1\nCASE 4\nDEFAULT:\nBREAK\n}\n"
                                "{B\nSWITCH 1\n{\n}\nSWITCH 2\n{\n}\nSWITCH 3\nWAIT 1");
    // The switch number counts through the file, so block B goes on with 1. Only labels with a
    // colon have a definition number: {A takes 0, CASE 3: takes 1, DEFAULT: takes 2, {B takes 3,
    // and CASE 4 has none. A case that shares its line with a statement is wrapped with it in a
    // BLOCK.
    EXPECT_EQ(body(*file, 0), "SWITCH ('local', 0) idx0 {BLOCK {CASE ('num', 3) #1; SETFLAG ('name', 'X') ('num', 1)}; "
                              "CASE ('num', 4); DEFAULT #2; BREAK}");
    // The failed SWITCH 3 costs only its own line; the WAIT after it is kept as an ordinary
    // statement.
    EXPECT_EQ(body(*file, 1), "SWITCH ('num', 1) idx1 {}; SWITCH ('num', 2) idx2 {}; WAIT ('num', 1)");
    EXPECT_EQ(failures(*file), (std::vector<std::string>{"16|SWITCH 3|SWITCH without {"}));
    EXPECT_EQ(file->blockForDef(1)->name, "A");
    EXPECT_EQ(file->blockForDef(3)->name, "B");
    EXPECT_EQ(file->defCount, 4);
    // Equal counts mean the parser has taken up each definition the lexer numbered. If one were
    // missed, jump numbers could lead to the wrong place.
    EXPECT_EQ(file->defClaimed, 4);
}

TEST(ScriptParserTest, Assignments) {
    // ++ is stored as an assignment with the value 1. _X is known and becomes a variable in lower
    // case, while the unknown _Y stays a name in its own spelling but can still be assigned. A
    // value may stand on the next line. After the first argument of SETFLAG, = and the comma
    // merely separate. RANDOM is a call on the right of an assignment but a plain name as an
    // argument of MOTION. LOOP gets number 1 because the header {B has 0.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"~0++", "ASSIGN ('local', 0) ('num', 1) aop++"},
        {"~1 -= 2 * 3", "ASSIGN ('local', 1) ('bin', '*', ('num', 2), ('num', 3)) aop-="},
        {"_X = RANDOM 4", "ASSIGN ('var', '_x') ('call', 'RANDOM', [('num', 4)]) aop="},
        {"_Y = 1", "ASSIGN ('name', '_Y') ('num', 1) aop="},
        {"PLAYER.~0 += 5", "ASSIGN ('mlocal', 'PLAYER', 0) ('num', 5) aop+="},
        {"~2 =\n5", "ASSIGN ('local', 2) ('num', 5) aop="},
        {"LOCALVAR ~1 = 5 + 1", "LOCALVAR ('local', 1) init('bin', '+', ('num', 5), ('num', 1))"},
        {"LOCALVAR ~1", "LOCALVAR ('local', 1)"},
        {"SETFLAG _X = 3", "SETFLAG ('var', '_x') ('num', 3)"},
        {"SETFLAG(_X, 3)", "SETFLAG ('var', '_x') ('num', 3)"},
        {"MOTION WALK RANDOM", "MOTION ('name', 'WALK') ('name', 'RANDOM')"},
        {"CALL FOO 1", "EXPR ('call', 'CALL', [('name', 'FOO'), ('num', 1)])"},
        {"JUMP #5", "JUMP ('defid', 5)"},
        {"JUMP LOOP", "JUMP ('name', 'LOOP')"},
        {":LOOP", "LABEL ('name', 'LOOP') #1"},
        {"{\nWAIT 1\n]", "BLOCK {WAIT ('num', 1)}"},
    };
    for (const auto& [text, expected] : cases) {
        const auto file = parseText("{B\n" + text);
        EXPECT_EQ(body(*file), expected) << text;
        EXPECT_TRUE(file->failures.empty()) << text << ": " << file->failures[0].message;
    }
}

TEST(ScriptParserTest, FailureMessages) {
    const auto file = parseText("{B\n"
                                "COUNT = 1\n"      // 2
                                "_MAXCONST = 1\n"  // 3
                                "~0 = 1 2\n"       // 4
                                "JUMP #X\n"        // 5
                                "LOCALVAR 5 = 3\n" // 6
                                "WAIT 1 = 2\n"     // 7
                                "WAIT 8\n"         // 8
                                ":\n"              // 9
                                ": A B\n"          // 10
                                "CALL FOO THEN\n"  // 11
                                "~0 = )\n"         // 12
                                "ELSE\n"           // 13
                                "~0 =");           // 14
    EXPECT_EQ(failures(*file), (std::vector<std::string>{
                                   "2|COUNT = 1|unrecognised statement",
                                   "3|_MAXCONST = 1|unrecognised statement",
                                   "4|~0 = 1 2|unexpected 2 after assignment",
                                   "5|JUMP #X|bad JUMP #id",
                                   "6|LOCALVAR 5 = 3|bad LOCALVAR",
                                   "7|WAIT 1 = 2|unexpected '=' in arguments",
                                   "9|:|bad label",
                                   "10|: A B|bad label",
                                   "11|CALL FOO THEN|unexpected 'THEN' after call",
                                   "12|~0 = )|unexpected ')'",
                                   "13|ELSE|ELSE without IF",
                                   "14|~0 =|missing value",
                               }));
    EXPECT_EQ(body(*file), "WAIT ('num', 8)");
}

TEST(ScriptParserTest, Tables) {
    const auto file = parseText("<SPEED = 5 -3 \"fast\" (1, 2)>\n<7 8>\n{B\n  <<A=B=1 \"x y\" -z q>>\nWAIT 1\n< >");
    // Tables before the first header belong to the file, later ones to the open block, where they
    // leave no statement behind.
    ASSERT_EQ(file->tables.size(), 2u);
    EXPECT_EQ(file->tables[0].name, "SPEED");
    // Parentheses and commas only separate, so (1, 2) adds two plain values; a minus directly
    // before a number makes it negative.
    EXPECT_EQ(file->tables[0].values, (std::vector<ScriptValue>{5, -3, "fast", 1, 2}));
    EXPECT_EQ(file->tables[1].name, std::nullopt);
    EXPECT_EQ(file->tables[1].values, (std::vector<ScriptValue>{7, 8}));
    EXPECT_EQ(file->tables[1].line, 2);
    const auto& inBlock = file->block(0)->tables;
    ASSERT_EQ(inBlock.size(), 2u);
    // The name runs up to the last =, so A=B=1 gives the name A=B and the first value 1. Doubled
    // brackets count as one pair, and -z stays text because no number follows the minus.
    EXPECT_EQ(inBlock[0].name, "A=B");
    EXPECT_EQ(inBlock[0].values, (std::vector<ScriptValue>{1, "x y", "-z", "q"}));
    EXPECT_TRUE(inBlock[1].values.empty());
}

TEST(ScriptParserTest, UnclosedStringIsReported) {
    const auto file = parseText("{B\nWAIT 1\nCAPTION \"never closed\nWAIT 2\nWAIT 3");
    // The open string swallows the two WAIT lines after it, so just the statement before it is
    // left.
    EXPECT_EQ(body(*file), "WAIT ('num', 1)");
    EXPECT_EQ(failures(*file), (std::vector<std::string>{"3|CAPTION \"never closed|unclosed string"}));
}

TEST(ScriptParserTest, DeepNestingIsAFailureNotACrash) {
    std::string text = "{B\n";
    // 2000 IFs without braces each take the next one as body and would nest as deep. The parser
    // has to give up with a failure before the call stack runs out.
    for (int i = 0; i < 2000; ++i) text += "IF A\n";
    text += "WAIT 1\n";
    // A long run of bare time stamps must not exhaust the stack either. They do not add up: WAIT 2
    // below has the time 30, from the last 1:00 alone.
    for (int i = 0; i < 1990; ++i) text += "1:00\n";
    text += "WAIT 2\nWAIT 3";
    const auto file = parseText(text);
    ASSERT_FALSE(file->failures.empty());
    EXPECT_EQ(file->failures[0].line, 2);
    for (const auto& f : file->failures) EXPECT_EQ(f.message, "nesting too deep");
    const StmtList& stmts = file->block(0)->body;
    // Guards the two reads from the end of the list below: size() - 2 would wrap around to a huge
    // index if there were fewer than two statements.
    ASSERT_GE(stmts.size(), 2u);
    EXPECT_EQ(dump(*stmts.back()), "WAIT ('num', 3)");
    EXPECT_EQ(dump(*stmts[stmts.size() - 2]), "WAIT@30 ('num', 2)");
}

} // namespace script_parser_test
