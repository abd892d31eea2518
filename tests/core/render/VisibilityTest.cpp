#include "core/render/Visibility.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "core/render/Camera.hpp"
#include "tests/support/WorldFixture.hpp"
#include "core/data/GameText.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

using Texts = std::vector<std::string>;

// The small game on its title level after a switch to CAM1; GUARD1 is seen from CAM1 only and runs an AI
// process, GUARD2 is the player, and the camera follows the player.
struct Shown {
    RunningGame game = RunningGame::start();
    World& w = *game.world;
    ScriptVM& vm = *game.vm;
    Figure& guard = **w.figures.find("GUARD1");
    std::shared_ptr<ScriptProcess> ai = vm.process(vm.nativeHandle("GUARD_AI", "level"));

    Shown() {
        w.camera = "CAM1";
        w.setPlayerName("GUARD2");
        guard.viewCams = Texts{"CAM1"};
        guard.hidden = false;
        guard.aiProc = ai;
    }
};

} // namespace

TEST(VisibilityTest, HidingAndShowingFollowTheCameraList) {
    Shown s;
    s.guard.confront = std::make_shared<ConfrontTask>();
    stepVisibility(s.w, s.guard, std::string("CAM1"));
    EXPECT_FALSE(s.guard.hidden);
    EXPECT_FALSE(s.ai->suspended);

    // Hidden: the motion stops, the confront task goes, the AI waits.
    stepVisibility(s.w, s.guard, std::string("CAM2"));
    EXPECT_TRUE(s.guard.hidden);
    EXPECT_TRUE(s.ai->suspended);
    EXPECT_EQ(s.guard.confront, nullptr);
    EXPECT_TRUE(s.guard.idleRequest);

    // Shown again: the AI runs on, unless the figure is held.
    stepVisibility(s.w, s.guard, std::string("CAM1"));
    EXPECT_FALSE(s.guard.hidden);
    EXPECT_FALSE(s.ai->suspended);
    stepVisibility(s.w, s.guard, std::string("CAM2"));
    s.guard.hold = 1;
    stepVisibility(s.w, s.guard, std::string("CAM1"));
    EXPECT_FALSE(s.guard.hidden);
    EXPECT_TRUE(s.ai->suspended);
    s.guard.hold = 0;

    // The AI process's own camera list wins when it is shown.
    stepVisibility(s.w, s.guard, std::string("CAM2"));
    s.ai->cameras = {"CAM2"};
    stepVisibility(s.w, s.guard, std::string("CAM1"));
    EXPECT_FALSE(s.guard.hidden);
    EXPECT_TRUE(s.ai->suspended);
    // Without a camera list, or with an ended AI, nothing else moves.
    s.guard.viewCams.reset();
    s.guard.hidden = true;
    s.ai->done = true;
    stepVisibility(s.w, s.guard, std::string("CAM2"));
    EXPECT_FALSE(s.guard.hidden);
    EXPECT_TRUE(s.ai->suspended);
}

TEST(VisibilityTest, WhoIsExempt) {
    struct Case {
        const char* what;
        std::function<void(Shown&)> set;
        std::optional<std::string> camera;
        bool hiddenBefore;
        bool hiddenAfter;
    };
    const std::vector<Case> cases = {
        {"an empty list hides under every camera", [](Shown& s) { s.guard.viewCams = Texts{}; }, "CAM1", false, true},
        {"no list never hides", [](Shown& s) { s.guard.viewCams.reset(); }, "CAM2", false, false},
        {"no camera given hides nothing", [](Shown&) {}, std::nullopt, false, false},
        {"exploded is always hidden", [](Shown& s) { s.guard.exploded = true; }, "CAM1", false, true},
        {"exploded stays hidden when followed",
         [](Shown& s) {
             s.guard.exploded = true;
             s.w.follow = "guard1";
         },
         "CAM1", false, true},
        {"the followed figure is shown", [](Shown& s) { s.w.follow = "GUARD1"; }, "CAM2", true, false},
        {"the followed player is shown",
         [](Shown& s) {
             s.w.follow = "PLAYER";
             s.w.setPlayerName("GUARD1");
         },
         "CAM2", true, false},
        {"the player not followed is left alone",
         [](Shown& s) {
             s.w.follow = "GUARD2";
             s.w.setPlayerName("GUARD1");
         },
         "CAM2", false, false},
        {"before any switch a listed figure keeps its state", [](Shown& s) { s.w.camera.reset(); }, "CAM2", false,
         false},
        {"before any switch a listed hidden figure stays hidden", [](Shown& s) { s.w.camera.reset(); }, "CAM1", true,
         true},
        {"before any switch a figure without a list is shown",
         [](Shown& s) {
             s.w.camera.reset();
             s.guard.viewCams.reset();
         },
         "CAM1", true, false},
    };
    for (const Case& c : cases) {
        Shown s;
        c.set(s);
        s.guard.hidden = c.hiddenBefore;
        stepVisibility(s.w, s.guard, c.camera);
        EXPECT_EQ(s.guard.hidden, c.hiddenAfter) << c.what;
    }
}

TEST(VisibilityTest, LinkMeToCameras) {
    Shown s;
    for (int i = 1; i <= 12; ++i) s.w.data.cameras[GameText::concat({"K", std::to_string(i)})] = Camera{};
    const auto p = s.vm.process(s.vm.nativeHandle("LINKER", "level"));
    std::vector<ScriptValue> twelve;
    for (int i = 1; i <= 12; ++i) twelve.emplace_back(GameText::concat({"k", std::to_string(i)}));
    linkMeToCameras(s.w, p, twelve);
    EXPECT_EQ(p->cameras, (Texts{"K1", "K2", "K3", "K4", "K5", "K6", "K7", "K8", "K9", "K10"}));
    EXPECT_TRUE(s.w.warnings.empty());
    linkMeToCameras(s.w, p, {ScriptValue("K11")});
    EXPECT_EQ(s.w.warnings, Texts{"LINKMETOCAMERAS K11: LINKER already has 10 cameras (error 0xe1)"});
    EXPECT_EQ(p->cameras.size(), 10u);
    // Linking takes effect at the next switch, not now.
    EXPECT_FALSE(p->suspended);

    // A name already listed is listed again; integers and lists are named by their text; unknown names warn once.
    const auto q = s.vm.process(s.vm.nativeHandle("OTHER", "level"));
    for (int i = 0; i < 3; ++i)
        linkMeToCameras(s.w, q, {ScriptValue("cam1"), ScriptValue(5), ScriptValue::list({ScriptValue("a")})});
    EXPECT_EQ(q->cameras, (Texts{"CAM1", "CAM1", "CAM1"}));
    EXPECT_EQ(s.w.warnings, (Texts{"LINKMETOCAMERAS K11: LINKER already has 10 cameras (error 0xe1)",
                                   "LINKMETOCAMERAS 5: unknown camera (error 0x1e)",
                                   "LINKMETOCAMERAS ['A']: unknown camera (error 0x1e)"}));
}
