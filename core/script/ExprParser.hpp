#pragma once

#include <string>
#include <vector>

#include "core/script/ScriptDefs.hpp"
#include "core/script/ScriptExpr.hpp"
#include "core/script/ScriptLexer.hpp"
#include "core/script/ScriptStmt.hpp"

namespace tarnveil {

// Builds expression trees from one statement's tokens; throws ScriptParseError.
class ExprParser {
public:
    ExprParser(std::vector<Tok> tokens, ScriptDefs& defs, bool calls);

    std::vector<Tok> t;
    ScriptDefs& defs;
    bool calls;
    std::size_t p = 0;
    std::int64_t sym = 0;
    int depth = 0; // nesting of operands, bounded so that a hostile line cannot exhaust the stack

    ScriptExpr parseOr();
    ScriptExpr parseAdditive();
    std::vector<ScriptExpr> parseArgs();
    ScriptExpr parsePrimary();
    ScriptExpr nameExpr(const std::string& s);
    bool hasTrailing() const;
    ScriptParseError unexpected(const std::string& context) const;

    const Tok& current() const;
    bool atOp(std::string_view op) const { return current().isOp(op); }
    std::vector<Tok> remaining() const { return {t.begin() + static_cast<std::ptrdiff_t>(p), t.end()}; }

private:
    ScriptExpr parseAnd();
    ScriptExpr parseComparison();
    ScriptExpr parseMultiplicative();
    ScriptExpr parseUnary();
    std::vector<ScriptExpr> parseParenList();
    bool startsValue() const;
    // Operator chains grow their trees in a loop, not by recursion: their depth is checked here.
    static ScriptExpr bounded(ScriptExpr e);
    const Tok* next() const { return p + 1 < t.size() ? &t[p + 1] : nullptr; }
};

} // namespace tarnveil
