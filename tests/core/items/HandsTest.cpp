/*
 * Checks how a figure chooses, takes, puts down and stows items, and where a carried item counts
 * as being. The steps build on one another: a type's script table names the wanted hand, the
 * figure's skeleton may put another limb in its place, and a search in front of the figure finds
 * the target that decides which hand motion starts. Each test builds its own game, so script
 * tables, records and motions don't leak between tests. The searching tests also clear the
 * fixture's items first, since a leftover one could win the search.
 */
#include "core/items/Hands.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/figures/Missile.hpp"
#include "core/items/ItemDrawing.hpp"
#include "tests/support/ItemFixtures.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// A point `distance` away from the origin, `degrees` to the left of a heading-0 figure's facing (-y).
Vec3 ahead(double distance, double degrees = 0) {
    const double r = degrees * M_PI / 180.0;
    // Heading 0 faces -y, so a plain distance only lowers y: ahead(400) is (0, -400, 0). A
    // negative distance lands behind the figure, and ahead(2000, 70) is about (-1879, -684, 0).
    return {-distance * std::sin(r), -distance * std::cos(r), 0};
}

} // namespace

TEST(HandsTest, HandednessAndCarryLimb) {
    auto game = handsGame();
    World& w = *game.world;
    // CUP has the table but no value in it, and AXE spells its hand in lower case. The first must
    // fall back to the left hand like a type without a table, the second must come out as
    // upper-case RTHAND.
    loadScriptText(game, "{CUP\n<HANDEDNESS>\n}\n{AXE\n<HANDEDNESS = rthand>\n}\n");
    const auto hero = standingPlayer(w, {0, 0, 0});
    const auto guard = w.makeFigure("GUARD1");
    const Item torch("TORCH", "TORCH", std::nullopt), cup("CUP", "CUP", std::nullopt), axe("AXE", "AXE", std::nullopt);
    EXPECT_EQ(handedness(w, torch), "LTHAND"); // no table
    EXPECT_EQ(handedness(w, cup), "LTHAND");   // an empty one
    EXPECT_EQ(handedness(w, axe), "RTHAND");
    EXPECT_EQ(carryLimb(w, *hero, axe), "RTHAND");
    // The guard's skeleton has no RTHAND: it carries in its MY_HAND limb.
    EXPECT_EQ(myHand(w, *guard), "CLAW");
    EXPECT_EQ(carryLimb(w, *guard, axe), "CLAW");
    EXPECT_EQ(myHand(w, *hero), std::nullopt);

    // Without MY_HAND the wanted hand stays, limb or not.
    auto plain = RunningGame::start();
    // The same axe object is asked about in a second world. Handedness is looked up in the world
    // passed in, so this one needs its own AXE table.
    loadScriptText(plain, "{AXE\n<HANDEDNESS = RTHAND>\n}\n");
    const auto guard1 = plain.world->makeFigure("GUARD1");
    EXPECT_EQ(carryLimb(*plain.world, *guard1, axe), "RTHAND");
}

TEST(HandsTest, FindItem) {
    auto game = handsGame();
    World& w = *game.world;
    clearItems(w);
    const auto hero = standingPlayer(w, {0, 0, 0});
    const auto guard = w.makeFigure("GUARD1");
    // The renamed key shows that an item is still found as KEY after its name has changed.
    const auto far = carriedItem(w, "KEY", *hero, "LTHAND");
    far->name = "FAR";
    lyingItem(w, "CUP", {300.2, 0, 0});
    const auto tie = lyingItem(w, "CUP", {0, 300.9, 0});
    tie->name = "TIE";
    const auto held = carriedItem(w, "CUP", *guard, "LTHAND");

    // Without a figure the text is not taken as a hand slot, and no item is called that, so
    // nothing is found. With a figure the same text selects what that figure holds there, in
    // either letter case.
    EXPECT_EQ(findItem(w, nullptr, "lthand"), nullptr);
    EXPECT_EQ(findItem(w, hero.get(), "lthand"), far);
    EXPECT_EQ(findItem(w, guard.get(), "LTHAND"), held);
    EXPECT_EQ(findItem(w, hero.get(), "RTHAND"), nullptr);
    // 300.2 and 300.9 are both 300 whole units away: the earlier stays.
    EXPECT_EQ(findItem(w, nullptr, "cup")->key, "CUP");
    // By name too; the player's own hand item is at the player.
    EXPECT_EQ(findItem(w, nullptr, "TIE"), tie);
    EXPECT_EQ(findItem(w, nullptr, "KEY"), far);
    // 299.99 cuts down to 299 whole units, one less than the 300 of the other two, so the latest
    // cup wins. Its key is CUP#4 because it is the fourth CUP added since the clearing; the first
    // one keeps the bare type as its key.
    lyingItem(w, "CUP", {0, 299.99, 0});
    EXPECT_EQ(findItem(w, nullptr, "CUP")->key, "CUP#4");
    EXPECT_EQ(findItem(w, nullptr, "NOTHING"), nullptr);
}

