#include "core/render/CameraSwitching.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/render/Camera.hpp"
#include "demo/ScriptTokenizer.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

using Texts = std::vector<std::string>;

// A camera at `pos` looking along the yaw (degrees), with its six sight values.
Camera camera(const std::string& name, Vec3 pos, double yaw, std::vector<std::int64_t> extra) {
    Camera c;
    c.name = name;
    c.pos = pos;
    const double r = yaw / 57.29577951308232;
    c.rows = {Vec3{std::sin(r), -std::cos(r), 0}, Vec3{std::cos(r), std::sin(r), 0}, Vec3{0, 0, 1}};
    c.extra = std::move(extra);
    return c;
}

// The small game on its title level with the given cameras (in that order) and scripts; GUARD1 is the player.
struct Cameras {
    RunningGame game = RunningGame::start();
    World& w = *game.world;
    ScriptVM& vm = *game.vm;

    explicit Cameras(const std::vector<Camera>& cameras, const std::string& scripts = "") {
        if (!scripts.empty()) vm.load(decodeScriptText(scripts, ScriptSymbols()));
        w.data.cameras.clear();
        w.data.cameraOrder.clear();
        for (const Camera& c : cameras) {
            w.data.cameras[c.name] = c;
            w.data.cameraOrder.push_back(c.name);
        }
        w.camera.reset();
        w.defaultCamera.reset();
        w.loadedCam.reset();
        w.loadedRoom.reset();
        w.events.clear();
        w.cameraChanges.clear();
        w.setPlayerName("GUARD1");
    }
    Figure& player() { return **w.figures.find("GUARD1"); }
    void at(double x) { player().pos = Vec3{x, 0, 0}; }
    Texts events() const {
        Texts out;
        for (const auto& e : w.events) out.push_back(e.text);
        return out;
    }
};

// Looking along +x, seeing every bearing within 90 degrees, at distances from lo to hi.
Camera along(const std::string& name, double x, std::int64_t lo, std::int64_t hi) {
    return camera(name, {x, 0, 0}, 0, {90, 0, hi, lo, 0, 0});
}

} // namespace

TEST(CameraSwitchingTest, Acceptance) {
    const Camera c = camera("C", {0, 0, 0}, 0, {45, 0, 1000, 100, 0, 0});
    struct Case {
        const char* what;
        Vec3 point;
        bool accepted;
        double distance;
    };
    const std::vector<Case> cases = {
        {"straight ahead", {500, 0, 0}, true, 500},
        {"the far bound is included", {1000, 0, 0}, true, 1000},
        {"beyond the far bound", {1001, 0, 0}, false, 1001},
        {"the near bound is included", {100, 0, 0}, true, 100},
        {"the distance is taken from truncated differences", {99.9, 0, 0}, false, 99},
        {"on the opening's edge", {300, 300, 0}, false, 403},
        {"just inside the clockwise edge", {300, -280, 0}, true, 397},
        {"behind", {-500, 0, 0}, false, 500},
    };
    for (const Case& k : cases) {
        const CameraAcceptance a = cameraAccepts(c, k.point);
        EXPECT_EQ(a.accepted, k.accepted) << k.what;
        EXPECT_EQ(a.distance, k.distance) << k.what;
    }
    // The bearing comes from the untruncated differences: (0.5, 0.5) lies at 45 degrees, not straight ahead.
    EXPECT_FALSE(cameraAccepts(camera("D", {0, 0, 0}, 0, {40, 0, 1000, 0, 0, 0}), {0.5, 0.5, 0}).accepted);
    EXPECT_TRUE(cameraAccepts(camera("D", {0, 0, 0}, 0, {40, 0, 1000, 0, 0, 0}), {0.5, 0, 0}).accepted);
    // The cuts take degrees off either side; the yaw turns the opening.
    EXPECT_FALSE(cameraAccepts(camera("E", {0, 0, 0}, 0, {45, 0, 1000, 0, 10, 0}), {300, -280, 0}).accepted);
    EXPECT_FALSE(cameraAccepts(camera("E", {0, 0, 0}, 0, {45, 0, 1000, 0, 0, 30}), {300, 200, 0}).accepted);
    EXPECT_TRUE(cameraAccepts(camera("F", {0, 0, 0}, 90, {45, 0, 1000, 0, 0, 0}), {0, 500, 0}).accepted);
    // Fewer than six sight values: nothing is accepted.
    EXPECT_FALSE(cameraAccepts(camera("G", {0, 0, 0}, 0, {45, 0, 1000, 100, 0}), {500, 0, 0}).accepted);
    EXPECT_FALSE(cameraAccepts(camera("H", {0, 0, 0}, 0, {}), {500, 0, 0}).accepted);
}

