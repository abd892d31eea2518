/*
 * Turns the tokens of one statement into an expression tree by recursive descent. Each precedence
 * level calls the next tighter one, from OR through AND, comparisons, sums and products down to
 * signs and single operands, and loops over its own operators so that equal ones group to the
 * left. The levels share the cursor p, which moves past what has been used, and sym, which is
 * above zero inside lists where a space may separate two values. Brackets and function arguments
 * lead from an operand back to the upper levels. Malformed input leaves by ScriptParseError.
 */
#include "core/script/ExprParser.hpp"

#include "core/data/GameText.hpp"
#include "core/script/ScriptMath.hpp"
#include "core/script/ScriptValue.hpp"

namespace tarnveil {

namespace {

// Stands in for the token past the last one. It is static because current() returns a reference.
const Tok kEnd{};

// Deeper than any script writes; past it a hostile line would exhaust the stack.
constexpr int kMaxExprNesting = 200;

// A number that parseDecimal rejects counts as 0 instead of failing the statement.
std::int64_t decimalOrZero(std::string_view text) { return ScriptLexer::parseDecimal(text).value_or(0); }

} // namespace

// The tokens are moved in, but the definitions are held by reference: they must outlive the
// parser, and parsing calls advances their nextCallID.
ExprParser::ExprParser(std::vector<Tok> tokens, ScriptDefs& d, bool c) : t(std::move(tokens)), defs(d), calls(c) {}

const Tok& ExprParser::current() const { return p < t.size() ? t[p] : kEnd; }

// AND binds tighter, so "A OR B AND C" becomes OR(A, AND(B, C)). The symbol and the word give the
// same "OR" node.
ScriptExpr ExprParser::parseOr() {
    ScriptExpr left = parseAnd();
    while (current().isIdent("OR") || atOp("||")) {
        ++p;
        left = bounded(ScriptExpr::binary("OR", left, parseAnd()));
    }
    return left;
}

ScriptExpr ExprParser::parseAnd() {
    ScriptExpr left = parseComparison();
    while (current().isIdent("AND") || atOp("&&")) {
        ++p;
        left = bounded(ScriptExpr::binary("AND", left, parseComparison()));
    }
    return left;
}

ScriptExpr ExprParser::parseComparison() {
    ScriptExpr left = parseAdditive();
    while (true) {
        const Tok& tok = current();
        if (tok.kind == Tok::Kind::op && ScriptLexer::isComparisonOp(tok.s)) {
            // Alternative spellings are folded here, so the tree holds "==", "<=" and ">="
            // whichever way the script wrote them.
            std::string op = tok.s == "=" ? "==" : tok.s == "=<" ? "<=" : tok.s == "=>" ? ">=" : tok.s;
            ++p;
            left = bounded(ScriptExpr::binary(std::move(op), left, parseAdditive()));
        } else if (tok.isIdent("IN") || tok.isIdent("NOTIN")) {
            const bool negated = tok.isIdent("NOTIN");
            ++p;
            ScriptExpr first = parseAdditive();
            ScriptExpr list = first;
            // "X IN (1, 2)" already yields a list and is used as it stands. "X IN 1, 2" gathers
            // its items here, and "X IN (1)", whose brackets vanish in parsePrimary, becomes a
            // list of one.
            if (first.kind() != ScriptExpr::Kind::list) {
                std::vector<ScriptExpr> items{first};
                while (atOp(",")) {
                    ++p;
                    items.push_back(parseAdditive());
                }
                list = ScriptExpr::list(std::move(items));
            }
            left = bounded(ScriptExpr::within(negated, left, list));
        } else {
            return left;
        }
    }
}

ScriptExpr ExprParser::parseAdditive() {
    ScriptExpr left = parseMultiplicative();
    while (atOp("+") || atOp("-")) {
        // Inside a space-separated list "A -1" is two values: the sign must be spaced like its operand.
        if (sym > 0) {
            // "A - 1" and "A-1" have equal spacing and subtract; in "A -1" only the sign has a
            // space before it, so the loop stops and -1 is left as the next value.
            const Tok* after = next();
            if (current().sp != (after ? after->sp : false)) break;
        }
        std::string op = current().s;
        ++p;
        left = bounded(ScriptExpr::binary(std::move(op), left, parseMultiplicative()));
    }
    return left;
}

ScriptExpr ExprParser::parseMultiplicative() {
    ScriptExpr left = parseUnary();
    while (atOp("*") || atOp("/") || atOp("%")) {
        std::string op = current().s;
        ++p;
        left = bounded(ScriptExpr::binary(std::move(op), left, parseUnary()));
    }
    return left;
}

ScriptExpr ExprParser::parseUnary() {
    // Every bracket, sign or argument list that nests comes back through here, so this one check
    // bounds the whole recursion.
    if (depth >= kMaxExprNesting) throw ScriptParseError("nesting too deep");
    ++depth;
    // The destructor gives the level back on every way out, exceptions included.
    struct Leave {
        int& d;
        ~Leave() { --d; }
    } leave{depth};
    if (atOp("+") || atOp("-")) {
        const bool minus = atOp("-");
        ++p;
        ScriptExpr operand = parseUnary();
        if (!minus) return operand;
        // A negated literal is folded into a plain number, so "-5" is num(-5) and not an operation
        // on 5.
        if (operand.kind() == ScriptExpr::Kind::num)
            return ScriptExpr::num(ScriptMath::neg(operand.number()));
        return ScriptExpr::unary("-", operand);
    }
    return parsePrimary();
}

ScriptExpr ExprParser::parsePrimary() {
    const Tok& tok = current();
    if (tok.kind == Tok::Kind::end) throw ScriptParseError("unexpected end of expression");
    switch (tok.kind) {
    case Tok::Kind::num: ++p; return ScriptExpr::num(tok.n);
    case Tok::Kind::str: ++p; return ScriptExpr::str(tok.s);
    case Tok::Kind::ident: ++p; return nameExpr(tok.s);
    default: break;
    }
    if (tok.s == "(") {
        // One item in brackets is mere grouping and keeps its own kind; none or several make a
        // list.
        std::vector<ScriptExpr> items = parseParenList();
        if (items.size() == 1) return items.front();
        return ScriptExpr::list(std::move(items));
    }
    ++p;
    throw ScriptParseError("unexpected " + pyReprString(tok.s));
}

// Commas are optional and repeated ones add no empty items: "(1 2)" and "(1,,2)" both give two.
// Items are full conditions, and a missing ")" at the end of the tokens is accepted.
std::vector<ScriptExpr> ExprParser::parseParenList() {
    ++p;
    // A counter and not a flag, since lists nest and the outer one goes on after the inner one
    // closes.
    ++sym;
    std::vector<ScriptExpr> items;
    while (p < t.size()) {
        if (current().kind == Tok::Kind::end || atOp(")")) break;
        if (atOp(",")) {
            ++p;
            continue;
        }
        items.push_back(parseOr());
    }
    --sym;
    if (atOp(")")) ++p;
    return items;
}

// Arguments of a call written without brackets. They stop short of comparisons, so "F 1 > 2"
// compares the result of F 1 with 2.
std::vector<ScriptExpr> ExprParser::parseArgs() {
    ++sym;
    std::vector<ScriptExpr> args;
    while (true) {
        // A comma that is the very last token is not consumed, so hasTrailing() still sees it.
        if (!args.empty() && atOp(",") && p + 1 < t.size()) ++p;
        if (!startsValue()) break;
        args.push_back(parseAdditive());
    }
    --sym;
    return args;
}

bool ExprParser::startsValue() const {
    const Tok& tok = current();
    switch (tok.kind) {
    case Tok::Kind::end: return false;
    case Tok::Kind::num:
    case Tok::Kind::str: return true;
    case Tok::Kind::ident: return !ScriptLexer::isKeyword(tok.s);
    case Tok::Kind::op: break;
    }
    if (tok.s == "(") return true;
    if (tok.s == "+" || tok.s == "-") {
        const Tok* after = next();
        // After a function name, "F -1" passes -1, while "F - 1" and "F-1" subtract from the
        // result of the call.
        return tok.sp && after && !after->sp &&
               (after->kind == Tok::Kind::num || after->kind == Tok::Kind::ident || after->s == "(");
    }
    return false;
}

// Expects the cursor just past the name, because a function's arguments are read from there. The
// dotted and "~" forms are tested before the name lookups.
ScriptExpr ExprParser::nameExpr(const std::string& s) {
    const std::size_t dot = s.find(".~");
    if (dot != std::string::npos)
        return ScriptExpr::mlocal(GameText::upper(s.substr(0, dot)), decimalOrZero(std::string_view(s).substr(dot + 2)));
    if (!s.empty() && s.front() == '~') return ScriptExpr::local(decimalOrZero(std::string_view(s).substr(1)));
    std::string upper = GameText::upper(s);
    if (calls && ScriptLexer::functionNames().count(upper)) {
        // Taken before the arguments are parsed, so an outer call has a lower number than the
        // calls inside its arguments.
        const std::int64_t id = ++defs.nextCallID;
        std::vector<ScriptExpr> args = atOp("(") ? parseParenList() : parseArgs();
        return ScriptExpr::call(std::move(upper), std::move(args), id);
    }
    if (!s.empty() && s.front() == '_') {
        std::string lower = GameText::lower(s);
        // A constant is replaced by its value at once and wins over a variable of the same name.
        if (const auto c = defs.consts.find(lower); c != defs.consts.end()) return ScriptExpr::constant(c->second);
        if (defs.vars.count(lower)) return ScriptExpr::variable(std::move(lower));
    }
    return ScriptExpr::name(s);
}

ScriptExpr ExprParser::bounded(ScriptExpr e) {
    if (e.depth() > kMaxExprNesting) throw ScriptParseError("nesting too deep");
    return e;
}

// One closing bracket left as the final token is tolerated: "1 + 2)" passes, "1 + 2))" does not.
bool ExprParser::hasTrailing() const {
    if (p >= t.size()) return false;
    return !(p + 1 == t.size() && t[p].isOp(")"));
}

// Only builds the error; throwing it is up to the caller.
ScriptParseError ExprParser::unexpected(const std::string& context) const {
    const Tok& tok = current();
    const std::string shown = tok.kind == Tok::Kind::num ? std::to_string(tok.n) : pyReprString(tok.s);
    return ScriptParseError("unexpected " + shown + " " + context);
}

} // namespace tarnveil
