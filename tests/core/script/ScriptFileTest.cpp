/*
 * Checks how a parsed script file walks its statements and maps each one back to a byte offset in
 * the tokenised script. An offset is the start of the statement's line plus a distance found from
 * that line's column marks, so the decoded source has to supply both. The tests go from hand-made
 * marks to a really tokenised script, then to a file without any source. The last one is about
 * ownership between a block and its file.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/script/ScriptParser.hpp"
#include "demo/ScriptTokenizer.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// An absent branch and an empty one differ here: nullopt means no branch at all, StmtList{} one
// without statements.
std::shared_ptr<ScriptStmt> stmt(std::string op, std::optional<StmtList> then = std::nullopt,
                                 std::optional<StmtList> els = std::nullopt) {
    auto s = std::make_shared<ScriptStmt>();
    s->op = std::move(op);
    s->then = std::move(then);
    s->els = std::move(els);
    return s;
}

std::string ops(const StmtList& list) {
    std::string out;
    for (const auto& s : list) out += (out.empty() ? "" : " ") + s->op;
    return out;
}

// A file whose third line holds one statement at column 4, with the marks of that line given.
std::int64_t offsetWithMarks(std::vector<ColumnMark> marks) {
    auto decoded = std::make_shared<DecodedScript>();
    decoded->name = "T.scr";
    decoded->text = "{A\n\n    SUSPEND";
    // These starts do not match the length of the text on purpose: a result of 100 or more can
    // only come from the third entry.
    decoded->lineStarts = {0, 50, 100};
    decoded->markRows = {0};
    decoded->addColumnRow({});
    decoded->addColumnRow({});
    decoded->addColumnRow(marks);
    ScriptDefs defs;
    const auto file = ScriptParser::parseFile(decoded, defs);
    EXPECT_EQ(file->block(0)->body[0]->col, 4);
    const auto& table = file->positions();
    // -1 stands for a table that does not hold exactly one entry.
    return table.size() == 1 ? table[0].offset : -1;
}

} // namespace

TEST(ScriptFileTest, WalkIsPreOrder) {
    const StmtList list = {stmt("IF", StmtList{stmt("X"), stmt("Y", StmtList{stmt("Y1")})}, StmtList{stmt("Z")}),
                           stmt("IF", StmtList{}), stmt("W")};
    EXPECT_EQ(ops(ScriptFile::walk(list)), "IF X Y Y1 Z IF W");
}

TEST(ScriptFileTest, PositionsFollowTheMarks) {
    EXPECT_EQ(offsetWithMarks({{0, 0}, {5, 4}}), 105);
    // No mark sits at column 4, so the nearest one before it counts: byte 6 at column 3, one
    // column further is 7, plus the line start 100.
    EXPECT_EQ(offsetWithMarks({{0, 0}, {6, 3}}), 107);
    // Of two marks for column 3 the one with byte 6 is used, though it is not the last in the row.
    EXPECT_EQ(offsetWithMarks({{2, 1}, {6, 3}, {5, 3}}), 107);
    // With no mark at or before column 4, the column itself serves as the distance: 100 + 4.
    EXPECT_EQ(offsetWithMarks({{6, 6}}), 104);
    EXPECT_EQ(offsetWithMarks({}), -1); // a line without marks is left out
}

TEST(ScriptFileTest, OffsetsPointIntoTheTokenisedFile) {
    ScriptSymbols symbols;
    symbols.variables = {"_HEALTH"};
    const Bytes bytes = tokenizeScript("{A\n  IF _HEALTH == 1 THEN SETFLAG Y 2\n  WAIT 5\n:L\n{B\nSUSPEND", symbols);
    auto decoded = std::make_shared<const DecodedScript>(ScriptDetokenizer(symbols).decode(bytes, "T.scr"));
    ScriptDefs defs;
    const auto file = ScriptParser::parseFile(decoded, defs);
    const auto at = [&](std::uint8_t code) {
        // Finds the first occurrence, so a code must not turn up earlier in the bytes. The
        // variable is written as 80 80 in hex and thus cannot be mistaken for 131, the code of
        // SUSPEND.
        return static_cast<std::int64_t>(std::find(bytes.begin(), bytes.end(), code) - bytes.begin());
    };
    const auto& table = file->positions();
    ASSERT_EQ(table.size(), 5u);
    const std::vector<std::pair<std::string, std::int64_t>> expected = {
        {"IF", at('I')}, {"SETFLAG", at('a')}, {"WAIT", at('W')}, {"LABEL", at(':')}, {"SUSPEND", at(131)}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(table[i].stmt->op, expected[i].first);
        EXPECT_EQ(table[i].offset, expected[i].second) << expected[i].first;
    }
    EXPECT_EQ(table[4].block->name, "B");

    // The given offset is included: starting at SETFLAG leaves four of the five entries, without
    // the IF that encloses it.
    const auto from = file->statements(at('a'));
    ASSERT_EQ(from.size(), 4u);
    EXPECT_EQ(from[0].stmt->op, "SETFLAG");
    EXPECT_EQ(file->statements(0).size(), 5u);
    EXPECT_TRUE(file->statements(static_cast<std::int64_t>(bytes.size())).empty());
    EXPECT_EQ(&file->positions(), &table); // computed once
}

TEST(ScriptFileTest, WithoutSourceThereAreNoPositions) {
    const auto file = ScriptFile::create("X.scr");
    EXPECT_EQ(file->name, "X.scr");
    EXPECT_TRUE(file->positions().empty());
    EXPECT_TRUE(file->statements(0).empty());
    EXPECT_EQ(file->blockCount(), 0u);
}

TEST(ScriptFileTest, BlocksKeepTheirFileAlive) {
    std::shared_ptr<ScriptBlock> block;
    {
        auto decoded = std::make_shared<DecodedScript>();
        decoded->text = "{A\nSUSPEND";
        ScriptDefs defs;
        // The file pointer returned by parseFile is gone after this statement and the block refers
        // back to its file only weakly. The lock below therefore succeeds only if holding the
        // block also holds the file.
        block = ScriptParser::parseFile(decoded, defs)->block(0);
    }
    const auto file = block->file.lock();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->block(0).get(), block.get());
}
