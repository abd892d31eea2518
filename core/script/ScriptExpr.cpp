#include "core/script/ScriptExpr.hpp"

#include "core/script/ScriptValue.hpp"

namespace tarnveil {

namespace {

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
    case K::binary:
        out += "('bin', " + pyReprString(e.text()) + ", ";
        appendRepr(out, e.items()[0]);
        out += ", ";
        appendRepr(out, e.items()[1]);
        out += ")";
        return;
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

ScriptExpr ScriptExpr::make(Node node) { return ScriptExpr(std::make_shared<const Node>(std::move(node))); }

ScriptExpr ScriptExpr::num(std::int64_t n) { return make({Kind::num, n, {}, {}, false, Op::none}); }
ScriptExpr ScriptExpr::str(std::string s) { return make({Kind::str, 0, std::move(s), {}, false, Op::none}); }
ScriptExpr ScriptExpr::name(std::string s) { return make({Kind::name, 0, std::move(s), {}, false, Op::none}); }
ScriptExpr ScriptExpr::variable(std::string s) { return make({Kind::variable, 0, std::move(s), {}, false, Op::none}); }
ScriptExpr ScriptExpr::constant(std::int64_t v) { return make({Kind::constant, v, {}, {}, false, Op::none}); }
ScriptExpr ScriptExpr::local(std::int64_t i) { return make({Kind::local, i, {}, {}, false, Op::none}); }
ScriptExpr ScriptExpr::mlocal(std::string object, std::int64_t i) {
    return make({Kind::mlocal, i, std::move(object), {}, false, Op::none});
}
ScriptExpr ScriptExpr::unary(std::string op, ScriptExpr operand) {
    return make({Kind::unary, 0, std::move(op), {std::move(operand)}, false, Op::none});
}
ScriptExpr ScriptExpr::binary(std::string op, ScriptExpr left, ScriptExpr right) {
    const Op code = opOf(op);
    return make({Kind::binary, 0, std::move(op), {std::move(left), std::move(right)}, false, code});
}
ScriptExpr ScriptExpr::within(bool negated, ScriptExpr value, ScriptExpr list) {
    return make({Kind::within, 0, {}, {std::move(value), std::move(list)}, negated, Op::none});
}
ScriptExpr ScriptExpr::call(std::string name, std::vector<ScriptExpr> args, std::int64_t id) {
    return make({Kind::call, id, std::move(name), std::move(args), false, Op::none});
}
ScriptExpr ScriptExpr::list(std::vector<ScriptExpr> items) {
    return make({Kind::list, 0, {}, std::move(items), false, Op::none});
}
ScriptExpr ScriptExpr::defid(std::int64_t n) { return make({Kind::defid, n, {}, {}, false, Op::none}); }

std::string ScriptExpr::repr() const {
    std::string out;
    appendRepr(out, *this);
    return out;
}

} // namespace tarnveil
