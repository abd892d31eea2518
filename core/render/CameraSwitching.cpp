/*
 * Decides which level camera is current and carries out the change. Each step tests the followed
 * figure's position against the current camera, searches the others when it is rejected, and
 * passes the choice to the switch, which runs the load and unload blocks before the world's camera
 * changes. Those blocks may start another switch from inside, so the pending target in the world
 * is compared after each block, and an outer switch that finds it altered gives up.
 */
#include "core/render/CameraSwitching.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/data/GameText.hpp"
#include "core/figures/Figure.hpp"
#include "core/render/Camera.hpp"
#include "core/screens/Options.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/IntegerGeometry.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

namespace {

constexpr double kDegrees = 57.29577951308232;


// The first three characters name the room, so "ABC12" gives "ABC"; a shorter name is its own
// room.
std::string roomOf(const std::string& camera) { return camera.substr(0, std::min<std::size_t>(3, camera.size())); }

bool automatic(const World& world) { return world.autoCamera && world.scriptAuto; }

} // namespace

CameraAcceptance cameraAccepts(const Camera& camera, const Vec3& point) {
    const Vec3 d{point[0] - camera.pos[0], point[1] - camera.pos[1], point[2] - camera.pos[2]};
    CameraAcceptance result;
    // The offsets are cut to whole numbers first. The distance is filled in even when the camera
    // then rejects the point.
    result.distance = static_cast<double>(approxLength3(truncateToInt64(d[0]), truncateToInt64(d[1]), truncateToInt64(d[2])));
    if (camera.extra.size() < 6) return result;
    const auto extra = [&](std::size_t i) { return static_cast<double>(camera.extra[i]); };
    if (result.distance < extra(3) || result.distance > extra(2)) return result;
    // Only x and y enter the angles, so height counts in the distance but not in the opening.
    const double yaw = std::atan2(camera.rows[1][1], camera.rows[1][0]) * kDegrees;
    const double bearing = std::atan2(d[1], d[0]) * kDegrees;
    // The two angles differ by at most 360 either way, so adding 1080 keeps the dividend positive
    // and the result in 0 to 360. Yaw -10 and bearing 10 give fmod(1100, 360) = 20. With extra(0)
    // = 60 and extra(4) = extra(5) = 5, angles below 55 or above 305 are accepted, so 20 passes.
    const double a = std::fmod(bearing - yaw + 1080, 360);
    result.accepted = a < extra(0) - extra(5) || a > 360 - extra(0) + extra(4);
    return result;
}

bool isFollowed(const World& world, const std::string& figureName) {
    // Asked every tick for every figure, so it builds no upper-cased copy.
    if (world.playerName() && GameText::upperIs(world.follow, "PLAYER")) return figureName == *world.playerName();
    // Without a player name, "PLAYER" is compared like an ordinary figure name.
    return GameText::upperIs(world.follow, figureName);
}

std::optional<Vec3> followedPosition(const World& world) {
    std::string key = GameText::upper(world.follow);
    if (key == "PLAYER" && world.playerName()) key = *world.playerName();
    const auto* figure = world.figures.find(key);
    if (!figure || !*figure) return std::nullopt;
    return (*figure)->pos;
}

void runEventBlock(World& world, const std::string& name) {
    const auto vm = world.vm.lock();
    // With the script machine gone or no such block, nothing is logged either, so callers can name
    // blocks that may not exist.
    if (!vm || !vm->blocks.count(name)) return;
    world.events.push_back(World::TickText{vm->tick, name});
    ScriptContext context;
    if (const auto hero = world.player()) context.curFig = hero->name;
    context.owner = "level";
    vm->spawn(ScriptValue(name), {}, context, true, std::string("level"));
}

bool runCameraHandlers(World& world, const std::string& camera) {
    const std::string room = roomOf(camera);
    if (world.loadedCam == camera && world.loadedRoom == room) return true;
    // The old camera and room are taken before any handler runs, and each counts as left once its "_UNLOAD"
    // begins: a switch made by a handler meanwhile then never runs an "_UNLOAD" a second time. That switch
    // stands, and this one stops where it is.
    const std::optional<std::string> oldCam = world.loadedCam;
    const std::optional<std::string> oldRoom = world.loadedRoom;
    world.switchingTo = camera;
    // False once the block has started another switch: that one either left its own target here or
    // cleared it on finishing.
    const auto run = [&](const std::string& block) {
        runEventBlock(world, block);
        return world.switchingTo == camera;
    };
    // Going from "ABC1" to "XYZ2" runs XYZ_LOAD, ABC_UNLOAD, XYZ2_LOAD, ABC1_UNLOAD; within one
    // room only the last two kinds run. On the first entry there is nothing to unload.
    if (oldRoom != room) {
        if (!run(room + "_LOAD")) return false;
        world.loadedRoom = room;
        if (oldRoom && !oldRoom->empty() && !run(*oldRoom + "_UNLOAD")) return false;
    }
    if (oldCam != camera) {
        if (!run(camera + "_LOAD")) return false;
        world.loadedCam = camera;
        if (oldCam && !oldCam->empty() && !run(*oldCam + "_UNLOAD")) return false;
    }
    world.loadedCam = camera;
    world.loadedRoom = room;
    world.switchingTo.reset();
    if (!world.monitor() && (!world.options() || world.options()->closed)) world.ambientPending = true;
    return true;
}

