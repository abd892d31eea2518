#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/script/ScriptValue.hpp"

namespace tarnveil {

// An expression tree of the script language. Immutable once built; copies share the nodes.
class ScriptExpr {
public:
    enum class Kind { num, str, name, variable, constant, local, mlocal, unary, binary, within, call, list, defid };
    // The binary operators, decoded once so that evaluation never compares texts.
    enum class Op { none, orOp, andOp, eq, ne, lt, gt, le, ge, add, sub, mul, div, mod };

    static ScriptExpr num(std::int64_t n);
    static ScriptExpr str(std::string s);
    static ScriptExpr name(std::string s);
    static ScriptExpr variable(std::string lowerName);
    static ScriptExpr constant(std::int64_t value);
    static ScriptExpr local(std::int64_t index);
    static ScriptExpr mlocal(std::string upperObject, std::int64_t index);
    static ScriptExpr unary(std::string op, ScriptExpr operand);
    static ScriptExpr binary(std::string op, ScriptExpr left, ScriptExpr right);
    static ScriptExpr within(bool negated, ScriptExpr value, ScriptExpr list);
    static ScriptExpr call(std::string upperName, std::vector<ScriptExpr> args, std::int64_t id);
    static ScriptExpr list(std::vector<ScriptExpr> items);
    static ScriptExpr defid(std::int64_t n);

    Kind kind() const { return node_->kind; }
    // num, const, local, mlocal index, call id, defid.
    std::int64_t number() const { return node_->n; }
    // str, name, variable, mlocal object, operator, call name.
    const std::string& text() const { return node_->s; }
    // unary [operand], binary [left, right], within [value, list], call arguments, list items.
    const std::vector<ScriptExpr>& items() const { return node_->items; }
    bool negated() const { return node_->negated; }
    Op op() const { return node_->op; }
    // How deep evaluating, printing and freeing the tree recurse: 1 for a leaf. They follow the left operands of
    // binary operators in a loop, so a long flat chain such as 1 + 1 + ... + 1 stays shallow.
    int depth() const { return node_->depth; }
    // The value of a num, const, str or name node, made once so that evaluating it copies a shared box.
    const ScriptValue& literal() const { return node_->literal; }

    // Identity of the node, shared by all copies.
    const void* identity() const { return node_.get(); }

    // The diagnostic tuple text, such as ('bin', '==', ('var', '_x'), ('num', 2)).
    std::string repr() const;

private:
    struct Node {
        Node() = default;
        Node(Node&&) = default;
        // Frees the subtrees it alone holds in a loop rather than by recursion.
        ~Node();

        Kind kind = Kind::num;
        std::int64_t n = 0;
        std::string s;
        std::vector<ScriptExpr> items;
        bool negated = false;
        Op op = Op::none;
        int depth = 1;
        ScriptValue literal;
    };
    explicit ScriptExpr(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
    static ScriptExpr make(Node node);

    std::shared_ptr<const Node> node_;
};

} // namespace tarnveil
