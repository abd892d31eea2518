/*
 * Drives figures through motion frames and checks the cues that run on the way: taking, dropping,
 * firing and sounds. runMotionCues walks the cue bytes of the figure's motion from where the last
 * walk stopped up to the current frame, and keeps its place in itemState.cueSeen under the
 * figure's name. A cue can move items, start scripts that show in the world's key log, or change
 * the motion itself. What one call does therefore depends on the frames shown before it, and the
 * order of the calls in a test matters.
 */
#include "core/items/MotionCues.hpp"

#include <gtest/gtest.h>

#include "tests/support/ItemFixtures.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// The item scripts the cues ran, in order.
std::vector<std::string> itemScripts(const World& world) {
    std::vector<std::string> out;
    for (const auto& entry : world.keyLog)
        if (entry.action == "item") out.push_back(entry.detail.asStr());
    return out;
}

struct CueGame {
    RunningGame game = handsGame();
    World& w = *game.world;
    std::shared_ptr<Figure> hero;
    std::shared_ptr<Item> sword;
    std::vector<std::int64_t> sounds;

    CueGame() {
        clearItems(w);
        hero = standingPlayer(w, {0, 0, 0});
        sword = lyingItem(w, "SWORD", {0, -300, 0});
        loadScriptText(game, "{PLAYER_SWORD_TAKE\nWAIT 1\n}\n{PLAYER_SWORD_DROP\nWAIT 1\n}\n");
        // The probe holds a pointer to this object and w refers into game, so a CueGame must stay
        // where it was built and not be copied or moved.
        w.motionCueProbe = [this](Figure&, std::int64_t n) { sounds.push_back(n); };
    }
    // Sets the frame directly instead of letting the motion advance, so a test can repeat a frame,
    // skip some or wrap to the start.
    void at(std::int64_t frame) {
        hero->idx = frame;
        runMotionCues(w, *hero);
    }
};

} // namespace

TEST(MotionCuesTest, FrameByFrame) {
    CueGame g;
    ASSERT_TRUE(g.hero->setMotion("GRAB", true, false, true, false));
    g.at(0);
    EXPECT_TRUE(itemScripts(g.w).empty());
    EXPECT_EQ(g.sword->owner, std::nullopt);
    g.at(1);
    EXPECT_EQ(g.sword->owner, "PLAYER");
    EXPECT_EQ(g.sword->slot, "RTHAND");
    EXPECT_EQ(itemScripts(g.w), std::vector<std::string>{"PLAYER_SWORD_TAKE"});
    g.at(1); // the same frame again runs nothing
    EXPECT_EQ(itemScripts(g.w).size(), 1U);
    g.at(2);
    EXPECT_EQ(g.sword->owner, std::nullopt);
    EXPECT_TRUE(g.sword->pos);
    EXPECT_EQ(itemScripts(g.w), (std::vector<std::string>{"PLAYER_SWORD_TAKE", "PLAYER_SWORD_DROP"}));
    // 252 and 253 both play cue 1; the walk ends at 254. (The drop left the sword behind the player.)
    g.sword->pos = Vec3{0, -300, 0};
    g.at(3);
    EXPECT_EQ(g.sounds, (std::vector<std::int64_t>{1, 1}));
    EXPECT_EQ(g.sword->slot, "RTHAND");
    // The progress is the motion, an index into its cue bytes and the frame. The bytes of GRAB,
    // listed in EventFiles, are 1, 239, 2, 238, 3, 252, 253, 239, 254, 244: index 8 is the 254 at
    // which the walk stopped.
    EXPECT_EQ(g.w.itemState.cueSeen.at("PLAYER"), (ItemState::CueProgress{g.hero->motId, 8, 3}));

    // Wrapping to frame 0 runs nothing; frame 1 then runs from the start up to the marker 2.
    g.at(0);
    EXPECT_EQ(g.w.itemState.cueSeen.at("PLAYER"), (ItemState::CueProgress{g.hero->motId, 0, 0}));
    // The sword must lie free in front of the player again, or the TAKE of frame 1 would have
    // nothing to pick up.
    g.sword->owner.reset();
    g.sword->slot.reset();
    g.sword->pos = Vec3{0, -300, 0};
    g.at(1);
    EXPECT_EQ(g.sword->owner, "PLAYER");
    EXPECT_EQ(g.w.itemState.cueSeen.at("PLAYER"), (ItemState::CueProgress{g.hero->motId, 2, 1}));
}

