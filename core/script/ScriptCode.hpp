#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/script/ScriptExpr.hpp"
#include "core/script/ScriptStmt.hpp"

namespace tarnveil {

// The switch a `switch` instruction and its `break`s belong to.
struct SwitchCtx {
    std::int64_t idx = 0;
    std::vector<std::pair<ScriptExpr, std::int64_t>> cases; // value, index after the CASE
    std::vector<std::int64_t> breaks;
    std::optional<std::int64_t> defaultTarget;
    std::int64_t end = 0;
};

// One instruction. Program counters are indices into ScriptCode::ins (saved games store them).
struct Ins {
    enum class Op { end, jz, jmp, switchOp, breakOp, stmt };
    // The statements the interpreter carries out itself, told apart once at compile time.
    enum class Vm {
        engine, assign, expr, wait, suspend, suspendWhile, ret, jump, loop, localVar, killProcess,
        suspendProcess, resumeProcess, jumpOn, resetRealTime, setFlag, clearFlag, toggleFlag
    };
    enum class Assign { set, add, sub, mul, div };

    Op op = Op::end;
    std::optional<ScriptExpr> expr;
    std::int64_t target = 0;
    std::shared_ptr<SwitchCtx> sw;
    std::shared_ptr<ScriptStmt> stmt;
    std::optional<std::int64_t> ts;
    std::int64_t line = 0;

    Vm vm = Vm::engine;
    Assign assign = Assign::set;
    // A JUMP to a label of this very code always lands on the same index.
    mutable std::optional<std::int64_t> localJump;
};

// A block compiled to a flat instruction list; never changes after compilation.
class ScriptCode : public std::enable_shared_from_this<ScriptCode> {
public:
    static std::shared_ptr<ScriptCode> compile(std::shared_ptr<ScriptBlock> block);

    std::shared_ptr<ScriptBlock> block;
    std::vector<Ins> ins; // the last one is always `end`
    std::unordered_map<std::string, std::int64_t> labels; // upper-case label → index after the LABEL
    std::unordered_map<std::int64_t, std::int64_t> defidx; // definition number → index after the statement

    std::optional<std::int64_t> label(const std::string& upperName) const {
        const auto it = labels.find(upperName);
        return it == labels.end() ? std::nullopt : std::optional<std::int64_t>(it->second);
    }

private:
    ScriptCode() = default;
    void compileStatements(const StmtList& stmts, std::vector<std::shared_ptr<SwitchCtx>>& switches,
                           std::unordered_map<const ScriptStmt*, std::int64_t>& elseStart);
    std::int64_t size() const { return static_cast<std::int64_t>(ins.size()); }
    Ins& emit(Ins::Op op, const std::shared_ptr<ScriptStmt>& stmt);
};

} // namespace tarnveil