TEST(HandsTest, ObjectPosition) {
    auto game = handsGame();
    World& w = *game.world;
    const auto hero = standingPlayer(w, {100, 200, 0}, 90);
    // The right hand's end is (3, 16, 0) in the body frame; the figure turned by 90 degrees.
    const auto sword = carriedItem(w, "SWORD", *hero, "RTHAND");
    const auto grip = w.objectPosition(*sword);
    ASSERT_TRUE(grip);
    // A heading of 90 takes the body offset (x, y) to (y, -x). The hand's end (3, 16) becomes (16,
    // -3), and added to the figure's (100, 200) that gives (116, 197).
    EXPECT_NEAR((*grip)[0], 116, 1e-9);
    EXPECT_NEAR((*grip)[1], 197, 1e-9);
    EXPECT_NEAR((*grip)[2], 0, 1e-9);

    // A slot that is no limb of the skeleton, whether INVENTORY or TAIL, falls back to the
    // holder's own position. An owner that does not exist in the world leaves the item without any
    // position.
    const auto packed = carriedItem(w, "KEY", *hero, "INVENTORY");
    EXPECT_EQ(w.objectPosition(*packed), (Vec3{100, 200, 0}));
    const auto tail = carriedItem(w, "KEY", *hero, "TAIL");
    EXPECT_EQ(w.objectPosition(*tail), (Vec3{100, 200, 0}));
    auto gone = std::make_shared<Item>("KEY", "KEY", std::string("NOBODY"));
    EXPECT_EQ(w.objectPosition(*gone), std::nullopt);
    const auto lying = lyingItem(w, "KEY", {1, 2, 3});
    EXPECT_EQ(w.objectPosition(*lying), (Vec3{1, 2, 3}));
}

TEST(HandsTest, TakeIntoHandNeedsAFreeSlot) {
    auto game = handsGame();
    World& w = *game.world;
    const auto hero = standingPlayer(w, {0, 0, 0});
    const auto first = lyingItem(w, "SWORD", {0, -100, 0});
    const auto second = lyingItem(w, "SWORD", {0, -200, 0});
    // A successful take changes owner, slot, position and matrix together: a held item has no
    // position of its own, and its matrix goes back to identity. A refused take must leave the
    // item on the ground as it was, which the checks on the second sword cover.
    EXPECT_TRUE(takeIntoHand(w, *hero, *first));
    EXPECT_EQ(first->owner, "PLAYER");
    EXPECT_EQ(first->slot, "RTHAND");
    EXPECT_EQ(first->pos, std::nullopt);
    EXPECT_EQ(first->matrix, Mat3::identity);
    EXPECT_FALSE(takeIntoHand(w, *hero, *second));
    EXPECT_EQ(second->owner, std::nullopt);
    EXPECT_EQ(second->pos, (Vec3{0, -200, 0}));
}

