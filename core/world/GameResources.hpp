#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/audio/SoundBank.hpp"
#include "core/data/CaptionFont.hpp"
#include "core/data/GameFolder.hpp"
#include "core/data/Level.hpp"
#include "core/render/Compositor.hpp"
#include "core/render/CosTable.hpp"
#include "core/script/ScriptLibrary.hpp"
#include "core/script/ScriptValue.hpp"
#include "core/world/WorldAssets.hpp"

namespace tarnveil {

struct PictureFrame;

// What is read from a game folder once and shared by every session played on it. The script library, the
// caption font and the "E" sound bank are read at creation; every other table is built on first use and kept,
// a failed build included.
class GameResources final {
public:
    using Extent = std::array<std::int64_t, 3>;
    using Properties = std::map<std::string, std::vector<ScriptValue>>;

    // Throws when the script library, "DATA/1.FNT" or the "E" sound bank cannot be read.
    explicit GameResources(GameFolder game);
    GameResources(const GameResources&) = delete;
    GameResources& operator=(const GameResources&) = delete;

    const GameFolder& game() const { return game_; }
    const ScriptLibrary& library() const { return library_; }
    const CaptionFont& captionFont() const { return captionFont_; }

    // Guards the caches; recursive, so a caller may hold it around any of the operations below.
    std::recursive_mutex& lock() const { return lock_; }

    // The executable's cosine table; none when "TARNVEIL.EXE" is missing, unreadable or too short.
    const std::optional<CosTable>& cosTable() const;
    // None when the level files cannot all be read.
    const LevelIndex* levelIndex() const;
    // The EXTENT tables of "FIGURES.scr" by upper-case block name.
    const std::map<std::string, Extent>& extents() const;
    // The property tables of "FIGURES.scr": upper-case block name to property name to values.
    const std::map<std::string, Properties>& figureProps() const;

    // The first value of the property under `first`, else under `second`, when it is an integer or the text
    // of one; else `fallback`.
    std::int64_t figureProperty(const std::string& first, const std::string& second, const std::string& property,
                                std::int64_t fallback) const;

    // The bank of a language; a language without a bank of its own gets the "E" bank.
    std::shared_ptr<const SoundBank> soundBank(const std::string& language) const;
    // The figure type's assets; none without a cosine table, or when they cannot be made (then not tried again).
    std::shared_ptr<WorldAssets> worldAssets(const std::string& name) const;
    // The room picture ready for drawing; none when the room has no usable picture (not tried again).
    std::shared_ptr<const Compositor> compositor(const std::string& room) const;
    // Why the room's picture file could not be read, naming the file; none when it was read, not yet tried or
    // when the room has no picture file.
    std::optional<std::string> compositorError(const std::string& room) const;
    // The first frame of "ROOMS/<name>.CAM" shown full screen, read once per name; none, silently, when it
    // cannot be read (not tried again).
    std::shared_ptr<const std::optional<PictureFrame>> picture(const std::string& name) const;

private:
    std::shared_ptr<const SoundBank> languageSoundBank(const std::string& language) const;
    void buildFigureTables() const;

    GameFolder game_;
    ScriptLibrary library_;
    CaptionFont captionFont_;
    std::shared_ptr<const SoundBank> sounds_;

    mutable std::recursive_mutex lock_;
    mutable std::map<std::string, std::shared_ptr<const SoundBank>> languageSounds_;
    mutable std::map<std::string, std::shared_ptr<WorldAssets>> assets_; // null: a failed figure
    mutable std::map<std::string, std::shared_ptr<const Compositor>> compositors_; // null: a failed room
    mutable std::map<std::string, std::string> compositorErrors_;
    mutable std::map<std::string, std::shared_ptr<const std::optional<PictureFrame>>> pictures_;
    mutable std::optional<std::optional<CosTable>> cosTable_;
    mutable std::optional<std::optional<LevelIndex>> levelIndex_;
    mutable std::optional<std::map<std::string, Extent>> extents_;
    mutable std::optional<std::map<std::string, Properties>> figureProps_;
};

} // namespace tarnveil
