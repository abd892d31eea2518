// Expression evaluation, record keys and assignment.
#include <array>
#include <vector>

#include "core/data/GameText.hpp"
#include "core/script/ScriptMath.hpp"
#include "core/script/ScriptVM.hpp"

namespace tarnveil {

// CURFIG and CURITEM stand for the process's own figure and item, but only while these are set and
// not empty; otherwise the word itself goes to the engine as an ordinary object name. The match is
// on the exact upper-case spelling.
std::string ScriptVM::recordKey(const std::shared_ptr<ScriptProcess>& p, const std::string& name) {
    if (name == "CURFIG" && p->curFig && !p->curFig->empty()) return engine->objectKey(*p->curFig);
    if (name == "CURITEM" && p->curItem && !p->curItem->empty()) return engine->objectKey(*p->curItem);
    return engine->objectKey(name);
}

// A missing record is created with ten default values, so even reading an object's element adds
// its key to `objects`. The pointer leads into a map node: it survives later insertions but not
// removal of that key.
std::vector<ScriptValue>* ScriptVM::record(const std::shared_ptr<ScriptProcess>& p, const std::string& object) {
    const std::string key = recordKey(p, object);
    auto it = objects.find(key);
    if (it == objects.end()) it = objects.emplace(key, std::vector<ScriptValue>(10)).first;
    return &it->second;
}

ScriptValue ScriptVM::evaluate(const std::shared_ptr<ScriptProcess>& p, const ScriptExpr& e) {
    using K = ScriptExpr::Kind;
    switch (e.kind()) {
    case K::num:
    case K::constant:
    case K::str:
    case K::name: return e.literal();
    case K::defid: return e.number();
    // An unset global reads as 0 and is not created by the read. The text is looked up as it
    // stands, so it must already be in lower case like the keys.
    case K::variable: {
        const auto it = globals.find(e.text());
        return it == globals.end() ? ScriptValue(0) : it->second;
    }
    // Slots run from 0 to 9; any other index reads as 0 instead of reaching outside the array.
    case K::local: {
        const std::int64_t i = e.number();
        return i >= 0 && i < 10 ? p->locals[static_cast<std::size_t>(i)] : ScriptValue(0);
    }
    case K::mlocal: {
        const std::vector<ScriptValue>& rec = *record(p, e.text());
        const std::int64_t i = e.number();
        return i >= 0 && static_cast<std::size_t>(i) < rec.size() ? rec[static_cast<std::size_t>(i)] : ScriptValue(0);
    }
    case K::unary: return ScriptMath::neg(evaluate(p, e.items()[0]).asInt());
    // The tested value is evaluated first, then the list's elements from left to right. Two
    // integers form an inclusive range: with 3 and 7, the value 7 is inside and 8 is not, while 7
    // and 3 in that order hold nothing. Any other pair is two values to compare for equality.
    case K::within: {
        const ScriptValue v = evaluate(p, e.items()[0]);
        const ScriptExpr& listExpr = e.items()[1];
        bool inside = false;
        if (listExpr.kind() == K::list && listExpr.items().size() <= 2) {
            // The common range and one-value forms, evaluated without building a list.
            const auto& elements = listExpr.items();
            const ScriptValue first = elements.empty() ? ScriptValue() : evaluate(p, elements[0]);
            const ScriptValue second = elements.size() < 2 ? ScriptValue() : evaluate(p, elements[1]);
            if (elements.size() == 2 && first.isInt() && second.isInt())
                inside = first.asInt() <= v.asInt() && v.asInt() <= second.asInt();
            else
                inside = (!elements.empty() && first == v) || (elements.size() == 2 && second == v);
        } else {
            // Longer lists and expressions that merely yield a list come here, for example a
            // variable holding one. A value that is no list is treated as a list of one, and a
            // list of two integers is still a range.
            const ScriptValue listValue = evaluate(p, listExpr);
            ScriptValue::List single;
            if (!listValue.isList()) single.push_back(listValue);
            const ScriptValue::List& items = listValue.isList() ? listValue.items() : single;
            if (items.size() == 2 && items[0].isInt() && items[1].isInt()) {
                inside = items[0].asInt() <= v.asInt() && v.asInt() <= items[1].asInt();
            } else {
                for (const ScriptValue& item : items)
                    if (item == v) inside = true;
            }
        }
        // Negation flips the result: a value that is inside gives 1 normally and 0 when the test
        // is negated.
        return inside != e.negated() ? 1 : 0;
    }
    case K::call: return callFunction(p, e.text(), e.items(), e.number());
    case K::list: {
        ScriptValue::List items;
        items.reserve(e.items().size());
        for (const ScriptExpr& item : e.items()) {
            ScriptValue v = evaluate(p, item);
            // A script can put a list into itself again and again; bound the nesting, past which every
            // copy, comparison and text of the value would recurse without limit.
            if (v.depth() >= maxListDepth) {
                warn(blockName(*p) + ": lists nest at most " + std::to_string(maxListDepth) +
                     " deep; a deeper one counts as 0");
                v = 0;
            }
            items.push_back(std::move(v));
        }
        return items;
    }
    // Binary nodes leave the switch for the loop below.
    case K::binary: break;
    }

    // A chain of left operands (1 + 1 + ... + 1) is walked in a loop: down to its first operand, then back up,
    // each operator taking the value so far and its right operand, in the order recursion would.
    constexpr std::size_t kInline = 16;
    // The outermost 16 operators are kept on the stack; only a longer chain makes the vector
    // allocate.
    std::array<const ScriptExpr*, kInline> near{};
    std::vector<const ScriptExpr*> far;
    std::size_t length = 0;
    const ScriptExpr* first = &e;
    for (; first->kind() == K::binary; first = &first->items()[0]) {
        if (length < kInline) near[length] = first;
        else far.push_back(first);
        ++length;
    }
    ScriptValue value = evaluate(p, *first);
    // Operators were stored from the outermost in, so counting down applies the innermost first.
    // For 10 - 4 - 3, near[1] gives 10 - 4 = 6, then near[0] gives 6 - 3 = 3. Operator 16 is found
    // in far[0].
    for (std::size_t i = length; i-- > 0;) {
        const ScriptExpr& node = i < kInline ? *near[i] : *far[i - kInline];
        value = applyBinary(p, node, std::move(value));
    }
    return value;
}

// The left operand arrives already evaluated, while the right one is evaluated here, and only if
// it is needed. A right operand that is itself a chain goes back through evaluate, so nesting on
// the right still recurses.
ScriptValue ScriptVM::applyBinary(const std::shared_ptr<ScriptProcess>& p, const ScriptExpr& e, ScriptValue l) {
    using Op = ScriptExpr::Op;
    const ScriptExpr& right = e.items()[1];
    if (e.op() == Op::orOp) {
        // A true left side settles the result, so calls on the right are not made. The result is 1
        // or 0, not the operand's own value.
        if (l.isTrue()) return 1;
        return evaluate(p, right).isTrue() ? 1 : 0;
    }
    if (e.op() == Op::andOp) {
        if (!l.isTrue()) return 0;
        return evaluate(p, right).isTrue() ? 1 : 0;
    }
    const ScriptValue r = evaluate(p, right);
    const std::int64_t a = l.asInt();
    const std::int64_t b = r.asInt();
    switch (e.op()) {
    // Equality compares the values themselves, whereas the ordering and arithmetic operators work
    // on their integer forms a and b.
    case Op::eq: return l == r ? 1 : 0;
    case Op::ne: return l == r ? 0 : 1;
    case Op::lt: return a < b ? 1 : 0;
    case Op::gt: return a > b ? 1 : 0;
    case Op::le: return a <= b ? 1 : 0;
    case Op::ge: return a >= b ? 1 : 0;
    case Op::add: return ScriptMath::add(a, b);
    case Op::sub: return ScriptMath::sub(a, b);
    case Op::mul: return ScriptMath::mul(a, b);
    case Op::div: return ScriptMath::divide(a, b);
    default: return ScriptMath::remainder(a, b);
    }
}

void ScriptVM::assign(const std::shared_ptr<ScriptProcess>& p, const ScriptExpr& target, const ScriptValue& value) {
    using K = ScriptExpr::Kind;
    switch (target.kind()) {
    // A bare name evaluates to its own literal, but as a target it means the global of that name,
    // just as a variable does.
    case K::name:
    case K::variable: setGlobal(target.text(), value); return;
    case K::local: {
        const std::int64_t i = target.number();
        // A write outside slots 0 to 9 is dropped without a warning.
        if (i >= 0 && i < 10) p->locals[static_cast<std::size_t>(i)] = value;
        return;
    }
    case K::mlocal: {
        const std::string key = recordKey(p, target.text());
        // The change is made on a copy, so that guardGodWrite sees the whole proposed record
        // before it replaces the stored one. With an index outside the record no element changes,
        // but the record is still passed through the guard and stored.
        std::vector<ScriptValue> rec = objectRecord(key);
        const std::int64_t i = target.number();
        if (i >= 0 && static_cast<std::size_t>(i) < rec.size()) rec[static_cast<std::size_t>(i)] = value;
        objects[key] = guardGodWrite(key, std::move(rec));
        return;
    }
    default: warn(blockName(*p) + ": cannot assign to " + target.repr()); return;
    }
}

} // namespace tarnveil
