#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/data/GameFolder.hpp"
#include "core/data/LevelObject.hpp"
#include "core/render/Camera.hpp"

namespace tarnveil {

struct LevelFigure {
    std::string instance; // upper case
    std::string type;     // upper case
    Vec3 position{};

    bool operator==(const LevelFigure&) const = default;
};

// What the renderer needs of a level without loading it: its cameras and its figures.
struct Level {
    std::string name;
    std::map<std::string, Camera> cameras; // by upper-case name; a later camera of the same name wins
    std::vector<LevelFigure> figures;      // file order, the first record of each instance

    Level() = default;
    // Throws the errors of LevelObjects::load.
    Level(std::string name, ByteView data);
};

// Every level file of "INITGAME", and which level holds each camera.
struct LevelIndex {
    std::map<std::string, Level> levels;            // by upper-case level name
    std::map<std::string, std::string> cameraLevel; // a camera in several levels belongs to the first file

    LevelIndex() = default;
    // Reads every "INITGAME/*.IFF" in name order; any error ends the whole build.
    explicit LevelIndex(const GameFolder& game);
};

} // namespace tarnveil
