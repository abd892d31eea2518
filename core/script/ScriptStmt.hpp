#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/script/ScriptExpr.hpp"
#include "core/script/ScriptValue.hpp"

namespace tarnveil {

class ScriptFile;
struct ScriptStmt;
using StmtList = std::vector<std::shared_ptr<ScriptStmt>>;

// One parsed statement. Its identity matters: compiled instructions, position tables and saved games
// refer to statement objects.
struct ScriptStmt {
    std::string op; // upper-case statement name, or LABEL, BLOCK, EXPR, ASSIGN
    std::vector<ScriptExpr> args;
    std::int64_t line = 0;
    std::optional<std::int64_t> ts; // timeline stamp in ticks
    std::string aop;                // ASSIGN: "=", "+=", "-=", "*=", "/=", "++", "--"
    std::optional<StmtList> then;   // IF: then-part; BLOCK, SWITCH: body
    std::optional<StmtList> els;    // IF: else-part
    bool braced = false;
    std::optional<std::int64_t> defid; // LABEL, CASE, DEFAULT
    std::optional<std::int64_t> idx;   // SWITCH number in the file
    std::optional<std::int64_t> col;   // column of the first token in its file line
    std::optional<ScriptExpr> initial; // LOCALVAR
};

// A data table written on a "<" line.
struct ScriptTable {
    std::optional<std::string> name;
    std::vector<ScriptValue> values; // integers and strings
    std::int64_t line = 0;
};

// A routine ("{" header), a timeline ("[" header) or a native block the interpreter makes for itself.
// Blocks of a file are owned by it; a shared pointer to such a block keeps its whole file alive.
struct ScriptBlock {
    std::string name;
    std::string kind = "routine"; // "routine", "timeline" or "native"
    std::int64_t line = 0;
    std::optional<std::int64_t> defid;
    StmtList body;
    std::vector<ScriptTable> tables;
    std::weak_ptr<ScriptFile> file; // empty for native blocks

    // A block made on the spot, outside any file.
    static std::shared_ptr<ScriptBlock> native(std::string name) {
        auto block = std::make_shared<ScriptBlock>();
        block->name = std::move(name);
        block->kind = "native";
        return block;
    }
};

// Raised by the statement and expression parsers; the parser records it as a failure of the file.
class ScriptParseError : public std::runtime_error {
public:
    explicit ScriptParseError(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
};

} // namespace tarnveil
