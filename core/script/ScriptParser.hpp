#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "core/script/ExprParser.hpp"
#include "core/script/ScriptDefs.hpp"
#include "core/script/ScriptDetokenizer.hpp"
#include "core/script/ScriptFile.hpp"
#include "core/script/ScriptLexer.hpp"

namespace tarnveil {

// Turns the decoded text of one script into blocks, statements and tables. Never fails: every statement
// that does not parse is recorded in the file's failures and the parse goes on after it.
class ScriptParser {
public:
    static std::shared_ptr<ScriptFile> parseFile(std::shared_ptr<const DecodedScript> source, ScriptDefs& defs);
    static std::shared_ptr<ScriptFile> parse(std::shared_ptr<const DecodedScript> source, ScriptDefs& defs) {
        return parseFile(std::move(source), defs);
    }

    // True when the first four bytes read ELSE in any case and no word character follows.
    static bool isElseLine(std::string_view text);
    // Reads a statement left as its raw code character (a lone I before a condition) as the statement.
    static std::vector<Tok> mapStatementCode(std::vector<Tok> tokens);
    static void parseTable(const Line& line, std::string_view text, std::vector<ScriptTable>& into);

private:
    ScriptParser(ScriptDefs& defs, std::shared_ptr<ScriptFile> file, std::vector<Line> lines);

    void parseBlocks();
    void openBlock(const Line& line, char opening, const std::string& rest);
    StmtList parseStatements(bool stopAtHeader);
    std::shared_ptr<ScriptStmt> parseStatement();
    std::shared_ptr<ScriptStmt> statement(std::vector<Tok> tokens, const Line& line, std::optional<std::int64_t> ts);
    std::shared_ptr<ScriptStmt> parseIf(const std::vector<Tok>& tokens, const Line& line, std::optional<std::int64_t> ts);
    std::shared_ptr<ScriptStmt> parseAssignment(const std::vector<Tok>& tokens, const Line& line,
                                                std::optional<std::int64_t> ts);
    StmtList parseBody();
    std::optional<std::int64_t> claim(std::optional<std::int64_t> defid);
    void fail(const Line& line, const std::string& message);
    const Line* nextLine() const { return i_ < lines_.size() ? &lines_[i_] : nullptr; }

    ScriptDefs& defs_;
    std::shared_ptr<ScriptFile> file_;
    std::vector<Line> lines_;
    std::size_t i_ = 0;
    ScriptBlock* block_ = nullptr;
    std::int64_t nswitch_ = 0;
    std::int64_t claimed_ = 0;
    int depth_ = 0;
};

} // namespace tarnveil
