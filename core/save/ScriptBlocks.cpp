/*
 * Finds where blocks open in script source text and gives each a name. scanBlockOpeners makes one
 * pass from left to right, and scriptBlocks runs it over a script read from the game, keeping just
 * the names. The name of a block without a word depends on how many openers come before it, so
 * adding a block earlier in the text renames it.
 */
#include "core/save/ScriptBlocks.hpp"

#include "core/data/GameText.hpp"
#include "core/save/SaveText.hpp"

namespace tarnveil {

namespace {

std::size_t skipWord(std::string_view text, std::size_t at) {
    while (at < text.size() && GameText::isWordChar(text[at])) ++at;
    return at;
}

} // namespace

std::vector<ScriptOpener> scanBlockOpeners(std::string_view text) {
    std::vector<ScriptOpener> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '"') {
            // A quote that is never closed is stepped over like an ordinary character, and the
            // text behind it is still scanned.
            const std::size_t close = text.find('"', at + 1);
            if (close != std::string_view::npos) {
                at = close + 1;
                continue;
            }
        } else if (c == '/' && at + 1 < text.size() && text[at + 1] == '/') {
            const std::size_t lineEnd = text.find('\n', at);
            at = lineEnd == std::string_view::npos ? text.size() : lineEnd;
            continue;
        } else if (c == '[' || c == '{' ||
                   (c == ':' && (at == 0 || !SaveText::isDigit(text[at - 1])) &&
                    (at + 1 == text.size() || !SaveText::isDigit(text[at + 1])))) {
            const std::size_t wordStart = GameText::skipBlanks(text, at + 1);
            const std::size_t wordEnd = skipWord(text, wordStart);
            // "{" needs a word behind it; "[" and ":" open a block without one.
            if (c != '{' || wordEnd > wordStart) {
                std::string name(text.substr(wordStart, wordEnd - wordStart));
                // The number counts the openers already found, from 0: a third opener without a
                // word is named "#2".
                if (name.empty()) name.append("#").append(std::to_string(out.size()));
                out.push_back({at, c, std::move(name)});
                // Goes on at the first character behind the name, so an opener that follows
                // directly is still seen.
                at = wordEnd;
                continue;
            }
        }
        ++at;
    }
    return out;
}

std::vector<std::string> scriptBlocks(const std::string& name, const GameFolder& game) {
    std::string text;
    try {
        const Bytes bytes = game.read("SCRIPT/" + name);
        text = decodeLatin1(bytes);
    } catch (const std::exception&) {
        // A script that cannot be read gives the same empty list as one without blocks, so callers
        // cannot tell the two apart.
        return {};
    }
    std::vector<std::string> names;
    for (ScriptOpener& opener : scanBlockOpeners(text)) names.push_back(std::move(opener.name));
    return names;
}

} // namespace tarnveil
