#include "core/data/GameText.hpp"
#include "core/data/LevelObject.hpp"
#include "core/figures/Figure.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

std::optional<std::filesystem::path> World::levelFileURL(const std::string& name) const {
    const std::string file = GameText::upper(name) + ".IFF";
    // A restored game reads its levels from its own folder only: a level taken fresh from the game would mix
    // a new level into the saved one. Our saves hold a copy of every level of the game, so none is missing.
    if (stateDirectory) return GameFolder(*stateDirectory).resolve(file);
    return resources->game().resolve("INITGAME/" + file);
}

void World::loadLevelFile(const std::string& name, const std::vector<std::string>& travellers,
                          const std::set<std::string>& keptItems) {
    const std::string levelName = GameText::upper(name);
    const auto url = levelFileURL(name);
    if (!url) throw FormatError(levelName + ".IFF not found");
    // Everything that can fail comes first: the World stays as it was.
    LevelData fresh = LevelData::build(LevelObjects::load(readWholeFile(*url)));

    stashLevelItems(travellers, keptItems);
    stashLevelFigures(travellers);

    level = levelName;
    killedFigures.clear();
    fragments.clear();
    deadFigures.clear();

    data = std::move(fresh);
    boxes.reset();
    areaCache.reset();
    areaTriggerCache.clear();
    for (std::size_t i = 0; i < data.phys.size(); ++i) triggersInBox(static_cast<std::int64_t>(i));
    forcedCamera.reset();

    // Only the player stays; travelling figures come back through the level change once the load succeeded.
    OrderedMap<std::shared_ptr<Figure>> kept;
    if (playerName_) {
        if (const auto* hero = figures.find(*playerName_)) {
            (*hero)->area.reset();
            (*hero)->inTrig.reset();
            kept.setValue(*hero, *playerName_);
        }
    }
    figures = std::move(kept);

    camera.reset();
    disabled.clear();
    candidate.reset();
    selected = false;
    ambientBindings.clear();
    flatObjects.clear();

    populateLevelItems();
    seedObjectRecords();

    auto stored = levelFigures.find(level);
    if (stored == levelFigures.end()) {
        for (const std::string& instance : data.figDefOrder) makeFigure(instance);
        return;
    }
    const OrderedMap<std::shared_ptr<Figure>> left = std::move(stored->second);
    levelFigures.erase(stored);
    for (const std::string& key : left.keys()) figures.setValue(*left.find(key), key);
    for (const std::string& instance : data.figDefOrder) {
        if (!left.contains(instance)) killedFigures.insert(instance);
    }
}

} // namespace tarnveil