TEST(CameraSwitchingTest, HandlersRunRoomThenCameraNewBeforeOld) {
    std::string scripts;
    for (const char* b : {"ABC_LOAD", "ABC_UNLOAD", "ABC1_LOAD", "ABC1_UNLOAD", "ABC2_LOAD", "ABC2_UNLOAD", "XYZ_LOAD",
                          "XYZ_UNLOAD", "XYZ1_LOAD"})
        scripts += scriptBlock(b);
    Cameras c({along("ABC1", 0, 0, 10), along("ABC2", 0, 0, 10), along("XYZ1", 0, 0, 10)}, scripts);
    const auto bound = c.vm.process(c.vm.nativeHandle("BOUND", "level"));
    bound->cameras = {"ABC2"};
    const auto free = c.vm.process(c.vm.nativeHandle("FREE", "level"));
    free->suspended = true;

    switchCamera(c.w, "ABC1", "r1");
    EXPECT_EQ(c.events(), (Texts{"ABC_LOAD", "ABC1_LOAD"}));
    EXPECT_TRUE(bound->suspended);
    c.w.events.clear();
    c.w.shownPicture = "PIC";
    c.w.ambientPending = false;

    switchCamera(c.w, "ABC2", "r2");
    EXPECT_EQ(c.events(), (Texts{"ABC2_LOAD", "ABC1_UNLOAD"}));
    EXPECT_FALSE(bound->suspended);
    EXPECT_TRUE(free->suspended); // a process without cameras is left alone
    EXPECT_EQ(c.w.shownPicture, std::nullopt);
    EXPECT_TRUE(c.w.ambientPending);
    c.w.events.clear();

    switchCamera(c.w, "XYZ1", "r3");
    EXPECT_EQ(c.events(), (Texts{"XYZ_LOAD", "ABC_UNLOAD", "XYZ1_LOAD", "ABC2_UNLOAD"}));
    EXPECT_TRUE(bound->suspended);
    EXPECT_EQ(c.w.camera, "XYZ1");
    EXPECT_EQ(c.w.loadedCam, "XYZ1");
    EXPECT_EQ(c.w.loadedRoom, "XYZ");
    EXPECT_EQ(c.w.switchingTo, std::nullopt);
    c.w.events.clear();

    // The current camera again: no log entry, no handler, no change to any process.
    bound->suspended = false;
    c.w.shownPicture = "PIC";
    switchCamera(c.w, "XYZ1", "again");
    EXPECT_TRUE(c.w.events.empty());
    EXPECT_FALSE(bound->suspended);
    EXPECT_EQ(c.w.shownPicture, "PIC");
    ASSERT_EQ(c.w.cameraChanges.size(), 3u);
    EXPECT_EQ(c.w.cameraChanges[0], (World::CameraChange{c.vm.tick, std::nullopt, "ABC1", "r1"}));
    EXPECT_EQ(c.w.cameraChanges[2], (World::CameraChange{c.vm.tick, std::string("ABC2"), "XYZ1", "r3"}));

    // With a monitor open the ambience waits.
    c.w.ambientPending = false;
    c.w.setMonitor(std::make_shared<MonitorScreen>());
    switchCamera(c.w, "ABC1", "r4");
    EXPECT_FALSE(c.w.ambientPending);
}

