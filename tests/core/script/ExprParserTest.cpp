#include <gtest/gtest.h>

#include "core/script/ExprParser.hpp"

using namespace tarnveil;

namespace {

ScriptDefs testDefs() {
    ScriptDefs defs;
    defs.consts = {{"_max", 9}, {"_both", 1}};
    defs.vars = {{"_foo", 0}, {"_x", 0}, {"_both", 2}};
    return defs;
}

std::string exprRepr(const std::string& text, ScriptDefs& defs) {
    ExprParser ep(ScriptLexer::tokenize(text, 0), defs, true);
    try {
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
        out += ep.unexpected("in arguments").message();
    }
    return out;
}

} // namespace

TEST(ExprParserTest, Expressions) {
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
        ScriptDefs defs = testDefs();
        EXPECT_EQ(exprRepr(text, defs), expected) << text;
    }
}

TEST(ExprParserTest, ArgumentLists) {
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
    // A long operator chain is parsed in a loop but still makes a deep tree.
    const auto chain = [](const char* op, int terms) {
        std::string text = "1";
        for (int i = 1; i < terms; ++i) text += op;
        return text;
    };
    for (const char* op : {"+1", " * 1", " OR 1", " == 1", " IN 1"}) {
        EXPECT_EQ(exprRepr(chain(op, 20000), defs), "error: nesting too deep") << op;
        EXPECT_EQ(exprRepr(chain(op, 150), defs).rfind("error", 0), std::string::npos) << op;
    }
}