TEST(HandsTest, PickTargetSearch) {
    const struct {
        const char* what;
        std::vector<Vec3> places;
        // Index into places, or empty when no item may be chosen.
        std::optional<std::size_t> chosen;
    } cases[] = {
        {"the nearer step wins", {ahead(400), ahead(100)}, 1},
        {"within one step the earlier stays", {ahead(400), ahead(300)}, 0},
        {"70 degrees off is outside", {ahead(2000, 70)}, std::nullopt},
        {"59 degrees off is inside", {ahead(2000, -59)}, 0},
        {"reach is exclusive", {ahead(2304)}, std::nullopt},
        {"behind", {ahead(-500)}, std::nullopt},
    };
    // Distances are compared in coarse steps: 400 and 300 fall into the same one, so list order
    // decides, while 100 falls into a nearer one. The angle limit of 60 counts to either side of
    // the facing, which is why -59 passes and 70 fails.
    for (const auto& c : cases) {
        auto game = handsGame();
        World& w = *game.world;
        clearItems(w);
        const auto hero = standingPlayer(w, {0, 0, 0});
        std::vector<std::shared_ptr<Item>> items;
        for (const Vec3& p : c.places) items.push_back(lyingItem(w, "SWORD", p));
        const auto found = pickTarget(w, *hero, 2304, 60.0);
        if (c.chosen) EXPECT_EQ(found, items[*c.chosen]) << c.what;
        else EXPECT_EQ(found, nullptr) << c.what;
    }
}

TEST(HandsTest, PickTargetSkipsMissilesAndWidensNearABody) {
    auto game = handsGame();
    World& w = *game.world;
    clearItems(w);
    const auto hero = standingPlayer(w, {0, 0, 0});
    // The missile lies straight ahead at 100 units and would win if missiles counted. The sword is
    // 3000 units behind, out of both the reach of 2304 and the angle, so the first search comes
    // back empty.
    auto missile = std::make_shared<Missile>("BOLT", "BOLT", std::nullopt);
    missile->pos = ahead(100);
    w.addItem(missile);
    const auto behind = lyingItem(w, "SWORD", ahead(-3000));
    EXPECT_EQ(pickTarget(w, *hero, 2304, 60.0), nullptr);

    // A dead guard whose record marks a body, 1500 units away: every direction up to 4096.
    const auto guard = w.makeFigure("GUARD1");
    guard->pos = Vec3{1500, 0, 0};
    game.vm->objects["GUARD1"] = {0, 0, 0, 0, 0, 1};
    EXPECT_EQ(pickTarget(w, *hero, 2304, 60.0), behind);
    // Each change from here on breaks one condition of the wide search: the guard is hidden, then
    // the first value of its record is 1, then it stands too far off. The state is put back in
    // between, so each failure has a single cause.
    guard->hidden = true;
    EXPECT_EQ(pickTarget(w, *hero, 2304, 60.0), nullptr);
    guard->hidden = false;
    game.vm->objects["GUARD1"] = {1, 0, 0, 0, 0, 1};
    EXPECT_EQ(pickTarget(w, *hero, 2304, 60.0), nullptr);
    game.vm->objects["GUARD1"] = {0, 0, 0, 0, 0, 1};
    // 1500 units was near enough for the wide search, 2048 no longer is.
    guard->pos = Vec3{2048, 0, 0};
    EXPECT_EQ(pickTarget(w, *hero, 2304, 60.0), nullptr);
}

TEST(HandsTest, TakeOrDropTable) {
    // The side names the handedness of the item lying in reach; other stands for one that either
    // hand may take.
    enum Target { none, left, right, other };
    const struct {
        bool leftHeld, rightHeld;
        Target target;
        const char* motion; // null: nothing starts
        // Whether the target's key is stored for the player in pickTargets. In these rows that
        // happens only when a pick-up starts with the left hand empty; the right-hand pick-up
        // beside a full left hand leaves no entry.
        bool recorded;
    } rows[] = {
        {true, true, right, "PUT_DOWN_LTHAND", false},   {true, true, none, "PUT_DOWN_LTHAND", false},
        {true, false, none, "PUT_DOWN_LTHAND", false},   {true, false, right, "PICK_UP_RTHAND", false},
        {true, false, left, "PUT_DOWN_LTHAND", false},   {true, false, other, "PUT_DOWN_LTHAND", false},
        {false, false, left, "PICK_UP_LTHAND", true},    {false, true, left, "PICK_UP_LTHAND", true},
        {false, true, right, "PUT_DOWN_RTHAND", false},  {false, true, other, "PUT_DOWN_RTHAND", false},
        {false, false, right, "PICK_UP_RTHAND", true},   {false, false, other, "PICK_UP_RTHAND", true},
        {false, true, none, "PUT_DOWN_RTHAND", false},   {false, false, none, nullptr, false},
    };
    int row = 0;
    // With both hands full the left one is emptied first, whatever lies in reach. With one hand
    // full, a target for the free hand is picked up, and otherwise the full hand puts its item
    // down.
    for (const auto& r : rows) {
        ++row;
        auto game = handsGame();
        World& w = *game.world;
        loadScriptText(game, "{AXE\n<HANDEDNESS = BOTH>\n}\n");
        clearItems(w);
        const auto hero = standingPlayer(w, {0, 0, 0});
        if (r.leftHeld) carriedItem(w, "KEY", *hero, "LTHAND");
        if (r.rightHeld) carriedItem(w, "SWORD", *hero, "RTHAND");
        std::shared_ptr<Item> target;
        if (r.target != none) target = lyingItem(w, r.target == left ? "KEY" : r.target == right ? "SWORD" : "AXE", ahead(500));
        // The motion id changes when a motion starts, so an equal id afterwards proves that none
        // did, even if the motion's name happens to match.
        const std::int64_t before = hero->motId;
        EXPECT_EQ(pickUpOrPutDown(w, *hero), r.motion != nullptr) << "row " << row;
        if (r.motion) EXPECT_EQ(hero->motion, r.motion) << "row " << row;
        else EXPECT_EQ(hero->motId, before) << "row " << row;
        if (r.recorded) EXPECT_EQ(w.itemState.pickTargets.at("PLAYER"), target->key) << "row " << row;
        else EXPECT_FALSE(w.itemState.pickTargets.count("PLAYER")) << "row " << row;
    }
}

