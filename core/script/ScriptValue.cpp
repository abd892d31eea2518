/*
 * Tests script values for truth and equality and prints them the way Python does. The printing
 * functions share helpers that append to one output string, and lists and their items call each
 * other recursively, so a string inside a list is quoted even under pyStr.
 */
#include "core/script/ScriptValue.hpp"

#include <cstdio>

namespace tarnveil {

bool ScriptValue::isTrue() const {
    switch (kind()) {
    case Kind::Int: return std::get<0>(v_) != 0;
    case Kind::Str: return !str().empty();
    case Kind::List: return !items().empty();
    }
    return false;
}

bool operator==(const ScriptValue& a, const ScriptValue& b) {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
    case ScriptValue::Kind::Int: return a.asInt() == b.asInt();
    // Two values sharing one box are equal without a look at the text; the contents are compared
    // only when the boxes differ.
    case ScriptValue::Kind::Str: return a.v_ == b.v_ || a.str() == b.str();
    case ScriptValue::Kind::List: return a.v_ == b.v_ || a.items() == b.items();
    }
    return false;
}

namespace {

void appendRepr(std::string& out, const ScriptValue& v);

void appendList(std::string& out, const ScriptValue::List& items) {
    out.push_back('[');
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ", ";
        appendRepr(out, items[i]);
    }
    out.push_back(']');
}

void appendReprString(std::string& out, std::string_view text) {
    const bool hasSingle = text.find('\'') != std::string_view::npos;
    const bool hasDouble = text.find('"') != std::string_view::npos;
    // Double quotes are used only for a text with a single quote and no double one. A text with
    // both gets single quotes, with the inner ones escaped.
    const char quote = hasSingle && !hasDouble ? '"' : '\'';
    out.push_back(quote);
    for (char c : text) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b == '\t') {
            out += "\\t";
        } else if (b == '\n') {
            out += "\\n";
        } else if (b == '\r') {
            out += "\\r";
        } else if (b == '\\') {
            out += "\\\\";
        } else if (c == quote) {
            out.push_back('\\');
            out.push_back(quote);
        } else if (b < 32 || b == 127 || (b >= 128 && b <= 160) || b == 173) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            out += hex;
        } else {
            out.push_back(c);
        }
    }
    out.push_back(quote);
}

void appendRepr(std::string& out, const ScriptValue& v) {
    switch (v.kind()) {
    case ScriptValue::Kind::Int: out += std::to_string(v.asInt()); break;
    case ScriptValue::Kind::Str: appendReprString(out, v.str()); break;
    case ScriptValue::Kind::List: appendList(out, v.items()); break;
    }
}

} // namespace

std::string pyStr(const ScriptValue& v) {
    if (v.isStr()) return v.str();
    return pyRepr(v);
}

std::string pyRepr(const ScriptValue& v) {
    if (v.isInt()) return std::to_string(v.asInt());
    std::string out;
    appendRepr(out, v);
    return out;
}

std::string pyReprString(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    appendReprString(out, text);
    return out;
}

} // namespace tarnveil