TEST(MotionCuesTest, AJumpRunsTheSkippedFramesInOrder) {
    CueGame g;
    const auto second = lyingItem(g.w, "SWORD", {0, -600, 0});
    g.hero->setMotion("GRAB", true, false, true, false);
    g.at(0);
    g.at(3);
    // The first TAKE gets the nearer sword at 300 and the DROP leaves it behind the player, so the
    // last TAKE finds the second one at 600.
    EXPECT_EQ(itemScripts(g.w), (std::vector<std::string>{"PLAYER_SWORD_TAKE", "PLAYER_SWORD_DROP", "PLAYER_SWORD_TAKE"}));
    EXPECT_EQ(g.sounds, (std::vector<std::int64_t>{1, 1}));
    EXPECT_EQ(g.sword->owner, std::nullopt);
    EXPECT_EQ(second->slot, "RTHAND");
}

TEST(MotionCuesTest, AMotionChangedByACueStopsTheWalk) {
    CueGame g;
    g.hero->setMotion("GRAB", true, false, true, false);
    const std::int64_t grab = g.hero->motId;
    g.at(0);
    // This runs in the middle of the walk, so runMotionCues must notice the new motion after each
    // cue and not go on reading the old one's bytes.
    g.w.motionCueProbe = [&](Figure& f, std::int64_t n) {
        g.sounds.push_back(n);
        f.setMotion("PICK_UP_RTHAND", false, false, true, false);
    };
    g.sword->pos = Vec3{0, -300, 0};
    g.at(3);
    // TAKE and DROP ran, the first sound changed the motion: neither the second sound nor the last TAKE ran.
    EXPECT_EQ(g.sounds, std::vector<std::int64_t>{1});
    EXPECT_EQ(itemScripts(g.w), (std::vector<std::string>{"PLAYER_SWORD_TAKE", "PLAYER_SWORD_DROP"}));
    // The stored progress still carries the old motion's id. It no longer matches the figure's
    // motId, which makes the next walk start afresh.
    EXPECT_EQ(g.w.itemState.cueSeen.at("PLAYER").id, grab);
    // The new motion's cues run from their start.
    g.w.motionCueProbe = nullptr;
    g.sword->pos = Vec3{0, -300, 0};
    g.at(0);
    g.at(1);
    EXPECT_EQ(g.sword->owner, "PLAYER");
    EXPECT_EQ(g.w.itemState.cueSeen.at("PLAYER"), (ItemState::CueProgress{g.hero->motId, 2, 1}));
}

TEST(MotionCuesTest, Take) {
    CueGame g;
    const auto other = lyingItem(g.w, "SWORD", {0, -200, 0});
    const auto guard = g.w.makeFigure("GUARD1");
    // The recorded target was taken meanwhile: nothing, and no new search.
    g.w.itemState.pickTargets["PLAYER"] = g.sword->key;
    // The key still exists but has an owner now, unlike GONE below, which is no key at all. Only
    // the missing key leads to a new search, although another sword lies within reach here.
    g.sword->owner = "GUARD1";
    cueTake(g.w, *g.hero);
    EXPECT_EQ(other->owner, std::nullopt);
    // The recorded target is used up even when nothing was taken.
    EXPECT_FALSE(g.w.itemState.pickTargets.count("PLAYER"));
    // A recorded key that is gone searches anew.
    g.w.itemState.pickTargets["PLAYER"] = "GONE";
    cueTake(g.w, *g.hero);
    EXPECT_EQ(other->owner, "PLAYER");

    // Over 4096 away: the player gets nothing, another figure searches again all round.
    CueGame h;
    // The sword is 5000 from the origin, where both the player and the warden stand, so it is past
    // the limit for both.
    h.sword->pos = Vec3{0, -5000, 0};
    h.w.itemState.pickTargets["PLAYER"] = h.sword->key;
    cueTake(h.w, *h.hero);
    EXPECT_EQ(h.sword->owner, std::nullopt);
    const auto near = lyingItem(h.w, "SWORD", {100, 2000, 0}); // almost straight behind
    const auto warden = h.w.makeFigure("GUARD1");
    warden->pos = Vec3{0, 0, 0};
    warden->heading = 0;
    warden->setMotion("STAND", true, false, true, false);
    h.w.itemState.pickTargets["GUARD1"] = h.sword->key;
    cueTake(h.w, *warden);
    EXPECT_EQ(near->owner, "GUARD1");
    // The slot follows the figure's own hand limb: CLAW for this guard, RTHAND for the player.
    EXPECT_EQ(near->slot, "CLAW");
    EXPECT_EQ(h.sword->owner, std::nullopt);
    (void)guard;
}

