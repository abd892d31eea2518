/*
 * Decodes the scripts of a game folder up front, so that later lookups just hand out shared
 * pointers to finished text. The constructor fills a list in folder order and then a map over the
 * same objects. levelScripts uses neither: it reads its list file from the folder on each call.
 */
#include "core/script/ScriptLibrary.hpp"

#include "core/data/GameText.hpp"

namespace tarnveil {

ScriptLibrary::ScriptLibrary(GameFolder game) : game_(std::move(game)) {
    // Uses game_ because the parameter has already been moved from.
    const ScriptDetokenizer detokenizer{ScriptSymbols(game_)};
    for (const std::string& file : game_.list("SCRIPT", "SCP")) {
        const Bytes bytes = readScriptFile(game_, file);
        const auto dot = file.rfind('.');
        // Drops the last extension only: "A.B.SCP" is decoded under the name "A.B.scr".
        const std::string base = dot == std::string::npos ? file : file.substr(0, dot);
        scripts_.push_back(std::make_shared<const DecodedScript>(detokenizer.decode(bytes, base + ".scr")));
    }
    for (const auto& script : scripts_) byName_[GameText::lower(script->name)] = script;
}

std::shared_ptr<const DecodedScript> ScriptLibrary::script(const std::string& name) const {
    const auto it = byName_.find(GameText::lower(name));
    return it == byName_.end() ? nullptr : it->second;
}

std::vector<std::string> ScriptLibrary::levelScripts(const std::string& level) const {
    const Bytes bytes = game_.read("SCRIPT/" + GameText::upper(level) + ".LVL");
    std::vector<std::string> names;
    std::size_t start = 0;
    // When start equals the size, one more empty line is read, which adds no name.
    while (start <= bytes.size()) {
        std::size_t end = start;
        while (end < bytes.size() && bytes[end] != '\n') ++end;
        std::size_t cut = start;
        while (cut < end && !(bytes[cut] == '/' && cut + 1 < end && bytes[cut + 1] == '/')) ++cut;
        std::size_t from = start;
        while (from < cut && GameText::isSpace(static_cast<char>(bytes[from]))) ++from;
        while (cut > from && GameText::isSpace(static_cast<char>(bytes[cut - 1]))) --cut;
        const std::string line = decodeLatin1Slice(bytes, static_cast<std::int64_t>(from), static_cast<std::int64_t>(cut));
        const std::string lowered = GameText::lower(line);
        // The suffix is tested in lower case, but the name is returned as written.
        if (lowered.size() >= 4 && lowered.compare(lowered.size() - 4, 4, ".scr") == 0) names.push_back(line);
        start = end + 1;
    }
    return names;
}

} // namespace tarnveil
