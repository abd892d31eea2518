#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/data/Bytes.hpp"
#include "core/save/SaveFlex.hpp"

namespace tarnveil {

// One member of an ".IM1" file as listed from its index.
struct Im1Entry {
    std::string name;
    std::int64_t flag = 0; // 0: stored as is
    std::int64_t originalSize = 0;
    Bytes data;

    bool operator==(const Im1Entry&) const = default;
};

// A saved game: a save container whose entry 0 is the scene picture and whose other entries are
// the member files, named in their index records.
namespace Im1 {

// Header comment of a saved game with a picture.
extern const std::string comment;

struct Listing {
    std::vector<Im1Entry> entries; // entries 1 to n in index order
    Bytes thumbnail;
    SaveFlex flex;
};

struct Unpacked {
    std::map<std::string, Bytes> files;
    std::vector<std::string> names; // in index order
    Bytes thumbnail;
};

struct Written {
    std::vector<std::string> names;
    Bytes thumbnail;
};

// An empty thumbnail counts as none.
Bytes pack(const std::map<std::string, Bytes>& files, const Bytes& thumbnail = {});
// Every file of the folder (folders left out) as a member named by its file name.
Bytes packDirectory(const std::filesystem::path& directory, const Bytes& thumbnail = {});

Listing entries(ByteView bytes);
Unpacked unpack(ByteView bytes);
// Writes each member as a plain file inside `folder`; a member name that is not a plain file name
// is refused before anything is written. Members are not flushed one by one: the folder is a working copy of a
// saved-game file that is itself on disk, and a load that takes its place renames it there when it is complete.
Written unpackTo(ByteView bytes, const std::filesystem::path& folder);
Written writeMembers(Unpacked unpacked, const std::filesystem::path& folder);

} // namespace Im1
} // namespace tarnveil
