/*
 * Loads shared game data on first request and remembers the outcome, failures included. A lazy
 * getter takes the lock, looks in its cache and, on a miss, reads the data and stores the result,
 * with null or an empty optional standing for a failed load. The lock has to be recursive because
 * getters call one another: worldAssets asks cosTable, and figureProperty asks figureProps. Cached
 * entries are not removed, so the references and pointers handed out stay usable while this object
 * lives.
 */
#include "core/world/GameResources.hpp"

#include <algorithm>

#include "core/data/CAMFile.hpp"
#include "core/data/DecimalText.hpp"
#include "core/data/GameText.hpp"
#include "core/render/FrameComposition.hpp"
#include "core/script/ScriptDefs.hpp"
#include "core/script/ScriptParser.hpp"

namespace tarnveil {

namespace {

CaptionFont readCaptionFont(const GameFolder& game) {
    const Bytes bytes = game.read("DATA/1.FNT");
    return CaptionFont(bytes);
}

// An integer, or the text of one: an optional sign, then only decimal digits.
std::optional<std::int64_t> propertyInteger(const ScriptValue& v) {
    if (v.isInt()) return v.asInt();
    if (v.isStr()) return parseDecimalInteger(v.str());
    return std::nullopt;
}

// The text a value gives in a property's name.
std::string keyText(const ScriptValue& v) {
    // Values that are neither integers nor strings contribute empty text, though the joining space
    // around them remains.
    if (v.isInt()) return pyStr(v);
    if (v.isStr()) return v.str();
    return {};
}

} // namespace

// Members initialise in declaration order, so game_ must stay declared ahead of library_,
// captionFont_ and sounds_, which read from it.
GameResources::GameResources(GameFolder game)
    : game_(std::move(game)),
      library_(game_),
      captionFont_(readCaptionFont(game_)),
      sounds_(std::make_shared<const SoundBank>(game_, "E")) {}

const std::optional<CosTable>& GameResources::cosTable() const {
    std::lock_guard guard(lock_);
    // The outer optional records that a load was tried, the inner one whether it worked. Filling
    // the outer one before the try keeps a failed load from being repeated.
    if (!cosTable_) {
        cosTable_.emplace();
        try {
            if (auto exe = game_.resolve("TARNVEIL.EXE")) *cosTable_ = readCosTable(readWholeFile(*exe));
        } catch (const std::exception&) {
            // A missing, unreadable or short executable leaves the table absent for good.
        }
    }
    return *cosTable_;
}

const LevelIndex* GameResources::levelIndex() const {
    std::lock_guard guard(lock_);
    if (!levelIndex_) {
        levelIndex_.emplace();
        try {
            levelIndex_->emplace(game_);
        } catch (const std::exception&) {
        }
    }
    // The first dereference reaches the inner optional, the second the index within it. The
    // address points into the cache, so it must not outlive this object.
    return *levelIndex_ ? &**levelIndex_ : nullptr;
}

// Fills both figure tables in one pass; the caller holds the lock. Both start out empty, so an
// early return for an absent script or unreadable definitions leaves tables that the getters take
// as built.
void GameResources::buildFigureTables() const {
    extents_.emplace();
    figureProps_.emplace();
    auto source = library_.script("FIGURES.scr");
    if (!source) return;
    ScriptDefs defs;
    try {
        defs = ScriptDefs(game_);
    } catch (const std::exception&) {
        return;
    }
    const auto file = ScriptParser::parseFile(source, defs);
    for (const auto& block : file->blocks()) {
        const std::string blockName = GameText::upper(block->name);
        for (const ScriptTable& table : block->tables) {
            const auto& v = table.values;
            // Only a table that begins with three integers counts as an extent, and a later one
            // for the same block name replaces an earlier one.
            if (table.name && GameText::upper(*table.name) == "EXTENT" && v.size() >= 3 && v[0].isInt() &&
                v[1].isInt() && v[2].isInt()) {
                (*extents_)[blockName] = {v[0].asInt(), v[1].asInt(), v[2].asInt()};
            }
        }
        // Blocks whose names differ only in case share one entry.
        Properties& entry = (*figureProps_)[blockName];
        for (const ScriptTable& table : block->tables) {
            const auto& v = table.values;
            if (table.name) {
                // emplace keeps the first list stored under a name, so a repeated property is
                // ignored, unlike a repeated EXTENT.
                entry.emplace(GameText::upper(*table.name), v);
                continue;
            }
            // An unnamed table is split at its first "=": the values WALK, SPEED, =, 5 are stored
            // under "WALK SPEED" as a list holding 5. Without an "=" the table is skipped.
            const auto eq = std::find_if(v.begin(), v.end(), [](const ScriptValue& x) { return x.isStr() && x.str() == "="; });
            if (eq == v.end()) continue;
            std::string key;
            for (auto it = v.begin(); it != eq; ++it) {
                if (it != v.begin()) key += ' ';
                key += keyText(*it);
            }
            entry.emplace(GameText::upper(key), std::vector<ScriptValue>(eq + 1, v.end()));
        }
    }
}

const std::map<std::string, GameResources::Extent>& GameResources::extents() const {
    std::lock_guard guard(lock_);
    if (!extents_) buildFigureTables();
    return *extents_;
}

const std::map<std::string, GameResources::Properties>& GameResources::figureProps() const {
    std::lock_guard guard(lock_);
    if (!figureProps_) buildFigureTables();
    return *figureProps_;
}

// A missing block, a missing property, an empty list or a non-integer first value moves the search
// on to the second name, then to the fallback. Block names are upper-cased here but `property` is
// not, so callers must pass it in upper case.
std::int64_t GameResources::figureProperty(const std::string& first, const std::string& second,
                                           const std::string& property, std::int64_t fallback) const {
    for (const std::string& candidate : {GameText::upper(first), GameText::upper(second)}) {
        std::lock_guard guard(lock_);
        const auto& props = figureProps();
        auto entry = props.find(candidate);
        if (entry == props.end()) continue;
        auto values = entry->second.find(property);
        if (values == entry->second.end() || values->second.empty()) continue;
        if (auto n = propertyInteger(values->second.front())) return *n;
    }
    return fallback;
}

std::shared_ptr<const SoundBank> GameResources::soundBank(const std::string& language) const {
    // sounds_ is set by the constructor and not changed afterwards, so this path needs no lock.
    if (language == "E") return sounds_;
    std::lock_guard guard(lock_);
    return languageSoundBank(language);
}

// The caller holds the lock. A language whose bank fails to load is cached with the same pointer
// as "E", so it is not tried again.
std::shared_ptr<const SoundBank> GameResources::languageSoundBank(const std::string& language) const {
    auto cached = languageSounds_.find(language);
    if (cached != languageSounds_.end()) return cached->second;
    std::shared_ptr<const SoundBank> bank;
    try {
        bank = std::make_shared<const SoundBank>(game_, language);
    } catch (const std::exception&) {
        bank = sounds_;
    }
    languageSounds_.emplace(language, bank);
    return bank;
}

std::shared_ptr<WorldAssets> GameResources::worldAssets(const std::string& name) const {
    std::lock_guard guard(lock_);
    auto cached = assets_.find(name);
    if (cached != assets_.end()) return cached->second;
    const auto& table = cosTable();
    // Nothing is cached under the name here, as cosTable already remembers its own failure.
    if (!table) return nullptr;
    try {
        FigureAssets figure(name, game_);
        // The offset must be computed before the next line moves `figure` away.
        const std::int64_t foot = WorldAssets::restFootOffset(*table, figure);
        auto made = std::make_shared<WorldAssets>(std::move(figure), foot);
        assets_.emplace(name, made);
        return made;
    } catch (const std::exception&) {
        // A missing or broken figure costs one attempt, not one per call.
        assets_.emplace(name, nullptr);
        return nullptr;
    }
}

std::shared_ptr<const Compositor> GameResources::compositor(const std::string& room) const {
    std::lock_guard guard(lock_);
    auto cached = compositors_.find(room);
    if (cached != compositors_.end()) return cached->second;
    std::shared_ptr<const Compositor> made;
    // Declared outside the try so that the handler can tell whether a file was found; only then is
    // there a path to name in the error.
    std::optional<std::filesystem::path> path;
    try {
        path = game_.resolve("ROOMS/" + room + ".CAM");
        if (path) {
            const CAMFile cam(readWholeFile(*path));
            made = std::make_shared<const Compositor>(cam);
        }
    } catch (const std::exception& error) {
        made = nullptr;
        if (path) compositorErrors_.emplace(room, path->string() + ": " + error.what());
    }
    // Null is stored for a room without a file as well as for a failed read, so compositorErrors_
    // is what tells the two apart once a file was found.
    compositors_.emplace(room, made);
    return made;
}

std::optional<std::string> GameResources::compositorError(const std::string& room) const {
    std::lock_guard guard(lock_);
    const auto found = compositorErrors_.find(room);
    if (found == compositorErrors_.end()) return std::nullopt;
    return found->second;
}

std::shared_ptr<const std::optional<PictureFrame>> GameResources::picture(const std::string& name) const {
    std::lock_guard guard(lock_);
    // A new name gets a null pointer, meaning not read yet. A picture that could not be read is a
    // non-null pointer to an empty optional, which keeps the two states distinct.
    auto& cached = pictures_[name];
    if (!cached) cached = std::make_shared<const std::optional<PictureFrame>>(readPictureFrame(game_, name));
    return cached;
}

} // namespace tarnveil