TEST(HandsTest, HandActionRunsTheTypesBlockOrTheMotionOnce) {
    auto game = handsGame();
    World& w = *game.world;
    const auto hero = standingPlayer(w, {0, 0, 0});
    EXPECT_TRUE(startHandAction(w, *hero, "PICK_UP_RTHAND"));
    const std::int64_t started = hero->motId;
    EXPECT_FALSE(hero->loop);
    // Playing and unfinished: not started again.
    EXPECT_FALSE(startHandAction(w, *hero, "PICK_UP_RTHAND"));
    EXPECT_EQ(hero->motId, started);
    // Only an unfinished run of the same motion blocks a new start. Once it is marked finished the
    // call succeeds again and the id moves on.
    hero->finished = true;
    EXPECT_TRUE(startHandAction(w, *hero, "PICK_UP_RTHAND"));
    EXPECT_NE(hero->motId, started);

    game.vm->globals["_picked"] = 0;
    // A script block with this name takes the place of the motion: the call still reports success
    // and the block's assignment shows up in _picked, but the motion id stays as it was.
    loadScriptText(game, "{KAI_PUT_DOWN_LTHAND\n_picked = 1\n}\n");
    const std::int64_t now = hero->motId;
    EXPECT_TRUE(startHandAction(w, *hero, "PUT_DOWN_LTHAND"));
    EXPECT_EQ(hero->motId, now);
    EXPECT_EQ(game.vm->globals["_picked"], ScriptValue(1));
    EXPECT_FALSE(startHandAction(w, *hero, "NO_SUCH_MOTION"));
}

TEST(HandsTest, StowingTakesEitherHand) {
    auto game = handsGame();
    World& w = *game.world;
    const auto hero = standingPlayer(w, {0, 0, 0});
    const auto guard = w.makeFigure("GUARD1");
    for (const char* slot : {"LTHAND", "RTHAND"}) {
        const auto item = carriedItem(w, "KEY", *hero, slot);
        // A held item normally has no position. Setting one here makes it visible that stowing
        // clears it.
        item->pos = Vec3{1, 1, 1};
        EXPECT_TRUE(Item::stowFromLeftHand(*hero, *item)) << slot;
        EXPECT_EQ(item->slot, "INVENTORY");
        EXPECT_EQ(item->pos, std::nullopt);
    }
    // Refused cases: an item already packed away, and one in another figure's hand. The second
    // must also keep its slot.
    const auto packed = carriedItem(w, "KEY", *hero, "INVENTORY");
    EXPECT_FALSE(Item::stowFromLeftHand(*hero, *packed));
    const auto theirs = carriedItem(w, "KEY", *guard, "LTHAND");
    EXPECT_FALSE(Item::stowFromLeftHand(*hero, *theirs));
    EXPECT_EQ(theirs->slot, "LTHAND");
}