// A switch made by a handler while a switch runs stands, and no "_UNLOAD" runs twice.
TEST(CameraSwitchingTest, ASwitchMadeByAHandlerStands) {
    std::string scripts;
    for (const char* b : {"OLD_LOAD", "OLD_UNLOAD", "OLD1_LOAD", "OLD1_UNLOAD", "ABC_LOAD", "ABC_UNLOAD", "ABC1_UNLOAD",
                          "XYZ_LOAD", "XYZ_UNLOAD", "XYZ1_LOAD", "XYZ1_UNLOAD"})
        scripts += scriptBlock(b);
    scripts += scriptBlock("ABC1_LOAD", "CAMERA \"XYZ1\"");
    Cameras c({along("OLD1", 0, 0, 10), along("ABC1", 0, 0, 10), along("XYZ1", 0, 0, 10)}, scripts);
    const auto bound = c.vm.process(c.vm.nativeHandle("BOUND", "level"));
    bound->cameras = {"XYZ1"};
    switchCamera(c.w, "OLD1", "first");
    c.w.events.clear();

    switchCamera(c.w, "ABC1", "outer");
    EXPECT_EQ(c.events(), (Texts{"ABC_LOAD", "OLD_UNLOAD", "ABC1_LOAD", "XYZ_LOAD", "ABC_UNLOAD", "XYZ1_LOAD", "OLD1_UNLOAD"}));
    EXPECT_EQ(c.w.camera, "XYZ1");
    EXPECT_EQ(c.w.loadedCam, "XYZ1");
    EXPECT_EQ(c.w.loadedRoom, "XYZ");
    EXPECT_EQ(c.w.switchingTo, std::nullopt);
    EXPECT_FALSE(bound->suspended);
    ASSERT_EQ(c.w.cameraChanges.size(), 3u);
    EXPECT_EQ(c.w.cameraChanges.back().to, "XYZ1");
    EXPECT_EQ(c.w.cameraChanges.back().reason, "script CAMERA (locked)");

    // A handler asking for the camera being entered changes nothing of that switch.
    Cameras self({along("ABC1", 0, 0, 10)}, scriptBlock("ABC1_LOAD", "CAMERA \"ABC1\""));
    switchCamera(self.w, "ABC1", "enter");
    EXPECT_EQ(self.w.camera, "ABC1");
    EXPECT_EQ(self.w.loadedCam, "ABC1");
    EXPECT_EQ(self.w.cameraChanges.size(), 1u);
}

TEST(CameraSwitchingTest, CamerasWhoseHandlersSwitchToEachOtherStopAtTheRunDepth) {
    Cameras c({along("AAA1", 0, 0, 10), along("BBB1", 0, 0, 10)},
              scriptBlock("AAA1_LOAD", "CAMERA \"BBB1\"") + scriptBlock("BBB1_LOAD", "CAMERA \"AAA1\""));
    switchCamera(c.w, "AAA1", "start");
    ASSERT_TRUE(c.w.camera);
    EXPECT_EQ(c.w.camera, c.w.loadedCam);
    EXPECT_EQ(c.w.switchingTo, std::nullopt);
    EXPECT_GT(c.w.cameraChanges.size(), 50u);
    EXPECT_LE(c.w.cameraChanges.size(), 2u * ScriptVM::maxRunDepth + 2);
    c.vm.runTicks(3);
    EXPECT_EQ(c.w.camera, c.w.loadedCam);
}