TEST(MotionCuesTest, FireAndDrop) {
    CueGame g;
    loadScriptText(g.game, "{BLUNT\n<IS_WEAPON = 0>\n}\n{PLAYER_FIRE\nWAIT 1\n}\n{SWORD_FIRE\nWAIT 1\n}\n");
    cueFire(g.w, *g.hero); // nothing held: the figure's block
    const auto blunt = carriedItem(g.w, "BLUNT", *g.hero, "RTHAND");
    EXPECT_FALSE(isWeapon(g.w, *blunt));
    cueFire(g.w, *g.hero);
    // The blunt item must leave the right hand, so that the sword is what the next cueFire finds
    // there.
    g.w.items.setValue(std::nullopt, blunt->key);
    carriedItem(g.w, "SWORD", *g.hero, "RTHAND");
    cueFire(g.w, *g.hero);
    // An empty hand and a held item that is no weapon both run the figure's block; only a held
    // weapon runs its own.
    EXPECT_EQ(itemScripts(g.w), (std::vector<std::string>{"PLAYER_FIRE", "PLAYER_FIRE", "SWORD_FIRE"}));
    const auto fired = g.game.vm->processes();
    ASSERT_FALSE(fired.empty());
    // The block is chosen by the item's name, SWORD, while the process gets its key. That is
    // SWORD#2 because the sword lying in the game since the start has the plain one.
    EXPECT_EQ(fired.back()->curItem, "SWORD#2");
    EXPECT_EQ(fired.back()->curFig, "PLAYER");

    // DROP of the guard's MY_HAND limb.
    const auto guard = g.w.makeFigure("GUARD1");
    guard->setMotion("STAND", true, false, true, false);
    const auto clawed = carriedItem(g.w, "KEY", *guard, "CLAW");
    guard->setMotion("GRAB", true, false, true, false);
    // Frame 1 comes first and its TAKE leaves the key in the claw; the DROP of frame 2 then frees
    // it.
    guard->idx = 1;
    runMotionCues(g.w, *guard);
    guard->idx = 2;
    runMotionCues(g.w, *guard);
    EXPECT_EQ(clawed->owner, std::nullopt);
    EXPECT_TRUE(clawed->pos);
}

TEST(MotionCuesTest, PlayerReturnsToStandAfterAHandMotion) {
    CueGame g;
    g.hero->setMotion("PICK_UP_RTHAND", false, false, true, false);
    // The return to STAND needs the motion finished and no walk order in go. The three steps below
    // meet neither condition, then only the first, then both.
    g.hero->idx = 2;
    stepMotionCues(g.w, *g.hero);
    EXPECT_EQ(g.hero->motion, "PICK_UP_RTHAND");
    g.hero->finished = true;
    g.hero->go = std::make_shared<Go>(std::pair<double, double>{0, 100}, 0, "WALK", 10);
    stepMotionCues(g.w, *g.hero);
    EXPECT_EQ(g.hero->motion, "PICK_UP_RTHAND");
    g.hero->go.reset();
    stepMotionCues(g.w, *g.hero);
    EXPECT_EQ(g.hero->motion, "STAND");

    const auto guard = g.w.makeFigure("GUARD1");
    guard->setMotion("PUT_DOWN_LTHAND", false, false, true, false);
    guard->finished = true;
    // The motion is finished and there is no walk order, yet another figure than the player keeps
    // its hand motion.
    stepMotionCues(g.w, *guard);
    EXPECT_EQ(guard->motion, "PUT_DOWN_LTHAND");
}

TEST(MotionCuesTest, EventFiles) {
    CueGame g;
    const auto& events = motionEvents(g.w, "KAI");
    // Each cue is paired with the last frame marker before it, so the single marker 3 yields four
    // events. The 254 that ends a walk is left out of the list, but the cue after it is still
    // listed.
    EXPECT_EQ(events.at("GRAB"),
              (std::vector<ItemState::MotionEvent>{{1, 239}, {2, 238}, {3, 252}, {3, 253}, {3, 239}, {3, 244}}));
    EXPECT_TRUE(events.at("STAND").empty());
    EXPECT_EQ(motionEventBytes(g.w, "KAI", std::string("grab")),
              (Bytes{1, 239, 2, 238, 3, 252, 253, 239, 254, 244}));
    EXPECT_TRUE(motionEventBytes(g.w, "KAI", std::nullopt).empty());
    EXPECT_TRUE(motionEventBytes(g.w, "KAI", std::string("NONE")).empty());

    // No BED, then one: the type stays without cues.
    EXPECT_TRUE(motionEvents(g.w, "GHOST").empty());
    g.game.folder->writeText("BODY/GHOST.BED", "LIST = KAI.MTN\r\n");
    EXPECT_TRUE(motionEvents(g.w, "GHOST").empty());
    // Neither LIST nor MOTN; a listed file that is missing or no IFF.
    g.game.folder->writeText("BODY/BARE.BED", "REAL = KAI.EOR\r\n");
    EXPECT_TRUE(motionEvents(g.w, "BARE").empty());
    g.game.folder->write("BODY/JUNK.MTN", Bytes{1, 2, 3});
    g.game.folder->writeText("BODY/ODD.BED", "MOTN = NONE.MTN+JUNK.MTN+KAI.MTN\r\n");
    // The missing and the broken file are passed over one by one, so the good KAI.MTN after them
    // still counts.
    EXPECT_EQ(motionEvents(g.w, "ODD").size(), motionEvents(g.w, "KAI").size());
}
