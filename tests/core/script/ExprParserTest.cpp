/*
 * Checks the expression parser by turning text into tokens, parsing them and comparing the printed
 * tree. One helper parses a single expression and the other an argument list; both also report
 * what the parser left unread. ScriptDefs supplies the known constants and variables and hands out
 * call numbers, so parsers that share one continue its count. The last two tests feed very long
 * input to show that real nesting is limited while long flat chains are not.
 */
#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "core/script/ExprParser.hpp"

using namespace tarnveil;

namespace {

ScriptDefs testDefs() {
    ScriptDefs defs;
    // "_both" is a constant and a variable with different values, so the printed tree shows which
    // one wins: the constant, 1.
    defs.consts = {{"_max", 9}, {"_both", 1}};
    defs.vars = {{"_foo", 0}, {"_x", 0}, {"_both", 2}};
    return defs;
}

std::string exprRepr(const std::string& text, ScriptDefs& defs) {
    ExprParser ep(ScriptLexer::tokenize(text, 0), defs, true);
    try {
        // hasTrailing only makes sense once the parse has stopped, so the tree is taken first. A
        // parse error becomes text, which lets good and bad input share one table.
        const ScriptExpr e = ep.parseOr();
        return e.repr() + (ep.hasTrailing() ? " +trailing" : "");
    } catch (const ScriptParseError& error) {
        return "error: " + error.message();
    }
}

std::string argsRepr(const std::string& text) {
    ScriptDefs defs = testDefs();
    ExprParser ep(ScriptLexer::tokenize(text, 0), defs, true);
    std::string out;
    for (const ScriptExpr& e : ep.parseArgs()) {
        if (!out.empty()) out += " | ";
        out += e.repr();
    }
    if (ep.hasTrailing()) {
        out += ' ';
        // unexpected builds the error for the token where parsing stopped; here its message is
        // only appended to the output.
        out += ep.unexpected("in arguments").message();
    }
    return out;
}

} // namespace

TEST(ExprParserTest, Expressions) {
    // A minus before a number folds into it, so "- -5" prints as 5, while "-X" keeps an operator.
    // Brackets around one item vanish, but none or several items make a list, with commas optional
    // and the closing bracket too. A call with brackets takes just what they hold, which leaves
    // the 2 of "random(1) 2" over; without brackets it takes all the arguments that follow. A lone
    // ")" after an expression is not reported as trailing.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1 + 2 * 3", "('bin', '+', ('num', 1), ('bin', '*', ('num', 2), ('num', 3)))"},
        {"8 - 2 - 1", "('bin', '-', ('bin', '-', ('num', 8), ('num', 2)), ('num', 1))"},
        {"-5", "('num', -5)"},
        {"-X", "('un', '-', ('name', 'X'))"},
        {"+X", "('name', 'X')"},
        {"- -5", "('num', 5)"},
        {"A OR B AND C", "('bin', 'OR', ('name', 'A'), ('bin', 'AND', ('name', 'B'), ('name', 'C')))"},
        {"a or b || c && d", "('bin', 'OR', ('bin', 'OR', ('name', 'a'), ('name', 'b')), ('bin', 'AND', ('name', 'c'), ('name', 'd')))"},
        {"X = 1", "('bin', '==', ('name', 'X'), ('num', 1))"},
        {"X => 3", "('bin', '>=', ('name', 'X'), ('num', 3))"},
        {"X =< 3", "('bin', '<=', ('name', 'X'), ('num', 3))"},
        {"_x = 2", "('bin', '==', ('var', '_x'), ('num', 2))"},
        {"X IN (1, 2)", "('in', False, ('name', 'X'), ('list', [('num', 1), ('num', 2)]))"},
        {"X IN 1, 2", "('in', False, ('name', 'X'), ('list', [('num', 1), ('num', 2)]))"},
        {"X !IN (5)", "('in', True, ('name', 'X'), ('list', [('num', 5)]))"},
        {"(7)", "('num', 7)"},
        {"()", "('list', [])"},
        {"(1 2)", "('list', [('num', 1), ('num', 2)])"},
        {"(1, 2", "('list', [('num', 1), ('num', 2)])"},
        {"~3", "('local', 3)"},
        {"CURFIG.~2", "('mlocal', 'CURFIG', 2)"},
        {"player.~9", "('mlocal', 'PLAYER', 9)"},
        {"_foo", "('var', '_foo')"},
        {"_MAX", "('const', 9)"},
        {"_both", "('const', 1)"},
        {"_nothing", "('name', '_nothing')"},
        {"\"it's\" % 4", "('bin', '%', ('str', \"it's\"), ('num', 4))"},
        {"random(1) 2", "('call', 'RANDOM', [('num', 1)]) +trailing"},
        {"RANDOM 1 2", "('call', 'RANDOM', [('num', 1), ('num', 2)])"},
        {"GETFLAG(~1, 3) == 1", "('bin', '==', ('call', 'GETFLAG', [('local', 1), ('num', 3)]), ('num', 1))"},
        {")", "error: unexpected ')'"},
        {"1 +", "error: unexpected end of expression"},
        {"", "error: unexpected end of expression"},
        {"X 5)", "('name', 'X') +trailing"},
        {"X )", "('name', 'X')"},
    };
    for (const auto& [text, expected] : cases) {
        // Fresh definitions for each case, because parsing a call changes the call counter.
        ScriptDefs defs = testDefs();
        EXPECT_EQ(exprRepr(text, defs), expected) << text;
    }
}

