/*
 * Builds, prints and frees expression trees. The factory functions fill a node and pass it to
 * make, which works out its depth and moves it into shared, constant storage; from then on copies
 * of an expression share that node. Chains of left operands can grow very long, so printing walks
 * them in a loop and the depth does not count them. Freeing likewise uses a work list in place of
 * nested destructor calls.
 */
#include "core/script/ScriptExpr.hpp"

#include <algorithm>

namespace tarnveil {

namespace {

// Matches the exact upper-case spelling; any other text gives none. The node keeps its text as
// well, which repr prints.
ScriptExpr::Op opOf(const std::string& op) {
    using Op = ScriptExpr::Op;
    if (op == "OR") return Op::orOp;
    if (op == "AND") return Op::andOp;
    if (op == "==") return Op::eq;
    if (op == "!=") return Op::ne;
    if (op == "<") return Op::lt;
    if (op == ">") return Op::gt;
    if (op == "<=") return Op::le;
    if (op == ">=") return Op::ge;
    if (op == "+") return Op::add;
    if (op == "-") return Op::sub;
    if (op == "*") return Op::mul;
    if (op == "/") return Op::div;
    if (op == "%") return Op::mod;
    return Op::none;
}

void appendRepr(std::string& out, const ScriptExpr& e);

void appendItems(std::string& out, const std::vector<ScriptExpr>& items) {
    out.push_back('[');
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ", ";
        appendRepr(out, items[i]);
    }
    out.push_back(']');
}

// Recurses into operands, except down the left side of binary operators, where a loop keeps the
// stack shallow.
void appendRepr(std::string& out, const ScriptExpr& e) {
    using K = ScriptExpr::Kind;
    const std::string n = std::to_string(e.number());
    switch (e.kind()) {
    case K::num: out += "('num', " + n + ")"; return;
    case K::str: out += "('str', " + pyReprString(e.text()) + ")"; return;
    case K::name: out += "('name', " + pyReprString(e.text()) + ")"; return;
    case K::variable: out += "('var', " + pyReprString(e.text()) + ")"; return;
    case K::constant: out += "('const', " + n + ")"; return;
    case K::local: out += "('local', " + n + ")"; return;
    case K::mlocal: out += "('mlocal', " + pyReprString(e.text()) + ", " + n + ")"; return;
    case K::defid: out += "('defid', " + n + ")"; return;
    case K::unary:
        out += "('un', " + pyReprString(e.text()) + ", ";
        appendRepr(out, e.items()[0]);
        out += ")";
        return;
    case K::binary: {
        // Down the chain of left operands, then back up it with the right ones.
        std::vector<const ScriptExpr*> chain;
        // For 1 + 2 + 3 the way down writes the opening of the outer and then the inner "+", then
        // the leaf 1. The way back adds 2 and closes the inner one, then adds 3 and closes the
        // outer one.
        const ScriptExpr* left = &e;
        for (; left->kind() == K::binary; left = &left->items()[0]) {
            chain.push_back(left);
            out += "('bin', " + pyReprString(left->text()) + ", ";
        }
        appendRepr(out, *left);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            out += ", ";
            appendRepr(out, (*it)->items()[1]);
            out += ")";
        }
        return;
    }
    case K::within:
        out += e.negated() ? "('in', True, " : "('in', False, ";
        appendRepr(out, e.items()[0]);
        out += ", ";
        appendRepr(out, e.items()[1]);
        out += ")";
        return;
    case K::call:
        out += "('call', " + pyReprString(e.text()) + ", ";
        appendItems(out, e.items());
        out += ")";
        return;
    case K::list:
        out += "('list', ";
        appendItems(out, e.items());
        out += ")";
        return;
    }
}

} // namespace

ScriptExpr::Node::~Node() {
    // Children that hold no children of their own go without recursion, as most do: nothing to take apart.
    const auto holdsSubtree = [](const ScriptExpr& child) {
        // A count above 1 means another expression still holds the child, so its subtree must stay
        // whole. The null test comes first because detached children are left empty.
        return child.node_ && !child.node_->items.empty() && child.node_.use_count() == 1;
    };
    if (std::none_of(items.begin(), items.end(), holdsSubtree)) return;
    // A node held by nobody else gives up its children before it goes, so each dies without any to free.
    std::vector<std::shared_ptr<const Node>> unique;
    auto detach = [&unique](std::vector<ScriptExpr>& children) {
        for (ScriptExpr& child : children)
            if (child.node_ && child.node_.use_count() == 1) unique.push_back(std::move(child.node_));
    };
    detach(items);
    // Each node taken from the list first hands its own children over, so its destructor finds no
    // subtree left and returns early. Pending nodes wait in the vector and not on the call stack.
    while (!unique.empty()) {
        std::shared_ptr<const Node> node = std::move(unique.back());
        unique.pop_back();
        // Every node is made non-const (see make), and this one has no other holder.
        detach(const_cast<Node&>(*node).items);
    }
}

