/*
 * Keeps one set of script names in two forms: write() puts them into definition files, and
 * symbols() gives the matching name lists for tokenizing. A name's position in its list is the
 * index that ends up in script bytes, so both must go through the vectors in the same order.
 */
#include "demo/ScriptDefsWriter.hpp"

#include "core/data/GameText.hpp"
#include "demo/TempGameFolder.hpp"

namespace tarnveil::fixtures {

ScriptDefsWriter& ScriptDefsWriter::define(std::string name, std::string value) {
    // Entries are appended without a check for duplicates, so a repeated name gets a second line
    // and index.
    defines.emplace_back(std::move(name), std::move(value));
    return *this;
}

ScriptDefsWriter& ScriptDefsWriter::var(std::string name, std::string value) {
    vars.emplace_back(std::move(name), std::move(value));
    return *this;
}

void ScriptDefsWriter::write(TempGameFolder& folder) const {
    std::string text = "// defines\r\n";
    for (const auto& [name, value] : defines) text += name + " " + value + "\r\n";
    folder.writeText("SCRIPT/DEFINES.DEF", text);
    text = "// variables\r\n";
    for (const auto& [name, value] : vars) text += name + " = " + value + "\r\n";
    folder.writeText("SCRIPT/VARS.DEF", text);
    text = "// sounds\r\n";
    for (const auto& name : sounds) text += name + "\r\n";
    folder.writeText("SCRIPT/SOUNDS.DEF", text);
    text = "// more sounds\r\n";
    for (const auto& name : sounds2) text += name + "\r\n";
    folder.writeText("SCRIPT/SOUNDS2.DEF", text);
}

ScriptSymbols ScriptDefsWriter::symbols() const {
    ScriptSymbols symbols;
    for (const auto& entry : vars) symbols.variables.push_back(entry.first);
    for (const auto& entry : defines) symbols.defines.push_back(entry.first);
    // Names from the second file continue the numbering of the first: after 3 sounds its first
    // name has index 3. A line without an alias is taken whole.
    symbols.sounds = sounds;
    // A SOUNDS2.DEF line may go on to alias its name ("_NAME = _OTHER"): the name is the symbol.
    for (const std::string& line : sounds2) symbols.sounds.push_back(line.substr(0, line.find_first_of(" \t=")));
    return symbols;
}

void writeLevelList(TempGameFolder& folder, const std::string& level, const std::vector<std::string>& scripts) {
    std::string text = "// scripts of " + level + "\r\n";
    for (const auto& name : scripts) text += name + "\r\n";
    // Only the file name is upper-cased; the comment line inside keeps the level's spelling.
    folder.writeText("SCRIPT/" + GameText::upper(level) + ".LVL", text);
}

} // namespace tarnveil::fixtures