TEST(ExprParserTest, ArgumentLists) {
    // Spacing decides what a minus means: after a space and tight against the digit it starts a
    // new argument, as in "A -1", while "A - 1" and "A-1" subtract. In "A,-1" no space comes
    // before the minus, so it is an operator with no left operand. Comparisons are not part of an
    // argument, so "A = 1" stops at the "=".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"A -1", "('name', 'A') | ('num', -1)"},
        {"A - 1", "('bin', '-', ('name', 'A'), ('num', 1))"},
        {"A-1", "('bin', '-', ('name', 'A'), ('num', 1))"},
        {"A, -1", "('name', 'A') | ('num', -1)"},
        {"A,-1", "('name', 'A') unexpected '-' in arguments"},
        {"X THEN Y", "('name', 'X') unexpected 'THEN' in arguments"},
        {"X Y", "('name', 'X') | ('name', 'Y')"},
        {"A (B C)", "('name', 'A') | ('list', [('name', 'B'), ('name', 'C')])"},
        {"A = 1", "('name', 'A') unexpected '=' in arguments"},
        {"5 ,", "('num', 5) unexpected ',' in arguments"},
        {"5 X 7", "('num', 5) | ('name', 'X') | ('num', 7)"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(argsRepr(text), expected) << text;
}

TEST(ExprParserTest, CallIdsAndNameResolution) {
    ScriptDefs defs = testDefs();
    // The outer call takes the whole sum as its one argument, and the CALL is that sum's right
    // operand. Numbers are given out before the arguments are parsed, so the outer call gets 1 and
    // the inner one 2.
    ExprParser ep(ScriptLexer::tokenize("RANDOM 3 + CALL X", 0), defs, true);
    const ScriptExpr e = ep.parseOr();
    ASSERT_EQ(e.kind(), ScriptExpr::Kind::call);
    EXPECT_EQ(e.number(), 1);
    EXPECT_EQ(e.items()[0].items()[1].number(), 2);
    EXPECT_EQ(defs.nextCallID, 2);

    ExprParser noCalls(ScriptLexer::tokenize("RANDOM", 0), defs, false);
    EXPECT_EQ(noCalls.parseOr().repr(), "('name', 'RANDOM')");
    EXPECT_EQ(ExprParser({}, defs, true).unexpected("in condition").message(), "unexpected '' in condition");
}

TEST(ExprParserTest, DeepNestingIsAnErrorNotACrash) {
    ScriptDefs defs;
    EXPECT_EQ(exprRepr(std::string(100000, '('), defs), "error: nesting too deep");
    std::string minus;
    for (int i = 0; i < 100000; ++i) minus += "- ";
    EXPECT_EQ(exprRepr(minus + "1", defs), "error: nesting too deep");
    // Membership tests chained one after the other really nest.
    std::string in = "1";
    for (int i = 1; i < 20000; ++i) in += " IN 1";
    EXPECT_EQ(exprRepr(in, defs), "error: nesting too deep");
    // The cut keeps the first "1" and 150 copies of " IN 1", five characters each. That depth must
    // still parse, so the limit may not be set too low.
    EXPECT_EQ(exprRepr(in.substr(0, 1 + 150 * 5), defs).rfind("error", 0), std::string::npos);
}

TEST(ExprParserTest, FlatOperatorChainsAreNotNesting) {
    ScriptDefs defs;
    // Each level's chain, and chains of chains: every operator takes the tree so far as its left operand.
    const std::vector<std::pair<std::string, int>> chains = {
        {"+1", 2},     {" - 1", 2},  {" * 1", 2}, {" / 1", 2}, {" % 1", 2},
        {" OR 1", 2},  {" && 1", 2}, {" == 1", 2}, {" < 1", 2},
        {" * 1 + 1 OR 1", 3}, // OR's right operands are short chains of their own
    };
    for (const auto& [op, depth] : chains) {
        std::string text = "1";
        for (int i = 1; i < 50000; ++i) text += op;
        ExprParser ep(ScriptLexer::tokenize(text, 0), defs, true);
        std::optional<ScriptExpr> e = ep.parseOr(); // parsed, printed and freed without recursing per term
        EXPECT_FALSE(ep.hasTrailing()) << op;
        // A chain adds one level however long it is: plain numbers count 1 and 49999 operators
        // over them give 2.
        EXPECT_EQ(e->depth(), depth) << op;
        const std::string repr = e->repr();
        EXPECT_EQ(repr.substr(0, 9), "('bin', '") << op;
        // The outermost operator must have a bare 1 on its right, which shows that the tree leans
        // to the left.
        EXPECT_TRUE(repr.ends_with(", ('num', 1))")) << op;
        e.reset();
    }
    // An operand that nests still counts within a chain.
    EXPECT_EQ(ExprParser(ScriptLexer::tokenize("1 + (2 * 3) + 4", 0), defs, true).parseOr().depth(), 3);
}
