/*
 * Looks up a named table in a type's script block and gives its values as texts, and separately
 * turns such texts into integers keyed by their letters. The lookup needs an attached interpreter;
 * the parsing is static and works from its argument alone. Texts it cannot read are dropped
 * silently, so a caller sees a missing key, not a zero.
 */
#include <limits>

#include "core/data/GameText.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/World.hpp"

namespace tarnveil {


std::optional<std::vector<std::string>> World::typeProperty(const std::string& type, const std::string& name) const {
    const auto attached = vm.lock();
    if (!attached) return std::nullopt;
    const auto block = attached->blocks.find(type);
    if (block == attached->blocks.end() || !block->second) return std::nullopt;
    // The first matching table wins; a matching table without values gives an empty list, not
    // none.
    for (const ScriptTable& table : block->second->tables) {
        if (!table.name || !GameText::upperIs(*table.name, name)) continue;
        std::vector<std::string> texts;
        texts.reserve(table.values.size());
        for (const ScriptValue& v : table.values) texts.push_back(pyStr(v));
        return texts;
    }
    return std::nullopt;
}

std::map<std::string, std::int64_t> World::parseInts(const std::vector<std::string>& texts) {
    static const char* const unnamed[] = {"I", "J", "K"};
    std::map<std::string, std::int64_t> out;
    for (std::size_t position = 0; position < texts.size(); ++position) {
        const std::string u = GameText::upper(texts[position]);
        std::size_t at = 0;
        const bool negative = !u.empty() && u[0] == '-';
        if (negative) at = 1;
        const std::size_t digitsStart = at;
        // The magnitude is gathered as unsigned, so one beyond the positive range still fits for "-".
        std::uint64_t magnitude = 0;
        bool fits = true;
        while (at < u.size() && u[at] >= '0' && u[at] <= '9') {
            const auto digit = static_cast<std::uint64_t>(u[at] - '0');
            // Tested before multiplying, so magnitude cannot wrap round to a small, plausible
            // number.
            if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) fits = false;
            else magnitude = magnitude * 10 + digit;
            ++at;
        }
        if (at == digitsStart) continue;
        // The negative range reaches one further: "-9223372036854775808" is kept, the same digits
        // without the sign are dropped.
        const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
        if (!fits || magnitude > limit) continue;
        std::string key = u.substr(at);
        bool letters = true;
        for (const char c : key) letters = letters && c >= 'A' && c <= 'Z';
        if (!letters) continue;
        if (key.empty()) {
            // The index counts every text, named or skipped: {"30K", "5"} gives K = 30 and J = 5.
            // A repeated key keeps its last value.
            if (position >= 3) continue;
            key = unnamed[position];
        }
        // Negating while unsigned is well defined even for 2^63, where negating a signed value
        // would overflow.
        out[key] = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    }
    return out;
}

} // namespace tarnveil
