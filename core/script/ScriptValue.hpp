#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarnveil {

// The one dynamic value of the script language: an integer, a single-byte string or a list of values.
// Strings and lists sit in immutable shared boxes, so copies are cheap and never see each other's changes;
// integers are held inline and never touch the heap.
class ScriptValue {
public:
    enum class Kind { Int, Str, List };
    using List = std::vector<ScriptValue>;

    ScriptValue() : v_(std::int64_t{0}) {}
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    ScriptValue(T n) : v_(static_cast<std::int64_t>(n)) {}
    ScriptValue(std::string s) : v_(std::make_shared<const std::string>(std::move(s))) {}
    ScriptValue(const char* s) : ScriptValue(std::string(s)) {}
    ScriptValue(List items);

    static ScriptValue list(List items) { return ScriptValue(std::move(items)); }

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool isInt() const { return v_.index() == 0; }
    bool isStr() const { return v_.index() == 1; }
    bool isList() const { return v_.index() == 2; }

    // The integer of an integer value; strings and lists count as 0 in arithmetic.
    std::int64_t asInt() const { return isInt() ? std::get<0>(v_) : 0; }
    // Only for a value of that kind.
    const std::string& str() const { return *std::get<1>(v_); }
    const List& items() const;
    // Levels of list nesting: 0 for an integer or a string, 1 for a list of those, and so on.
    int depth() const;

    bool isTrue() const;

    friend bool operator==(const ScriptValue& a, const ScriptValue& b);

private:
    struct ListBox;
    std::variant<std::int64_t, std::shared_ptr<const std::string>, std::shared_ptr<const ListBox>> v_;
};

// A list with its nesting depth, known when it is made: copying, comparing, printing and freeing a
// list all recurse through its levels.
struct ScriptValue::ListBox {
    List items;
    int depth = 1;
};

inline ScriptValue::ScriptValue(List items) {
    ListBox box{std::move(items), 1};
    for (const ScriptValue& item : box.items) box.depth = std::max(box.depth, item.depth() + 1);
    v_ = std::make_shared<const ListBox>(std::move(box));
}

inline const ScriptValue::List& ScriptValue::items() const { return std::get<2>(v_)->items; }

inline int ScriptValue::depth() const { return isList() ? std::get<2>(v_)->depth : 0; }

// Python's str() and repr() of the value, over one character per byte.
std::string pyStr(const ScriptValue& v);
std::string pyRepr(const ScriptValue& v);
// A text quoted and escaped as Python's repr() of a str does it.
std::string pyReprString(std::string_view text);

} // namespace tarnveil
