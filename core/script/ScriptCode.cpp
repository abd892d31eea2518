/*
 * Flattens a block's statement tree into a list of instructions whose jumps are indices into that
 * list. One recursive walk emits the instructions in source order; a forward jump is emitted first
 * and gets its target once the code it skips has been laid down. Labels, cases and defaults emit
 * nothing and only record the index of the next instruction. The stack of open switches ties each
 * CASE, DEFAULT and BREAK to the innermost one.
 */
#include "core/script/ScriptCode.hpp"

#include "core/data/GameText.hpp"

namespace tarnveil {

namespace {

// Any statement word not in the table is left to the engine.
Ins::Vm vmStatement(const std::string& op) {
    using V = Ins::Vm;
    static const std::unordered_map<std::string, V> table = {
        {"ASSIGN", V::assign},           {"EXPR", V::expr},
        {"WAIT", V::wait},               {"SUSPEND", V::suspend},
        {"SUSPENDWHILE", V::suspendWhile}, {"RETURN", V::ret},
        {"JUMP", V::jump},               {"LOOP", V::loop},
        {"LOCALVAR", V::localVar},       {"KILLPROCESS", V::killProcess},
        {"SUSPENDPROCESS", V::suspendProcess}, {"RESUMEPROCESS", V::resumeProcess},
        {"JUMPON", V::jumpOn},           {"RESETREALTIME", V::resetRealTime},
        {"SETFLAG", V::setFlag},         {"CLEARFLAG", V::clearFlag},
        {"TOGGLEFLAG", V::toggleFlag},
    };
    const auto it = table.find(op);
    return it == table.end() ? V::engine : it->second;
}

// Whatever is not listed falls to div, including the operator field of statements that assign
// nothing, since emit() asks for every statement.
Ins::Assign assignOp(const std::string& aop) {
    if (aop == "=") return Ins::Assign::set;
    if (aop == "+=" || aop == "++") return Ins::Assign::add;
    if (aop == "-=" || aop == "--") return Ins::Assign::sub;
    if (aop == "*=") return Ins::Assign::mul;
    return Ins::Assign::div;
}

} // namespace

std::shared_ptr<ScriptCode> ScriptCode::compile(std::shared_ptr<ScriptBlock> block) {
    std::shared_ptr<ScriptCode> code(new ScriptCode());
    code->block = std::move(block);
    std::vector<std::shared_ptr<SwitchCtx>> switches;
    // Keyed by statement address, which is stable because the code holds the block.
    std::unordered_map<const ScriptStmt*, std::int64_t> elseStart;
    code->compileStatements(code->block->body, switches, elseStart);
    // The closing `end` gives a real instruction to jumps and labels that point just past the last
    // statement.
    code->ins.emplace_back();
    return code;
}

// The reference holds only until the next emit, which may move the vector. Later patches therefore
// go through an index.
Ins& ScriptCode::emit(Ins::Op op, const std::shared_ptr<ScriptStmt>& stmt) {
    Ins& added = ins.emplace_back();
    added.op = op;
    if (stmt) {
        added.stmt = stmt;
        added.ts = stmt->ts;
        added.line = stmt->line;
        added.vm = vmStatement(stmt->op);
        added.assign = assignOp(stmt->aop);
    }
    return added;
}

void ScriptCode::compileStatements(const StmtList& stmts, std::vector<std::shared_ptr<SwitchCtx>>& switches,
                                   std::unordered_map<const ScriptStmt*, std::int64_t>& elseStart) {
    for (const auto& s : stmts) {
        // The index of the first instruction this statement emits, or of whatever follows if it
        // emits none.
        const std::int64_t n = size();
        const std::string& op = s->op;
        bool definition = false;
        if (op == "LABEL") {
            std::string name;
            if (!s->args.empty() && s->args[0].kind() == ScriptExpr::Kind::name) name = GameText::upper(s->args[0].text());
            // emplace keeps the first of two labels with the same name.
            labels.emplace(std::move(name), n);
            definition = true;
        } else if (op == "BLOCK") {
            if (s->then) compileStatements(*s->then, switches, elseStart);
        } else if (op == "IF") {
            const std::int64_t j = n;
            emit(Ins::Op::jz, s).expr = s->args.empty() ? ScriptExpr::num(0) : s->args[0];
            if (s->then) compileStatements(*s->then, switches, elseStart);
            if (s->els) {
                const std::int64_t k = size();
                emit(Ins::Op::jmp, nullptr);
                // With one statement in each branch and the jz at 10, THEN is at 11, the jmp at 12
                // and ELSE at 13: the jz goes to 13 and the jmp to 14.
                ins[static_cast<std::size_t>(j)].target = k + 1;
                elseStart[s.get()] = k + 1;
                compileStatements(*s->els, switches, elseStart);
                ins[static_cast<std::size_t>(k)].target = size();
            } else if (!s->braced && s->then && s->then->size() == 1 && s->then->front()->op == "IF" &&
                       elseStart.count(s->then->front().get())) {
                // An ELSE the parser gave the inner of two unbraced IFs runs when either condition fails.
                const std::int64_t inner = elseStart[s->then->front().get()];
                // For "IF a IF b x ELSE y" from index 0, y is at 4 and both conditions jump there;
                // size() would be 5 and skip it. Recording the start for this IF too lets a
                // further unbraced IF around it do the same.
                ins[static_cast<std::size_t>(j)].target = inner;
                elseStart[s.get()] = inner;
            } else {
                ins[static_cast<std::size_t>(j)].target = size();
            }
        } else if (op == "SWITCH") {
            auto ctx = std::make_shared<SwitchCtx>();
            ctx->idx = s->idx.value_or(0);
            // The reference is filled in before the body is compiled, as the body's own
            // instructions may move it. The cases still reach this instruction afterwards because
            // it shares ctx.
            Ins& sw = emit(Ins::Op::switchOp, s);
            sw.expr = s->args.empty() ? ScriptExpr::num(0) : s->args[0];
            sw.sw = ctx;
            switches.push_back(ctx);
            if (s->then) compileStatements(*s->then, switches, elseStart);
            switches.pop_back();
            // The end is known only now: it serves as the default where none was written and as
            // the target of every collected BREAK.
            ctx->end = size();
            if (!ctx->defaultTarget) ctx->defaultTarget = ctx->end;
            for (const std::int64_t b : ctx->breaks) ins[static_cast<std::size_t>(b)].target = ctx->end;
        } else if (op == "CASE") {
            // Outside a switch the statement is dropped, and `continue` also skips its definition
            // number.
            if (switches.empty()) continue;
            // No jump is emitted before a case, so the statements above it run on into it unless
            // they break.
            switches.back()->cases.emplace_back(s->args.empty() ? ScriptExpr::num(0) : s->args[0], n);
            definition = true;
        } else if (op == "DEFAULT") {
            if (switches.empty()) continue;
            // With several DEFAULTs the last one counts.
            switches.back()->defaultTarget = n;
            definition = true;
        } else if (op == "BREAK") {
            if (switches.empty()) continue;
            Ins& b = emit(Ins::Op::breakOp, s);
            if (!s->args.empty()) b.expr = s->args[0];
            b.sw = switches.back();
            switches.back()->breaks.push_back(n);
        } else {
            emit(Ins::Op::stmt, s);
        }
        // Unlike labels, a repeated definition number takes the later index.
        if (definition && s->defid) defidx[*s->defid] = n;
    }
}

} // namespace tarnveil