// The one place where nodes are allocated. They must be created non-const, since the destructor
// casts const away to empty them.
ScriptExpr ScriptExpr::make(Node node) {
    for (std::size_t i = 0; i < node.items.size(); ++i) {
        // A left operand adds no level, any other child adds one. So 1 + 2 + 3 has depth 2 however
        // far it is continued, while 1 + (2 + 3) has depth 3.
        const bool chained = node.kind == Kind::binary && i == 0;
        node.depth = std::max(node.depth, node.items[i].depth() + (chained ? 0 : 1));
    }
    return ScriptExpr(std::make_shared<Node>(std::move(node)));
}

ScriptExpr ScriptExpr::num(std::int64_t n) {
    Node node;
    node.kind = Kind::num;
    node.n = n;
    node.literal = ScriptValue(n);
    return make(std::move(node));
}

ScriptExpr ScriptExpr::constant(std::int64_t value) {
    Node node;
    node.kind = Kind::constant;
    node.n = value;
    node.literal = ScriptValue(value);
    return make(std::move(node));
}

ScriptExpr ScriptExpr::str(std::string s) {
    Node node;
    node.kind = Kind::str;
    // Must come before the move below, which leaves s without its text.
    node.literal = ScriptValue(s);
    node.s = std::move(s);
    return make(std::move(node));
}

ScriptExpr ScriptExpr::name(std::string s) {
    Node node;
    node.kind = Kind::name;
    node.literal = ScriptValue(s);
    node.s = std::move(s);
    return make(std::move(node));
}

// Sets no literal, since the value is known only when the script runs; the same holds for local
// and mlocal.
ScriptExpr ScriptExpr::variable(std::string s) {
    Node node;
    node.kind = Kind::variable;
    node.s = std::move(s);
    return make(std::move(node));
}

ScriptExpr ScriptExpr::local(std::int64_t i) {
    Node node;
    node.kind = Kind::local;
    node.n = i;
    return make(std::move(node));
}

ScriptExpr ScriptExpr::mlocal(std::string object, std::int64_t i) {
    Node node;
    node.kind = Kind::mlocal;
    node.s = std::move(object);
    node.n = i;
    return make(std::move(node));
}

ScriptExpr ScriptExpr::unary(std::string op, ScriptExpr operand) {
    Node node;
    node.kind = Kind::unary;
    // op stays none, as only binary operators are decoded; the operator of a unary node is found
    // in its text.
    node.s = std::move(op);
    node.items = {std::move(operand)};
    return make(std::move(node));
}

ScriptExpr ScriptExpr::binary(std::string op, ScriptExpr left, ScriptExpr right) {
    Node node;
    node.kind = Kind::binary;
    // Decoded before the text is moved into the node.
    node.op = opOf(op);
    node.s = std::move(op);
    node.items = {std::move(left), std::move(right)};
    return make(std::move(node));
}

ScriptExpr ScriptExpr::within(bool negated, ScriptExpr value, ScriptExpr list) {
    Node node;
    node.kind = Kind::within;
    node.negated = negated;
    // The order is fixed: printing takes items[0] as the value and items[1] as the list.
    node.items = {std::move(value), std::move(list)};
    return make(std::move(node));
}

ScriptExpr ScriptExpr::call(std::string name, std::vector<ScriptExpr> args, std::int64_t id) {
    Node node;
    node.kind = Kind::call;
    node.s = std::move(name);
    node.items = std::move(args);
    // The call id shares the number field with literals and indices, so kind must be checked
    // before number is read. It does not appear in repr.
    node.n = id;
    return make(std::move(node));
}

ScriptExpr ScriptExpr::list(std::vector<ScriptExpr> items) {
    Node node;
    node.kind = Kind::list;
    node.items = std::move(items);
    return make(std::move(node));
}

ScriptExpr ScriptExpr::defid(std::int64_t n) {
    Node node;
    node.kind = Kind::defid;
    node.n = n;
    return make(std::move(node));
}

std::string ScriptExpr::repr() const {
    std::string out;
    appendRepr(out, *this);
    return out;
}

} // namespace tarnveil