void switchCamera(World& world, const std::string& camera, const std::string& reason) {
    // The camera being entered is asked for again by its own handler: that switch goes on as it is.
    if (world.switchingTo == camera) return;
    const bool nested = world.switchingTo.has_value();
    const std::optional<std::string> current = world.camera ? world.camera : world.defaultCamera;
    // Logged before the handlers run, so the entry stays even if one of them diverts the switch.
    if (current != camera) world.cameraChanges.push_back(World::CameraChange{world.vmTick(), current, camera, reason});
    if (runCameraHandlers(world, camera)) {
        // Until here world.camera still holds the previous camera, which is what the handlers see.
        if (world.camera != camera) {
            if (const auto vm = world.vm.lock()) {
                for (const auto& handle : vm->procs.order) {
                    const auto it = vm->procs.map.find(handle);
                    if (it == vm->procs.map.end() || !it->second) continue;
                    ScriptProcess& process = *it->second;
                    if (process.cameras.empty()) continue;
                    // Assigned both ways: a process wakes when its list holds the new camera and
                    // sleeps otherwise. Those with an empty list were passed over and keep their
                    // state.
                    process.suspended =
                        std::find(process.cameras.begin(), process.cameras.end(), camera) == process.cameras.end();
                }
            }
            world.shownPicture.reset();
        }
        world.camera = camera;
    }
    // The switch that was running when this one began sees it ended and leaves everything to it.
    if (nested) world.switchingTo.reset();
}

void stepAutoCamera(World& world) {
    const std::optional<Vec3> p = followedPosition(world);
    // A forced camera waits while the followed figure has no position. Once there is one, the
    // request is used up, even if automatic choice is off.
    if (world.forcedCamera && p) {
        const std::string forced = *world.forcedCamera;
        world.forcedCamera.reset();
        world.candidate.reset();
        if (!automatic(world)) return;
        if ((world.camera ? world.camera : world.defaultCamera) == forced) return;
        world.selected = true;
        switchCamera(world, forced, "trigger forces " + forced);
        return;
    }
    if (!automatic(world) || !p) return;

    const std::optional<std::string> current = world.camera ? world.camera : world.defaultCamera;
    if (current) {
        const auto it = world.data.cameras.find(*current);
        if (it != world.data.cameras.end() && cameraAccepts(it->second, *p).accepted) {
            world.candidate.reset();
            // Returns at once when this camera and its room are loaded; otherwise, as with a
            // default camera not yet entered, its handlers run now.
            runCameraHandlers(world, *current);
            return;
        }
    }

    const std::string* best = nullptr;
    double bestDistance = 0;
    for (const std::string& name : world.data.cameraOrder) {
        if (current == name) continue;
        const auto it = world.data.cameras.find(name);
        if (it == world.data.cameras.end()) continue;
        const CameraAcceptance test = cameraAccepts(it->second, *p);
        // An equal distance does not replace the best, so the earlier name in cameraOrder wins a
        // tie.
        if (!test.accepted || (best && test.distance >= bestDistance)) continue;
        best = &name;
        bestDistance = test.distance;
    }
    if (!best) {
        world.candidate.reset();
        return;
    }
    const std::string chosen = *best;
    // After the first selection, a camera must win two searches in a row. If B wins, it becomes
    // the candidate; B winning again switches, while C winning instead makes C the candidate and
    // the wait starts over.
    if (world.candidate == chosen || !world.selected) {
        world.selected = true;
        world.candidate.reset();
        char distance[64];
        std::snprintf(distance, sizeof distance, "%.0f", bestDistance);
        switchCamera(world, chosen,
                     current.value_or("None") + " rejects " + world.follow + "; " + chosen +
                         " nearest accepting (d=" + distance + ")");
    } else {
        world.candidate = chosen;
    }
}

} // namespace tarnveil
