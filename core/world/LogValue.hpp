/*
 * Wraps a variant whose held alternative is chosen by a named factory, told by index in the tests,
 * and read back by the matching getter.
 */
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace tarnveil {

// The detail of a key-log entry: a truth value, an integer, a text or nothing.
class LogValue {
public:
    LogValue() = default; // none
    static LogValue boolean(bool b) { return LogValue(b); }
    static LogValue integer(std::int64_t n) { return LogValue(n); }
    static LogValue text(std::string s) { return LogValue(std::move(s)); }

    bool isNone() const { return v_.index() == 0; }
    bool isBool() const { return v_.index() == 1; }
    bool isInt() const { return v_.index() == 2; }
    bool isStr() const { return v_.index() == 3; }
    // Reading an alternative that is not held throws std::bad_variant_access, so the matching test
    // comes first.
    bool asBool() const { return std::get<1>(v_); }
    std::int64_t asInt() const { return std::get<2>(v_); }
    const std::string& asStr() const { return std::get<3>(v_); }

    bool operator==(const LogValue&) const = default;

private:
    template <typename T>
    explicit LogValue(T value) : v_(std::move(value)) {}
    // The order is fixed: the tests and getters above go by index, 0 for none to 3 for text.
    std::variant<std::monostate, bool, std::int64_t, std::string> v_;
};

} // namespace tarnveil