TEST(CameraSwitchingTest, AutomaticChoice) {
    // A rejects the start; B sees it at 512; C the far end; D only past 1100.
    Cameras c({along("A", -100, 0, 50), along("B", -512, 0, 600), along("C", 500, 0, 1000), along("D", 1100, 0, 1000)},
              scriptBlock("B_LOAD") + scriptBlock("C_LOAD") + scriptBlock("D_LOAD"));
    c.at(0);
    stepAutoCamera(c.w);
    EXPECT_EQ(c.w.camera, "B");
    ASSERT_EQ(c.w.cameraChanges.size(), 1u);
    EXPECT_EQ(c.w.cameraChanges[0].reason, "None rejects PLAYER; B nearest accepting (d=512)");
    EXPECT_TRUE(c.w.selected);

    c.at(1000); // only C accepts: it must win twice
    stepAutoCamera(c.w);
    EXPECT_EQ(c.w.camera, "B");
    EXPECT_EQ(c.w.candidate, "C");
    c.at(1200); // D is nearer now: it becomes the candidate instead
    stepAutoCamera(c.w);
    EXPECT_EQ(c.w.camera, "B");
    EXPECT_EQ(c.w.candidate, "D");
    stepAutoCamera(c.w);
    EXPECT_EQ(c.w.camera, "D");
    EXPECT_EQ(c.w.candidate, std::nullopt);
    EXPECT_EQ(c.w.cameraChanges.back().reason, "B rejects PLAYER; D nearest accepting (d=100)");

    // The current camera stays while it accepts, though C is accepting too.
    c.w.candidate = "C";
    c.at(1250);
    stepAutoCamera(c.w);
    EXPECT_EQ(c.w.camera, "D");
    EXPECT_EQ(c.w.candidate, std::nullopt);

    // Nowhere accepted: the camera stays.
    c.at(-5000);
    stepAutoCamera(c.w);
    EXPECT_EQ(c.w.camera, "D");
    EXPECT_EQ(c.w.cameraChanges.size(), 2u);

    // Locked, off or without a followed figure, nothing happens.
    c.at(0);
    c.w.scriptAuto = false;
    stepAutoCamera(c.w);
    stepAutoCamera(c.w);
    c.w.scriptAuto = true;
    c.w.autoCamera = false;
    stepAutoCamera(c.w);
    stepAutoCamera(c.w);
    c.w.autoCamera = true;
    c.w.follow = "NOBODY";
    stepAutoCamera(c.w);
    stepAutoCamera(c.w);
    EXPECT_EQ(c.w.camera, "D");
    c.w.follow = "guard1"; // named in any letter case
    stepAutoCamera(c.w);
    stepAutoCamera(c.w);
    EXPECT_EQ(c.w.camera, "B");
    EXPECT_EQ(c.w.cameraChanges.back().reason, "D rejects guard1; B nearest accepting (d=512)");
}

TEST(CameraSwitchingTest, TiesGoToTheEarlierCameraAndUnknownOnesAreSkipped) {
    Cameras c({along("F", -300, 0, 1000), along("E", -300, 0, 1000)});
    c.w.data.cameraOrder.insert(c.w.data.cameraOrder.begin(), "GHOST");
    c.at(0);
    stepAutoCamera(c.w);
    EXPECT_EQ(c.w.camera, "F");

    // A current camera the level does not have counts as rejecting.
    c.w.camera = "NOWHERE";
    stepAutoCamera(c.w);
    stepAutoCamera(c.w);
    EXPECT_EQ(c.w.camera, "F");
}

TEST(CameraSwitchingTest, ForcedCameras) {
    Cameras c({along("A", -100, 0, 1000), along("B", -200, 0, 1000)});
    c.at(0);
    // Kept while the followed figure has no position.
    c.player().pos.reset();
    c.w.forcedCamera = "B";
    stepAutoCamera(c.w);
    EXPECT_EQ(c.w.forcedCamera, "B");
    c.at(0);
    stepAutoCamera(c.w);
    EXPECT_EQ(c.w.camera, "B");
    EXPECT_EQ(c.w.forcedCamera, std::nullopt);
    EXPECT_TRUE(c.w.selected);
    EXPECT_EQ(c.w.cameraChanges.back().reason, "trigger forces B");

    // Equal to the current one: consumed without a switch or a log entry.
    c.w.forcedCamera = "B";
    c.w.candidate = "A";
    stepAutoCamera(c.w);
    EXPECT_EQ(c.w.forcedCamera, std::nullopt);
    EXPECT_EQ(c.w.candidate, std::nullopt);
    EXPECT_EQ(c.w.cameraChanges.size(), 1u);

    // While locked: consumed and dropped.
    c.w.scriptAuto = false;
    c.w.forcedCamera = "A";
    stepAutoCamera(c.w);
    EXPECT_EQ(c.w.forcedCamera, std::nullopt);
    EXPECT_EQ(c.w.camera, "B");
}

TEST(CameraSwitchingTest, AnAcceptingDefaultCameraLeavesTheCameraUnsetAndRunsItsHandlersOnce) {
    Cameras c({along("ABC1", -100, 0, 1000)}, scriptBlock("ABC_LOAD") + scriptBlock("ABC1_LOAD"));
    c.w.defaultCamera = "ABC1";
    c.at(0);
    stepAutoCamera(c.w);
    stepAutoCamera(c.w);
    EXPECT_EQ(c.w.camera, std::nullopt);
    EXPECT_EQ(c.events(), (Texts{"ABC_LOAD", "ABC1_LOAD"}));
    EXPECT_TRUE(c.w.cameraChanges.empty());
}
