#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/data/LevelObject.hpp"
#include "core/render/Camera.hpp"
#include "core/save/ObjRec.hpp"
#include "core/script/ScriptValue.hpp"

namespace tarnveil {

// A PHYS volume of the level file: its corners sorted per axis.
struct Phys {
    std::string name;
    Vec3 lo{};
    Vec3 hi{};
    std::int64_t state = 0; // the record's last byte
    Bytes raw;

    bool operator==(const Phys&) const = default;
};

// A trigger box ("IMAG" object) with the camera it forces.
struct Trigger {
    std::string name;
    std::array<std::int64_t, 3> lo{};
    std::array<std::int64_t, 3> hi{};
    bool once = false;
    std::string camera;

    bool operator==(const Trigger&) const = default;
};

// What the level says of one figure before the figure is made.
struct FigureDef {
    std::string type;
    Vec3 pos{};
    std::optional<std::vector<std::string>> cams;
    std::int64_t flags = 0;
    std::optional<std::string> aiName;
    std::int64_t aiOff = 0;

    bool operator==(const FigureDef&) const = default;
};

// The loaded level: its objects sorted by kind for the running game. All names are upper case.
struct LevelData {
    std::vector<LevelObject> objs;
    std::vector<Phys> phys;
    std::vector<Trigger> triggers;
    std::map<std::string, Camera> cameras;
    std::vector<std::string> cameraOrder; // first appearance, each once
    std::map<std::string, Vec3> points;
    std::map<std::string, Vec3> waypoints;
    std::map<std::string, FigureDef> figDefs;
    std::vector<std::string> figDefOrder;
    std::map<std::string, std::vector<ScriptValue>> recordLocals;
    std::map<std::string, ObjRec> figRecs;
    std::vector<std::pair<std::string, std::string>> objIds; // (tag, name), 1-based in scripts and saves

    // Sorts the objects of a level file; never fails. Short records read as far as they reach.
    static LevelData build(std::vector<LevelObject> objects);

    // The name and tag of the object with 1-based index i in objIds; none outside the list.
    std::optional<std::string> objectName(std::int64_t i) const;
    std::optional<std::string> objectTag(std::int64_t i) const;
};

// The trailer of a "FIGR" record, read from its end: the cameras the figure is shown in, its AI script and
// its AI hold. A trailer that reads two ways, or none, gives no cameras and then no AI name.
std::optional<std::vector<std::string>> trailerCams(ByteView record);
std::optional<std::string> trailerAIName(ByteView record);
std::int64_t trailerAIOff(ByteView record);

} // namespace tarnveil
