#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/data/Bytes.hpp"
#include "core/render/Mat3.hpp"
#include "core/save/Lists.hpp"

namespace tarnveil {

// The records that carry the running game's state from the state export to the save writers. Plain values.
namespace SaveWrite {

// Where an item is: held (owner and slot) or lying in the world (pos, matrix). All none: nowhere.
struct ItemState {
    std::optional<std::string> owner;
    std::optional<std::string> slot; // a hand name or "INVENTORY"
    std::optional<Vec3> pos;
    std::optional<std::vector<std::vector<double>>> matrix; // rows

    bool operator==(const ItemState&) const = default;
};

struct Avoid {
    std::string name;
    std::int64_t radius = 0;

    bool operator==(const Avoid&) const = default;
};

// One figure's saved state. The slots are filled once the task table is laid out.
struct FigureState {
    FigureState(std::string type, Vec3 pos, double heading, std::string motion, std::int64_t flags,
                std::vector<std::int64_t> locals, std::string enemy, std::int64_t hold)
        : type(std::move(type)), pos(pos), heading(heading), motion(std::move(motion)), flags(flags),
          locals(std::move(locals)), enemy(std::move(enemy)), hold(hold) {}

    static constexpr std::int64_t gravityFlag = 1;
    static constexpr std::int64_t noCollideFlag = 2;
    static constexpr std::int64_t hiddenFlag = 4;
    static constexpr std::int64_t invulnerableFlag = 8;
    static constexpr std::int64_t bouncyFlag = 16;
    static constexpr std::int64_t combatFlag = 64;

    std::string type;
    Vec3 pos;
    double heading;
    std::string motion;
    std::int64_t flags;
    std::vector<std::int64_t> locals;
    std::string enemy; // upper case, "" for none
    std::int64_t hold;
    std::optional<Bytes> inTrig; // one byte per picture of the level
    std::string ai;              // upper case, "" for none
    std::optional<std::vector<std::int64_t>> vel;
    std::optional<std::vector<std::string>> viewCams;
    bool motionTask = false;
    std::int64_t motionSlot = 0;
    std::optional<bool> teeter;
    std::optional<std::int64_t> zCap;
    std::optional<std::int64_t> foot;
    std::optional<std::vector<Avoid>> avoid;
    std::int64_t aiHandle = 0;
    std::int64_t aiSlot = 0;
    std::optional<std::int64_t> hookSlot; // the player's only

    bool operator==(const FigureState&) const = default;
};

// A stepped variable change ("MODIFYVAREVERYNTH") as saved.
struct RampState {
    std::int64_t cur = 0;
    std::int64_t step = 0;
    std::int64_t end = 0;
    std::int64_t start = 0;
    std::int64_t period = 0;
    std::int64_t left = 0;

    bool operator==(const RampState&) const = default;
};

// A live missile as the saved game keeps it: as a process.
struct MissileTask {
    std::string item;
    std::optional<std::string> owner; // the figure that fired it
    std::int64_t range = 0;
    std::vector<std::int64_t> spin;

    bool operator==(const MissileTask&) const = default;
};

// One running script process as the saved game stores it: source byte offsets instead of instruction indices.
struct TaskState {
    explicit TaskState(std::int64_t handle) : handle(handle) {}

    std::int64_t handle;
    std::optional<std::int64_t> timed; // "TIMED": ticks until it ends
    std::optional<RampState> ramp;
    bool hook = false; // the keyboard hook
    std::optional<MissileTask> missile;
    std::string script;
    std::int64_t block = 0; // 1-based
    std::int64_t pc = 0;
    std::int64_t pc0 = 0;
    std::vector<std::int64_t> locals;
    std::string cur;
    std::vector<std::string> cameras;
    std::int64_t wait = 0;
    std::vector<std::int64_t> blockers;
    std::vector<std::int64_t> calls;
    std::optional<std::int64_t> nlocals; // none: all of locals
    std::int64_t figIndex = 0;
    bool suspended = false;

    bool operator==(const TaskState&) const = default;
};

// One chunk of a level file while it is rebuilt; no pad lets the writer choose it.
struct LevelRecord {
    std::string id;
    Bytes data;
    std::optional<Bytes> pad;

    bool operator==(const LevelRecord&) const = default;
};

} // namespace SaveWrite

// The whole exported state of a running game, as the game's saved-game format can hold it.
struct ExportedState {
    struct ItemExtra {
        std::string type;
        std::vector<std::int64_t> locals;

        bool operator==(const ItemExtra&) const = default;
    };
    struct MissileState {
        std::vector<std::int64_t> vel;
        std::int64_t flags = 0;

        bool operator==(const MissileState&) const = default;
    };
    // What the World keeps for a level the player has left.
    struct OtherLevel {
        std::map<std::string, SaveWrite::ItemState> states;
        std::map<std::string, ItemExtra> extra;
        std::vector<std::string> order;
        std::optional<std::map<std::string, SaveWrite::FigureState>> figures;
        std::vector<std::string> figureOrder;

        bool operator==(const OtherLevel&) const = default;
    };

    ExportedState(std::string level, bool autoCamera, std::map<std::string, std::int64_t> vars,
                  std::vector<LogList> lists, std::map<std::string, Vec3> figures)
        : level(std::move(level)), autoCamera(autoCamera), vars(std::move(vars)), lists(std::move(lists)),
          figures(std::move(figures)) {}

    std::string level; // "<level>.IFF"
    std::optional<std::string> camera;
    bool autoCamera;
    std::map<std::string, std::int64_t> vars; // upper-case names
    std::vector<LogList> lists;
    std::map<std::string, Vec3> figures;
    std::map<std::string, SaveWrite::ItemState> items;
    std::map<std::string, SaveWrite::FigureState> figureStates;
    std::optional<std::string> player;
    std::vector<SaveWrite::TaskState> tasks;
    std::map<std::string, ItemExtra> itemExtra;
    std::map<std::string, MissileState> missiles;
    std::set<std::string> killed;
    std::vector<std::string> figureOrder;
    std::vector<std::string> itemOrder;
    std::map<std::string, OtherLevel> otherLevels;

    bool operator==(const ExportedState&) const = default;
};

} // namespace tarnveil
