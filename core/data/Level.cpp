/*
 * Collects cameras and figures from level files and indexes them. Level goes through the objects
 * of one file, trying a record as a camera first and then as a figure if its tag is FIGR;
 * LevelIndex does this for the listed files and notes where a camera was first seen. Names are
 * upper-cased on the way in, so lookups must use upper case.
 */
#include "core/data/Level.hpp"

#include <set>

#include "core/data/GameText.hpp"

namespace tarnveil {

Level::Level(std::string levelName, ByteView data) : name(std::move(levelName)) {
    const std::vector<LevelObject> objects = LevelObjects::load(data);
    std::set<std::string> instances;
    for (const LevelObject& object : objects) {
        if (auto camera = Camera::fromObject(object)) {
            cameras.insert_or_assign(GameText::upper(object.name), std::move(*camera));
        } else if (object.tag == "FIGR") {
            std::string instance = GameText::upper(cString(33, 42, object.raw));
            if (!instances.insert(instance).second) continue;
            figures.push_back({std::move(instance), GameText::upper(object.name),
                               {double(object.pos[0]), double(object.pos[1]), double(object.pos[2])}});
        }
    }
}

LevelIndex::LevelIndex(const GameFolder& game) {
    for (const std::string& file : game.list("INITGAME", "IFF")) {
        std::string levelName = GameText::upper(file.substr(0, file.rfind('.')));
        // A listed file that has gone since gives "INITGAME/<file> not found in <folder>".
        const Bytes data = game.read("INITGAME/" + file);
        Level level(levelName, data);
        // emplace leaves an existing entry alone, so the first file keeps the camera. The loop
        // must come before the next statement, which moves levelName and level away.
        for (const auto& [cameraName, camera] : level.cameras) cameraLevel.emplace(cameraName, levelName);
        levels.insert_or_assign(std::move(levelName), std::move(level));
    }
}

} // namespace tarnveil
