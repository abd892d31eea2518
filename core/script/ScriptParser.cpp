/*
 * Builds a ScriptFile from script text by recursive descent over logical lines, with i_ as the
 * shared position in them. parseBlocks finds headers, parseStatements reads a list, and statement
 * picks the form from the first tokens, calling back into parseStatements for nested bodies.
 * Expressions are left to ExprParser, which works on a copy of the tokens. A statement that cannot
 * be read throws ScriptParseError; the nearest enclosing list records it as a failure and goes on,
 * so one bad line does not lose the file. block_ names the block being filled and must be set
 * before anything in it is claimed.
 */
#include "core/script/ScriptParser.hpp"

#include <algorithm>

#include "core/data/GameText.hpp"
#include "core/script/ScriptMath.hpp"

namespace tarnveil {

namespace {

using ScriptLexer::isDigit;
using ScriptLexer::parseDecimal;
using ScriptLexer::isSpace;

// The tokens must not be empty. The column counts from the start of the file line: with 4
// white-space bytes removed and the first token at 5, after "0:05 ", it is 9.
std::shared_ptr<ScriptStmt> makeStmt(std::string op, const Line& line, std::optional<std::int64_t> ts,
                                     const std::vector<Tok>& tokens) {
    auto stmt = std::make_shared<ScriptStmt>();
    stmt->op = std::move(op);
    stmt->line = line.no;
    stmt->ts = ts;
    stmt->col = line.col0 + tokens.front().pos;
    return stmt;
}

// "m:ss" at the start of a line followed by white space or the end: the stamp in ticks and where it ends.
std::optional<std::pair<std::int64_t, std::size_t>> timeStamp(std::string_view text) {
    std::size_t j = 0;
    while (j < text.size() && isDigit(text[j])) ++j;
    if (j == 0 || j >= text.size() || text[j] != ':') return std::nullopt;
    const std::size_t colon = j++;
    while (j < text.size() && isDigit(text[j])) ++j;
    // Digits must follow the colon and then white space or the end, so "1:" and "1:05x" are no
    // stamps. A label such as ":start" has already failed for want of leading digits.
    if (j == colon + 1 || (j < text.size() && !isSpace(text[j]))) return std::nullopt;
    const std::int64_t minutes = parseDecimal(text.substr(0, colon)).value_or(0);
    const std::int64_t seconds = parseDecimal(text.substr(colon + 1, j - colon - 1)).value_or(0);
    // "1:05" gives 30 * 1 + 5 = 35 and the end position 4. A part too large for 64 bits counts as
    // 0.
    return std::make_pair(ScriptMath::add(ScriptMath::mul(30, minutes), seconds), j);
}

bool isTableSeparator(char c) { return isSpace(c) || c == '(' || c == ')' || c == ','; }

// Statements nest by recursion; a file nesting deeper than any script does would exhaust the stack.
constexpr int kMaxStatementNesting = 200;

// Counts one level of recursion for as long as it lives, also when an exception unwinds the stack.
// parseStatement and statement each hold one, so a braced body inside another costs two levels,
// and 100 of them fill the limit of 200.
class NestingGuard {
public:
    explicit NestingGuard(int& depth) : depth_(depth) {
        if (++depth_ > kMaxStatementNesting) {
            // A constructor that throws gets no destructor call, so the count is taken back here.
            --depth_;
            throw ScriptParseError("nesting too deep");
        }
    }
    ~NestingGuard() { --depth_; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

private:
    int& depth_;
};

} // namespace

// The lines are not changed after this, so references to a Line stay valid while i_ moves on.
ScriptParser::ScriptParser(ScriptDefs& defs, std::shared_ptr<ScriptFile> file, std::vector<Line> lines)
    : defs_(defs), file_(std::move(file)), lines_(std::move(lines)) {}

std::shared_ptr<ScriptFile> ScriptParser::parseFile(std::shared_ptr<const DecodedScript> source, ScriptDefs& defs) {
    auto file = ScriptFile::create(source->name);
    ScriptLexer::Lines split = ScriptLexer::splitLines(source->text);
    // Takes the lines out of split; the unclosed string and the definition count stay there for
    // use below.
    ScriptParser parser(defs, file, std::move(split.lines));
    parser.parseBlocks();
    // A string never closed swallows the rest of the file; say so instead of leaving the file looking clean.
    if (split.unclosed) file->failures.push_back({split.unclosed->first, split.unclosed->second, "unclosed string"});
    file->source = std::move(source);
    file->defCount = split.defCount;
    // Comparing this with defCount shows whether definitions counted by the lexer were not taken
    // up by the parser.
    file->defClaimed = parser.claimed_;
    return file;
}

void ScriptParser::fail(const Line& line, const std::string& message) {
    file_->failures.push_back({line.no, line.text, message});
}

// Registers the line's definition number with the current block and returns it unchanged, so
// callers can store it in the statement. A line without a number passes through and is not
// counted.
std::optional<std::int64_t> ScriptParser::claim(std::optional<std::int64_t> defid) {
    if (defid) {
        ++claimed_;
        file_->setDef(*defid, block_);
    }
    return defid;
}

void ScriptParser::parseBlocks() {
    while (i_ < lines_.size()) {
        const Line& line = lines_[i_];
        const auto header = ScriptLexer::blockHeader(line.text);
        // "{ {" is also returned as a header, with "{" as its rest; without this test it would
        // open a block of that name.
        if (header && header->second != "{" && header->second != "[") {
            openBlock(line, header->first, header->second);
        } else if (line.text.front() == '<') {
            ++i_;
            parseTable(line, line.text, file_->tables);
        } else {
            ++i_;
            fail(line, "outside_block");
        }
    }
}

void ScriptParser::openBlock(const Line& line, char opening, const std::string& rest) {
    std::size_t end = 0;
    while (end < rest.size() && !isSpace(rest[end])) ++end;
    ScriptBlock& block = file_->addBlock();
    // The name ends at the first white space; the rest of the header line is not used.
    block.name = rest.substr(0, end);
    block.kind = opening == '[' ? "timeline" : "routine";
    block.line = line.no;
    block.defid = line.defid;
    // Must come before claim and the body: claim files numbers under block_, and tables in the
    // body go to it.
    block_ = &block;
    claim(line.defid);
    ++i_;
    block.body = parseStatements(true);
    block_ = nullptr;
}

// Reads statements up to a "}" or "]", which it consumes, or to the end of the lines. Either
// bracket closes any list. With stopAtHeader it also ends at the next block header, leaving that
// line for parseBlocks; nested lists pass false and do not look for headers.
StmtList ScriptParser::parseStatements(bool stopAtHeader) {
    StmtList list;
    while (i_ < lines_.size()) {
        const Line& line = lines_[i_];
        const std::string& text = line.text;
        if (text == "}" || text == "]") {
            ++i_;
            return list;
        }
        // A lone "{" is too short to match and is read as a BLOCK statement.
        if (stopAtHeader && text.size() >= 2 && (text[0] == '{' || text[0] == '[') && !ScriptLexer::isBracketPair(text))
            return list;
        if (text[0] == '<') {
            ++i_;
            parseTable(line, text, block_ ? block_->tables : file_->tables);
            continue;
        }
        const std::size_t start = i_;
        try {
            list.push_back(parseStatement());
        } catch (const ScriptParseError& e) {
            // The failure names the line on which the statement began, even if the error came up
            // further down.
            fail(lines_[start], e.message());
            // Ensures progress: when the nesting guard in parseStatement throws, no line has been
            // taken yet, and the loop would meet the same one for ever.
            i_ = std::max(i_, start + 1);
        }
    }
    return list;
}

std::shared_ptr<ScriptStmt> ScriptParser::parseStatement() {
    const NestingGuard guard(depth_);
    const Line& line = lines_[i_++];
    if (const auto stamp = timeStamp(line.text)) {
        std::size_t k = stamp->second;
        while (k < line.text.size() && isSpace(line.text[k])) ++k;
        if (k < line.text.size())
            return statement(ScriptLexer::tokenize(std::string_view(line.text).substr(k), static_cast<std::int64_t>(k)),
                             line, stamp->first);
        // The stamp belongs to the statement of the next line.
        if (i_ >= lines_.size()) throw ScriptParseError("empty statement");
        // Recursion lets several lone stamps follow each other. The one nearest to the statement
        // wins: after "0:05" and then "0:10" on lines of their own, the statement gets 10.
        auto next = parseStatement();
        if (!next->ts) next->ts = stamp->first;
        return next;
    }
    return statement(ScriptLexer::tokenize(line.text, 0), line, std::nullopt);
}

// Chooses the statement form from the first tokens. Labels and a lone "{" are tested before codes
// are mapped to names; after that, statement names come before function names, so a word in both
// sets is a statement. What matches nothing is tried as an assignment.
std::shared_ptr<ScriptStmt> ScriptParser::statement(std::vector<Tok> tokens, const Line& line,
                                                    std::optional<std::int64_t> ts) {
    const NestingGuard guard(depth_);
    if (tokens.empty()) throw ScriptParseError("empty statement");
    if (tokens[0].isOp(":")) {
        if (tokens.size() != 2 || tokens[1].kind != Tok::Kind::ident) throw ScriptParseError("bad label");
        auto stmt = makeStmt("LABEL", line, ts, tokens);
        stmt->args = {ScriptExpr::name(tokens[1].s)};
        stmt->defid = claim(line.defid);
        return stmt;
    }
    if (tokens.size() == 1 && tokens[0].isOp("{")) {
        auto stmt = makeStmt("BLOCK", line, ts, tokens);
        stmt->then = parseStatements(false);
        return stmt;
    }
    tokens = mapStatementCode(std::move(tokens));
    if (tokens[0].kind != Tok::Kind::ident) throw ScriptParseError("unrecognised statement");
    const std::string k = GameText::upper(tokens[0].s);
    // Copies the tokens after the keyword, since ExprParser takes its own vector.
    const auto rest = [&tokens] { return std::vector<Tok>(tokens.begin() + 1, tokens.end()); };

    if (k == "IF") return parseIf(tokens, line, ts);
    // parseIf consumes the ELSE that belongs to it, so one that gets here stands alone.
    if (k == "ELSE") throw ScriptParseError("ELSE without IF");
    if (k == "SWITCH") {
        ExprParser ep(rest(), defs_, true);
        ScriptExpr selector = ep.parseOr();
        auto stmt = makeStmt("SWITCH", line, ts, tokens);
        // Taken before the body is parsed, so an outer SWITCH has a lower number than those inside
        // it. The count runs on through the whole file.
        stmt->idx = nswitch_++;
        const Line* next = nextLine();
        // The brace must stand alone on the next line. If it does not, that line is not consumed
        // and is read as a statement of its own.
        if (!next || next->text != "{") throw ScriptParseError("SWITCH without {");
        ++i_;
        stmt->then = parseStatements(false);
        stmt->args = {selector};
        return stmt;
    }
    if (k == "CASE" || k == "DEFAULT") {
        ExprParser ep(rest(), defs_, true);
        auto stmt = makeStmt(k, line, ts, tokens);
        if (k == "CASE") stmt->args = {ep.parseOr()};
        // The number belongs to the colon, so a CASE or DEFAULT without one claims nothing.
        if (std::any_of(tokens.begin(), tokens.end(), [](const Tok& t) { return t.isOp(":"); }))
            stmt->defid = claim(line.defid);
        if (ep.atOp(":")) ++ep.p;
        std::vector<Tok> inline_ = ep.remaining();
        if (inline_.empty()) return stmt;
        // "CASE 2: JUMP x" becomes a BLOCK holding the CASE and then the JUMP, with the stamp on
        // the BLOCK. Code looking for the cases of a SWITCH must therefore look inside such groups
        // too.
        auto group = makeStmt("BLOCK", line, ts, tokens);
        group->then = StmtList{stmt, statement(std::move(inline_), line, std::nullopt)};
        return group;
    }
    if (ScriptLexer::statementNames().count(k)) {
        // MOTION is the one statement whose arguments are parsed with this flag off.
        ExprParser ep(rest(), defs_, !ScriptLexer::isMotionStatement(k));
        auto stmt = makeStmt(k, line, ts, tokens);
        // "JUMP #12" refers to a definition by number rather than by name.
        if (k == "JUMP" && !ep.t.empty() && ep.t[0].isOp("#")) {
            if (ep.t.size() < 2 || ep.t[1].kind != Tok::Kind::num) throw ScriptParseError("bad JUMP #id");
            stmt->args = {ScriptExpr::defid(ep.t[1].n)};
            return stmt;
        }
        // At least four tokens are needed: the keyword, a name, "=" and a value. The value goes to
        // initial, not to args; a shorter form is read as ordinary arguments.
        if (k == "LOCALVAR" && tokens.size() >= 4 && tokens[2].isOp("=")) {
            if (tokens[1].kind == Tok::Kind::num) throw ScriptParseError("bad LOCALVAR");
            stmt->args = {ep.nameExpr(tokens[1].s)};
            ExprParser value(std::vector<Tok>(tokens.begin() + 3, tokens.end()), defs_, true);
            stmt->initial = value.parseOr();
            return stmt;
        }
        std::vector<ScriptExpr> args = ep.parseArgs();
        // A single list is unpacked, so that the statement holds its items and not one list
        // argument.
        if (args.size() == 1 && args[0].kind() == ScriptExpr::Kind::list) args = args[0].items();
        // The value after "=" becomes the last argument. This has to come before the trailing
        // check, which would reject the "=".
        if (k == "SETFLAG" && ep.atOp("=")) {
            ++ep.p;
            args.push_back(ep.parseOr());
        }
        if (ep.hasTrailing()) throw ep.unexpected("in arguments");
        stmt->args = std::move(args);
        return stmt;
    }
    if (ScriptLexer::functionNames().count(k)) {
        // Gets all tokens, the function name included, because the call is parsed as an
        // expression.
        ExprParser ep(tokens, defs_, true);
        ScriptExpr call = ep.parsePrimary();
        if (ep.hasTrailing()) throw ep.unexpected("after call");
        auto stmt = makeStmt("EXPR", line, ts, tokens);
        stmt->args = {call};
        return stmt;
    }
    return parseAssignment(tokens, line, ts);
}

std::shared_ptr<ScriptStmt> ScriptParser::parseAssignment(const std::vector<Tok>& tokens, const Line& line,
                                                          std::optional<std::int64_t> ts) {
    const std::string& first = tokens[0].s;
    // Targets start with "~" or "_" or contain ".~", the forms tokenize keeps in one token. Other
    // words are rejected before an expression is tried.
    if (!(first.front() == '~' || first.front() == '_' || first.find(".~") != std::string::npos))
        throw ScriptParseError("unrecognised statement");
    ExprParser ep(tokens, defs_, true);
    ScriptExpr target = ep.nameExpr(first);
    ep.p = 1;
    using K = ScriptExpr::Kind;
    const K kind = target.kind();
    if (!(kind == K::name || kind == K::variable || kind == K::local || kind == K::mlocal) || tokens.size() < 2 ||
        tokens[1].kind != Tok::Kind::op || !ScriptLexer::isAssignOp(tokens[1].s))
        throw ScriptParseError("unrecognised statement");
    const std::string aop = tokens[1].s;
    ep.p = 2;
    std::optional<ScriptExpr> value;
    std::optional<ExprParser> nextLineParser;
    // Points to the parser that read the value, so that the check for leftover tokens looks at the
    // right line.
    ExprParser* producer = &ep;
    if (aop == "++" || aop == "--") {
        // "~1++" is stored with the value 1 and the operator "++", so an assignment has two
        // arguments in each form.
        value = ScriptExpr::num(1);
    } else if (ep.p < ep.t.size()) {
        value = ep.parseOr();
    } else {
        // A line ending in the operator takes its value from the next line, which is consumed
        // before it is parsed and so is not read again if it fails.
        const Line* next = nextLine();
        if (!next) throw ScriptParseError("missing value");
        ++i_;
        nextLineParser.emplace(ScriptLexer::tokenize(next->text, 0), defs_, true);
        producer = &*nextLineParser;
        value = producer->parseOr();
    }
    if (producer->p < producer->t.size()) throw producer->unexpected("after assignment");
    auto stmt = makeStmt("ASSIGN", line, ts, tokens);
    stmt->args = {target, *value};
    stmt->aop = aop;
    return stmt;
}

std::shared_ptr<ScriptStmt> ScriptParser::parseIf(const std::vector<Tok>& tokens, const Line& line,
                                                  std::optional<std::int64_t> ts) {
    // Without a THEN this stays at the end, and the whole line is the condition. The first THEN
    // decides, so in "IF a THEN IF b THEN c" the second one is left to the inner IF.
    std::size_t thenAt = tokens.size();
    for (std::size_t k = 1; k < tokens.size(); ++k) {
        if (tokens[k].isIdent("THEN")) {
            thenAt = k;
            break;
        }
    }
    ExprParser ep(std::vector<Tok>(tokens.begin() + 1, tokens.begin() + static_cast<std::ptrdiff_t>(thenAt)), defs_, true);
    ScriptExpr condition = ep.parseOr();
    // Stray closing parentheses may follow the condition; anything else is named from the first token left.
    for (std::size_t k = ep.p; k < ep.t.size(); ++k)
        if (!ep.t[k].isOp(")")) throw ep.unexpected("in condition");
    std::vector<Tok> rest;
    if (thenAt < tokens.size()) rest.assign(tokens.begin() + static_cast<std::ptrdiff_t>(thenAt) + 1, tokens.end());
    while (!rest.empty() && rest.back().isOp(")")) {
        const auto closes = std::count_if(rest.begin(), rest.end(), [](const Tok& t) { return t.isOp(")"); });
        const auto opens = std::count_if(rest.begin(), rest.end(), [](const Tok& t) { return t.isOp("("); });
        // Drops closing parentheses only while they outnumber the opening ones: "FOO(1))" loses
        // one and keeps the one that closes the call.
        if (closes <= opens) break;
        rest.pop_back();
    }

    auto stmt = makeStmt("IF", line, ts, tokens);
    stmt->args = {condition};
    if (rest.size() == 1 && rest[0].isOp("{")) {
        stmt->then = parseStatements(false);
        stmt->braced = true;
    } else if (!rest.empty()) {
        // An IF in this position is parsed to its end here, so it takes a following ELSE line
        // before the outer IF looks for one.
        stmt->then = StmtList{statement(std::move(rest), line, std::nullopt)};
    } else if (const Line* next = nextLine(); next && isElseLine(next->text)) {
        // An ELSE straight after the condition means an empty then-part, not a missing body.
        stmt->then = StmtList{};
    } else {
        // Noted before parseBody runs, because that consumes the brace.
        stmt->braced = next && next->text == "{";
        stmt->then = parseBody();
    }

    if (const Line* next = nextLine(); next && isElseLine(next->text)) {
        const Line& elseLine = *next;
        ++i_;
        std::vector<Tok> elseTokens = ScriptLexer::tokenize(elseLine.text, 0);
        // Removes the ELSE itself, so that what follows reads like a normal statement; "ELSE IF"
        // thus gives an else-part holding one IF. "ELSE {" gives one BLOCK there, while a "{" on
        // the next line gives the statements directly.
        elseTokens.erase(elseTokens.begin());
        elseTokens = mapStatementCode(std::move(elseTokens));
        if (elseTokens.empty())
            stmt->els = parseBody();
        else
            stmt->els = StmtList{statement(std::move(elseTokens), elseLine, std::nullopt)};
    }
    return stmt;
}

// Reads either a braced list or exactly one statement, starting on the next line.
StmtList ScriptParser::parseBody() {
    const Line* next = nextLine();
    if (!next) throw ScriptParseError("missing body");
    if (next->text == "{") {
        ++i_;
        return parseStatements(false);
    }
    // The bracket is not consumed: it closes the surrounding list, which would otherwise run on
    // past its end.
    if (next->text == "}" || next->text == "]") throw ScriptParseError("missing body");
    return StmtList{parseStatement()};
}

std::vector<Tok> ScriptParser::mapStatementCode(std::vector<Tok> tokens) {
    // A code is replaced only when something follows it; a lone token stays as it is.
    if (tokens.size() < 2) return tokens;
    Tok& first = tokens[0];
    if (first.kind != Tok::Kind::ident && first.kind != Tok::Kind::op) return tokens;
    const auto& codes = ScriptLexer::statementCodes();
    const auto it = codes.find(first.s);
    if (it == codes.end()) return tokens;
    // Operators are limited to "!" and control bytes, so that a code equal to some other sign does
    // not turn that sign into a statement. An identifier must match the code in letter case too.
    const bool allowed = first.kind == Tok::Kind::ident || first.s == "!" ||
                         static_cast<unsigned char>(first.s[0]) < 32;
    if (!allowed) return tokens;
    // The position is left alone, so the column still points to the code in the line.
    first.kind = Tok::Kind::ident;
    first.s = it->second;
    first.n = 0;
    return tokens;
}

bool ScriptParser::isElseLine(std::string_view text) {
    if (text.size() < 4 || !GameText::equalsIgnoringCase(text.substr(0, 4), "ELSE")) return false;
    // "ELSE" must end there: "ELSE{" matches, "ELSEWHERE" does not.
    return text.size() == 4 || !ScriptLexer::isWordChar(text[4]);
}

void ScriptParser::parseTable(const Line& line, std::string_view text, std::vector<ScriptTable>& into) {
    // Strips the angle brackets and the white space around them; a missing ">" is accepted.
    std::size_t b = 0, e = text.size();
    while (b < e && isSpace(text[b])) ++b;
    while (b < e && text[b] == '<') ++b;
    while (e > b && isSpace(text[e - 1])) --e;
    while (e > b && text[e - 1] == '>') --e;
    while (b < e && isSpace(text[b])) ++b;
    const std::string_view t = text.substr(b, e - b);

    ScriptTable table;
    table.line = line.no;
    std::size_t wordEnd = 0;
    while (wordEnd < t.size() && !isSpace(t[wordEnd])) ++wordEnd;
    const std::string_view w = t.substr(0, wordEnd);
    std::size_t after = wordEnd;
    while (after < t.size() && isSpace(t[after])) ++after;
    std::size_t valuesAt = 0;
    // The spaced form: in "speeds = 10, 20" the "=" is at 7, the name is "speeds" and the values
    // start after 8.
    if (!w.empty() && after < t.size() && t[after] == '=') {
        table.name = std::string(w);
        valuesAt = after + 1;
    } else if (const std::size_t eq = w.rfind('='); eq != std::string_view::npos && eq > 0) {
        table.name = std::string(w.substr(0, eq));
        valuesAt = eq + 1;
    }
    if (table.name)
        while (valuesAt < t.size() && isSpace(t[valuesAt])) ++valuesAt;

    std::size_t i = valuesAt;
    while (i < t.size()) {
        if (isTableSeparator(t[i])) {
            ++i;
            continue;
        }
        if (t[i] == '"') {
            const std::size_t close = t.find('"', i + 1);
            if (close != std::string_view::npos) {
                // Separators between the quotes belong to the value.
                table.values.emplace_back(std::string(t.substr(i + 1, close - i - 1)));
                i = close + 1;
                continue;
            }
        }
        std::size_t end = i;
        while (end < t.size() && !isTableSeparator(t[end])) ++end;
        std::string_view word = t.substr(i, end - i);
        const std::string_view digits = word.front() == '-' ? word.substr(1) : word;
        std::optional<std::int64_t> number;
        // A number too large for 64 bits is kept as text here, unlike in tokenize, where it
        // becomes 0. A lone "-" is text as well.
        if (!digits.empty() && std::all_of(digits.begin(), digits.end(), isDigit)) number = parseDecimal(word);
        if (number) {
            table.values.emplace_back(*number);
        } else {
            // An opening quote without a partner is dropped, and the word up to the next separator
            // is the value.
            if (word.front() == '"') word.remove_prefix(1);
            table.values.emplace_back(std::string(word));
        }
        i = end;
    }
    into.push_back(std::move(table));
}

} // namespace tarnveil
