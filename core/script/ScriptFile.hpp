#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/script/ScriptDetokenizer.hpp"
#include "core/script/ScriptStmt.hpp"

namespace tarnveil {

// The parsed form of one script file. It owns its blocks; every shared pointer it hands out to one of
// them keeps the whole file alive, so a block's `file` is always there while the block is in use.
class ScriptFile : public std::enable_shared_from_this<ScriptFile> {
public:
    struct Failure {
        std::int64_t line = 0;
        std::string text;
        std::string message;
        friend bool operator==(const Failure&, const Failure&) = default;
    };
    struct Position {
        std::int64_t offset = 0; // byte offset in the tokenised file
        std::shared_ptr<ScriptStmt> stmt;
        const ScriptBlock* block = nullptr;
    };

    static std::shared_ptr<ScriptFile> create(std::string name);

    std::string name;
    std::vector<ScriptTable> tables; // written outside any block
    std::vector<Failure> failures;
    std::int64_t defCount = 0;
    std::int64_t defClaimed = 0;
    std::shared_ptr<const DecodedScript> source;

    std::size_t blockCount() const { return blocks_.size(); }
    std::shared_ptr<ScriptBlock> block(std::size_t index) const;
    std::vector<std::shared_ptr<ScriptBlock>> blocks() const;
    // A pointer that keeps this file alive, for one of its own blocks.
    std::shared_ptr<ScriptBlock> share(const ScriptBlock* block) const;
    // The block that holds definition number n (a header, label, case or default).
    std::shared_ptr<ScriptBlock> blockForDef(std::int64_t n) const;

    ScriptBlock& addBlock();
    void setDef(std::int64_t n, ScriptBlock* block);

    // Statements in pre-order: each one, then its then-part, then its else-part.
    static StmtList walk(const StmtList& stmts);
    // Every statement with its offset in the tokenised file, sorted by offset; computed once.
    const std::vector<Position>& positions() const;
    // The statements at or after a byte offset, in offset order.
    std::vector<Position> statements(std::int64_t fromOffset) const;

private:
    explicit ScriptFile(std::string n) : name(std::move(n)) {}

    std::vector<std::unique_ptr<ScriptBlock>> blocks_;
    std::vector<ScriptBlock*> defs_; // by definition number; null where none
    mutable std::optional<std::vector<Position>> cached_;
};

} // namespace tarnveil
