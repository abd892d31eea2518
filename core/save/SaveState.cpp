/*
 * Gathers the member files of one unpacked saved game from a folder, holds each in parsed form and
 * turns them back into bytes. load needs five fixed members and takes each ".IFF" file as a level;
 * files encodes the whole set in memory, and write puts that set into a folder. levelObjects finds
 * the level that misc names, and describeObj uses it to put object numbers into words.
 */
#include "core/save/SaveState.hpp"

#include <algorithm>

#include "core/data/GameFolder.hpp"
#include "core/data/GameText.hpp"

namespace fs = std::filesystem;

namespace tarnveil {

namespace {

// load parses these by position, so the order must match its uses of members[0] to members[4].
constexpr const char* kMembers[] = {"MISC.DAT", "SCRIPT.DAT", "LISTS.FLX", "VARS.DEF", "SOUNDS.DEF"};

bool hasIffExtension(const std::string& name) {
    return name.size() >= 4 && GameText::equalsIgnoringAsciiCase(name.substr(name.size() - 4), ".IFF");
}

} // namespace

SaveState SaveState::load(const fs::path& directory, const ClassNames* classNames) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order. Sorting settles which of two names differing only in
    // case is taken: "MISC.DAT" comes before "misc.dat" and wins.
    std::sort(names.begin(), names.end());

    SaveState state;
    for (const std::string& name : names)
        if (hasIffExtension(name))
            state.levels[name.substr(0, name.size() - 4)] = LevelIff::parse(readWholeFile(directory / name));

    std::vector<Bytes> members;
    for (const char* member : kMembers) {
        const auto hit = std::find_if(names.begin(), names.end(), [&](const std::string& name) {
            return GameText::equalsIgnoringAsciiCase(name, member);
        });
        if (hit == names.end()) throw FormatError(std::string(member) + " not found in " + directory.string());
        members.push_back(readWholeFile(directory / *hit));
    }
    state.misc = Misc(members[0]);
    state.script = ScriptDat::parse(members[1], classNames);
    state.lists = Lists::parse(members[2]);
    state.vars = DefFile::parse(members[3]);
    state.sounds = DefFile::parse(members[4]);
    return state;
}

std::map<std::string, Bytes> SaveState::files() const {
    std::map<std::string, Bytes> out;
    out["MISC.DAT"] = misc.encode();
    out["SCRIPT.DAT"] = script.encode();
    out["LISTS.FLX"] = lists.encode();
    out["VARS.DEF"] = vars.encode();
    out["SOUNDS.DEF"] = sounds.encode();
    // The extension comes out in upper case whatever load found: "town.iff" is kept as "town" and
    // written as "town.IFF".
    for (const auto& [key, level] : levels) out[key + ".IFF"] = level.encode();
    return out;
}

void SaveState::write(const fs::path& folder) const {
    // Everything is encoded before the folder is touched, so a member that fails to encode leaves
    // the disk unchanged.
    const std::map<std::string, Bytes> all = files();
    fs::create_directories(folder);
    for (const auto& [name, data] : all) writeFileAtomically(folder / name, data);
}

std::vector<LevelIff::Object> SaveState::levelObjects() const {
    const std::string level = GameText::upper(misc.level);
    std::string key;
    // Drops ".IFF" wherever it occurs, so "Town.iff", upper-cased above, gives the key "TOWN".
    for (std::size_t at = 0; at < level.size();) {
        if (level.compare(at, 4, ".IFF") == 0) {
            at += 4;
        } else {
            key.push_back(level[at++]);
        }
    }
    auto it = levels.find(key);
    // Keys keep the letter case of the file names, so an exact match is tried first and then one
    // that ignores case.
    if (it == levels.end())
        it = std::find_if(levels.begin(), levels.end(),
                          [&](const auto& level) { return GameText::equalsIgnoringAsciiCase(level.first, key); });
    return it == levels.end() ? std::vector<LevelIff::Object>{} : it->second.objects();
}

std::string SaveState::describeObj(std::int64_t index) const {
    if (index == 0) return "-";
    const std::vector<LevelIff::Object> objects = levelObjects();
    // Object numbers start at 1, so 1 is objects[0]. Negative numbers and those past the end fall
    // through to the plain number.
    if (index >= 1 && index <= static_cast<std::int64_t>(objects.size())) {
        const LevelIff::Object& object = objects[static_cast<std::size_t>(index - 1)];
        return object.tag + " " + object.name;
    }
    return std::to_string(index);
}

} // namespace tarnveil
