#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/data/Bytes.hpp"
#include "core/save/ExportedState.hpp"
#include "core/save/LevelIff.hpp"

namespace tarnveil::SaveWrite {

using ObjectNumbers = std::map<std::string, std::int64_t>;
using ItemExtras = std::map<std::string, ExportedState::ItemExtra>;
using Missiles = std::map<std::string, ExportedState::MissileState>;

// The level files a save starts from: every ".IFF" of the level folder, each read and parsed at most once
// per save, found whatever the letter case on disk. A fallback folder (the game's "INITGAME") lends the
// levels the level folder lacks, since a saved game carries only the levels that were visited.
class LevelFolder {
public:
    explicit LevelFolder(std::filesystem::path dir, std::optional<std::filesystem::path> fallback = std::nullopt);

    const std::filesystem::path& path() const { return dir_; }
    // The ".IFF" file names (extension compared in upper case) of the level folder, then of the fallback
    // when the level folder has no file of that name in upper case; sorted by character code.
    const std::vector<std::string>& names() const { return names_; }
    // The file name holding level `level` (without extension, compared in upper case), or none.
    std::optional<std::string> find(const std::string& level) const;
    // The parsed file; a read or parse failure passes on.
    const LevelIff& parsed(const std::string& fileName);

    // Over every file in name order: the first "FIGR" record whose short name is `type` in upper case, else
    // the first "FIGR" record; none when the folder holds none.
    std::optional<Bytes> figureTemplate(const std::string& type);
    // Over every file in name order: the first 191-byte "ITEM" record.
    std::optional<Bytes> itemTemplate();

private:
    std::filesystem::path location(const std::string& fileName) const;

    std::filesystem::path dir_;
    std::vector<std::string> names_;
    std::map<std::string, std::filesystem::path> fromFallback_;
    std::map<std::string, LevelIff> parsed_;
};

// A level's object list as rebuilt for the saved copy.
struct RebuiltLevel {
    LevelIff iff;                      // the file as parsed
    std::vector<LevelRecord> objects;  // every chunk but "VERS", plus the records added
    ObjectNumbers numbers;             // record name (and "PLAYER") → 1-based object number
    std::int64_t pictures = 0;         // "IMAG" chunks
    bool changed = false;              // the list differs from the file's
};

// Upper-case name of a record: its long name, else its short name ("FIGR", "PLAY", "ITEM" of 58 bytes or more).
std::string recordName(const std::string& tag, ByteView record);

// Decides which records the saved copy of `level` holds: killed figures go; the player's "PLAY" record and
// figures that walked in are made from templates; items stay, go or are appended (only with `itemStates`).
RebuiltLevel rebuildLevel(LevelFolder& levelDir, const std::string& level, const std::set<std::string>& killed,
                          const std::optional<std::string>& player,
                          const std::map<std::string, FigureState>& figureStates,
                          const std::vector<std::string>& figureOrder, const std::optional<Bytes>& playerTemplate,
                          const std::optional<std::map<std::string, ItemState>>& itemStates,
                          const std::vector<std::string>& itemOrder, const ItemExtras& itemExtra,
                          bool replaceItems = true);

// Writes each record's current state into its bytes and encodes the file.
Bytes writeLevel(const LevelIff& iff, const std::vector<LevelRecord>& objects, const ObjectNumbers& numbers,
                 bool changed, const std::map<std::string, Vec3>& positions,
                 const std::map<std::string, FigureState>& figureStates,
                 const std::map<std::string, ItemState>& itemStates, const ItemExtras& itemExtra,
                 const Missiles& missiles);

// A "FIGR" or "PLAY" record with the figure's state written over it; throws for a record that does not
// match its layout, or too short for a field written.
Bytes writeFigureRecord(const std::string& tag, ByteView record, const FigureState& state,
                        const ObjectNumbers& numbers);
// A 191-byte "ITEM" record with the item's place written over it.
Bytes writeItemRecord(ByteView record, const ItemState& state, const ObjectNumbers& numbers);

} // namespace tarnveil::SaveWrite
