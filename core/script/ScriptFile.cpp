/*
 * Owns the blocks of one script, finds them by index or definition number, and maps statements
 * back to file offsets. Blocks are handed out as shared pointers that keep the whole file alive,
 * while each block links back weakly, so the two do not hold each other forever. The offset table
 * is built on first use from the decoded source's column marks and then kept, so the blocks should
 * be complete before positions or statements is called.
 */
#include "core/script/ScriptFile.hpp"

#include <algorithm>

namespace tarnveil {

std::shared_ptr<ScriptFile> ScriptFile::create(std::string name) {
    return std::shared_ptr<ScriptFile>(new ScriptFile(std::move(name)));
}

std::shared_ptr<ScriptBlock> ScriptFile::share(const ScriptBlock* b) const {
    if (!b) return nullptr;
    // Points at the block but shares ownership of the file, so the block is never deleted through
    // this pointer. It needs a file already held by a shared pointer, as create provides.
    return std::shared_ptr<ScriptBlock>(shared_from_this(), const_cast<ScriptBlock*>(b));
}

std::shared_ptr<ScriptBlock> ScriptFile::block(std::size_t index) const { return share(blocks_.at(index).get()); }

std::vector<std::shared_ptr<ScriptBlock>> ScriptFile::blocks() const {
    std::vector<std::shared_ptr<ScriptBlock>> out;
    out.reserve(blocks_.size());
    for (const auto& b : blocks_) out.push_back(share(b.get()));
    return out;
}

std::shared_ptr<ScriptBlock> ScriptFile::blockForDef(std::int64_t n) const {
    // A number past the table gives null, and so does a gap that setDef left inside it.
    if (n < 0 || static_cast<std::uint64_t>(n) >= defs_.size()) return nullptr;
    return share(defs_[static_cast<std::size_t>(n)]);
}

ScriptBlock& ScriptFile::addBlock() {
    blocks_.push_back(std::make_unique<ScriptBlock>());
    blocks_.back()->file = weak_from_this();
    // The reference survives later additions, because the vector moves only the owning pointers
    // and not the blocks.
    return *blocks_.back();
}

void ScriptFile::setDef(std::int64_t n, ScriptBlock* b) {
    if (n < 0) return; // definition numbers count from 0
    const auto index = static_cast<std::size_t>(n);
    if (index >= defs_.size()) {
        // Clearing a number beyond the table changes nothing, so the table need not grow.
        if (!b) return;
        defs_.resize(index + 1, nullptr);
    }
    defs_[index] = b;
}

namespace {

void walkInto(const StmtList& stmts, StmtList& out) {
    for (const auto& s : stmts) {
        // A statement comes before its branches, and the THEN branch before the ELSE branch.
        out.push_back(s);
        if (s->then && !s->then->empty()) walkInto(*s->then, out);
        if (s->els && !s->els->empty()) walkInto(*s->els, out);
    }
}

} // namespace

StmtList ScriptFile::walk(const StmtList& stmts) {
    StmtList out;
    walkInto(stmts, out);
    return out;
}

const std::vector<ScriptFile::Position>& ScriptFile::positions() const {
    if (cached_) return *cached_;
    static const std::vector<Position> none;
    if (!source) return none;
    std::vector<Position> table;
    for (const auto& b : blocks_) {
        for (const auto& stmt : walk(b->body)) {
            if (!stmt->col) continue;
            const std::int64_t col = *stmt->col;
            // Lines count from 1, rows from 0.
            const std::int64_t row = stmt->line - 1;
            if (row < 0 || static_cast<std::size_t>(row) >= source->columnRows() ||
                static_cast<std::size_t>(row) >= source->lineStarts.size())
                continue;
            const auto marks = source->columns(static_cast<std::size_t>(row));
            if (marks.empty()) continue;
            std::optional<ColumnMark> chosen;
            for (const ColumnMark& m : marks) {
                if (m.decoded == col) {
                    chosen = m;
                    break;
                }
            }
            // Without an exact mark, takes the one furthest along in the file that does not lie
            // past the column.
            if (!chosen) {
                for (const ColumnMark& m : marks) {
                    if (m.decoded > col) continue;
                    if (!chosen || m.raw > chosen->raw || (m.raw == chosen->raw && m.decoded > chosen->decoded))
                        chosen = m;
                }
            }
            const std::int64_t raw = chosen ? chosen->raw : col;
            const std::int64_t decoded = chosen ? chosen->decoded : col;
            // With a line start of 100, a mark at raw 4 and decoded 9, and column 11, the offset
            // is 100 + 4 + 2 = 106. Without a mark it is the line start plus the column.
            const std::int64_t offset = source->lineStarts[static_cast<std::size_t>(row)] + raw + (col - decoded);
            table.push_back({offset, stmt, b.get()});
        }
    }
    // Stable, so statements with equal offsets keep their walk order.
    std::stable_sort(table.begin(), table.end(), [](const Position& a, const Position& b) { return a.offset < b.offset; });
    cached_ = std::move(table);
    return *cached_;
}

std::vector<ScriptFile::Position> ScriptFile::statements(std::int64_t fromOffset) const {
    const auto& table = positions();
    // The binary search relies on that sorting; a statement exactly at fromOffset is included.
    const auto first = std::lower_bound(table.begin(), table.end(), fromOffset,
                                        [](const Position& p, std::int64_t off) { return p.offset < off; });
    return {first, table.end()};
}

} // namespace tarnveil
