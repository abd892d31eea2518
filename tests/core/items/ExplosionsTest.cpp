/*
 * Checks how a figure bursts into fragments, how these fly, bounce, expire and are drawn, and how
 * long the calling script waits. BlastGame sets up a figure and a calling process, and explode
 * sends the statement through the world. The results show in w.fragments, the figure's exploded
 * mark, the warnings and the process's waitPred. Tests of flight and expiry put handmade fragments
 * from fragmentAt into the world instead. Fragment ends are counted in doubled ticks, so tick 10
 * reads as 20.
 */
#include "core/items/Explosions.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/items/Effects.hpp"
#include "core/items/FigureHull.hpp"
#include "core/items/FragmentDrawing.hpp"
#include "core/render/SceneContents.hpp"
#include "tests/support/ItemFixtures.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

using Args = std::vector<ScriptValue>;
using Vec3i = std::array<std::int64_t, 3>;

// The small game with the effects' figure types; a figure of one of them stands in the room at the origin
// and is the current figure of the calling process.
struct BlastGame {
    RunningGame game;
    World& w;
    std::shared_ptr<ScriptProcess> p;
    std::shared_ptr<Figure> boom;

    explicit BlastGame(const std::string& type = "SHARDS25")
        : game(RunningGame::start(GameBuilder::smallGame().withEffects())), w(*game.world) {
        p = game.vm->process(game.vm->nativeHandle("CALLER", "level"));
        boom = place("BOOM", type, {0, 0, 0});
        p->curFig = "BOOM";
    }
    std::shared_ptr<Figure> place(const std::string& name, const std::string& type, const Vec3& at) {
        auto f = std::make_shared<Figure>(name, type, game.resources->worldAssets(type), 512, 200);
        f->setMotion("STAND", true, false, true, false);
        w.figures.setValue(f, name);
        setFigurePosition(w, *f, at, false);
        return f;
    }
    void explode(const Args& args = {}) { w.call(CallKind::stmt, "EXPLODE", args, p); }
};

std::shared_ptr<Fragment> fragmentAt(const Vec3i& pos, const Vec3i& vel, std::optional<std::int64_t> area) {
    auto f = std::make_shared<Fragment>();
    f->pos = pos;
    f->vel = vel;
    f->area = area;
    // Far beyond the clock of the tests that keep it, so a fragment expires only where a test sets
    // its own end.
    f->end = 1000000;
    return f;
}

} // namespace

TEST(ExplosionsTest, EveryTenthPolygonBeginsAFragment) {
    const struct {
        std::string type;
        std::vector<std::vector<int>> groups; // the colours, which are the polygons' indices
    } cases[] = {
        {"SHARDS25", {{0}, {10, 11}}},
        {"SHARDS11", {{0}}},
        {"SHARDS10", {}},
        {"TORN", {{0}, {11}}}, // polygon 10 names a vertex the pose lacks: left out
    };
    for (const auto& c : cases) {
        BlastGame g(c.type);
        g.game.vm->tick = 10;
        // The pose is taken before the burst, as the reference for the corners. Polygon n uses
        // vertices 3n to 3n + 2 here, so polygon 10 starts at vertex 30.
        const std::vector<Vec3> posed = *posedFigure(g.w, *g.boom);
        g.explode({ScriptValue("curfig"), ScriptValue("CONTINUE")});
        ASSERT_EQ(g.w.fragments.size(), c.groups.size()) << c.type;
        for (std::size_t i = 0; i < c.groups.size(); ++i) {
            const Fragment& f = *g.w.fragments[i];
            ASSERT_EQ(f.mesh.polys.size(), c.groups[i].size()) << c.type << i;
            EXPECT_EQ(f.mesh.verts, f.rel);
            EXPECT_EQ(f.area, g.boom->area);
            for (std::size_t k = 0; k < c.groups[i].size(); ++k) {
                const EORPoly& poly = f.mesh.polys[k];
                const int source = c.groups[i][k];
                EXPECT_EQ(poly.color, source) << c.type;
                for (std::size_t corner = 0; corner < 3; ++corner) {
                    // Renumbered in the fragment, each corner where the pose put it, around a rounded centre.
                    const Vec3& want = posed[static_cast<std::size_t>(3 * source) + corner];
                    const Vec3& rel = f.rel.at(static_cast<std::size_t>(poly.vi[corner]));
                    for (int a = 0; a < 3; ++a)
                        EXPECT_NEAR(rel[a] + static_cast<double>(f.pos[a]), want[a], 0.5) << c.type << source;
                }
            }
            // One or two polygons: 4 to 5 seconds, or 3 to 4, counted in doubled ticks from 20.
            const auto k = static_cast<std::int64_t>(i + 1);
            // The span goes by the fragment's place k, not by its polygon count: TORN's second
            // fragment has a single polygon but still the shorter life. From 20, k = 1 ends within
            // 260 to 319 and k = 2 within 200 to 259.
            EXPECT_GE(f.end, 20 + (5 - k) * 60) << c.type << i;
            EXPECT_LT(f.end, 20 + (6 - k) * 60) << c.type << i;
            const double speed = std::hypot(static_cast<double>(f.vel[0]), static_cast<double>(f.vel[1]),
                                            static_cast<double>(f.vel[2]));
            // The nominal speed is 4505. Cutting the direction to whole numbers can shorten it a
            // little and rounding down can lengthen a negative part, hence a band instead of an
            // exact value.
            EXPECT_GT(speed, 4400) << c.type << i;
            EXPECT_LE(speed, 4506) << c.type << i;
            EXPECT_EQ(f.angle, 0);
        }
    }
}

TEST(ExplosionsTest, EachFragmentDrawsItsDirectionThenItsLifeFromTheWorldsGenerator) {
    BlastGame g;
    g.w.rng = PyRandom(7);
    PyRandom mirror(7);
    g.game.vm->tick = 3;
    g.explode({ScriptValue("CURFIG"), ScriptValue("CONTINUE")});
    ASSERT_EQ(g.w.fragments.size(), 2U);
    for (std::int64_t k = 1; k <= 2; ++k) {
        // The mirror must repeat the draws in the same order: x, y, z, then the life, one fragment
        // after the other. Braces evaluate left to right, which function arguments would not
        // guarantee.
        std::array<std::int64_t, 3> dir{mirror.randbelow(513) - 256, mirror.randbelow(515) - 257,
                                        mirror.randbelow(517) - 258};
        const double len = std::sqrt(static_cast<double>(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]));
        Vec3i vel{};
        // The direction is scaled to length 256 and cut toward zero, then scaled to 4505 and
        // rounded down. For (3, -4, 0), 153.6 is cut to 153 and gives 2692, while -204.8 is cut to
        // -204 and gives -3590.
        for (int a = 0; a < 3; ++a)
            vel[a] = static_cast<std::int64_t>(std::floor(std::trunc(static_cast<double>(dir[a]) * 256 / len) * 4505 / 256));
        const Fragment& f = *g.w.fragments[static_cast<std::size_t>(k - 1)];
        EXPECT_EQ(f.vel, vel) << k;
        // Tick 3 doubles to 6, so the first fragment ends within 246 to 305 and the second within
        // 186 to 245.
        EXPECT_EQ(f.end, 6 + (5 - k) * 60 + mirror.randbelow(60)) << k;
    }
    EXPECT_EQ(g.w.rng.randbelow(1000000), mirror.randbelow(1000000)); // nothing else was drawn
}

TEST(ExplosionsTest, ExplodeMarksTheFigureHidesItsItemsAndWaitsFiveSeconds) {
    BlastGame g;
    const auto held = carriedItem(g.w, "KEY", *g.boom, "RTHAND");
    // A key in another figure's hand shows that hiding goes by the carrier, not by the kind of
    // item.
    const auto other = carriedItem(g.w, "KEY", *g.w.makeFigure("GUARD1"), "RTHAND");
    g.game.vm->tick = 100;
    g.explode();
    EXPECT_TRUE(g.boom->exploded);
    EXPECT_TRUE(held->hidden);
    EXPECT_FALSE(other->hidden);
    EXPECT_EQ(g.w.fragments.size(), 2U);
    ASSERT_TRUE(g.p->waitPred);
    // From tick 100 the wait lasts 150 ticks, and the caller is free on tick 250 itself.
    g.game.vm->tick = 249;
    EXPECT_FALSE(g.p->waitPred());
    g.game.vm->tick = 250;
    EXPECT_TRUE(g.p->waitPred());

    // Again: nothing more bursts, yet the caller waits once more.
    g.p->waitPred = nullptr;
    // This wait counts from tick 250 and so runs to 400, which is why its predicate is false at
    // once.
    g.explode({ScriptValue("BOOM")});
    EXPECT_EQ(g.w.fragments.size(), 2U);
    ASSERT_TRUE(g.p->waitPred);
    EXPECT_FALSE(g.p->waitPred());
    EXPECT_TRUE(g.w.warnings.empty());
}

TEST(ExplosionsTest, TheWaitEndsWithTheWorldOrItsInterpreter) {
    // Once the world or the interpreter is gone, no clock can reach tick 1000, so the wait has to
    // count as over or it would never end.
    EXPECT_TRUE(explodeWaitOver(std::weak_ptr<World>(), 1000));
    BlastGame g;
    EXPECT_FALSE(explodeWaitOver(g.game.world, 1000));
    g.game.vm.reset();
    EXPECT_TRUE(explodeWaitOver(g.game.world, 1000));
}

TEST(ExplosionsTest, OptionsAndRefusals) {
    const struct {
        std::optional<std::string> curFig;
        Args args;
        bool bursts;
        bool waits;
        std::string warning; // empty: none
    } cases[] = {
        {"BOOM", {ScriptValue("CURFIG"), ScriptValue("continue")}, true, false, ""},
        {"BOOM", {ScriptValue("CURFIG"), ScriptValue("")}, true, true, ""},
        {"BOOM", {ScriptValue(5), ScriptValue("boom")}, true, true, ""},
        {"BOOM", {ScriptValue("curfig"), ScriptValue("bang")}, true, true, "EXPLODE BANG: unknown option (error 0x66)"},
        {"PLAYER", {ScriptValue("player")}, true, true, ""},
        {"BOOM", {ScriptValue("guard1"), ScriptValue("CONTINUE")}, false, false,
         "EXPLODE GUARD1: not the current figure (error 0x4c)"},
        {std::nullopt, {}, false, false, "EXPLODE CURFIG: not the current figure (error 0x4c)"},
        {"", {ScriptValue("BOOM")}, false, false, "EXPLODE BOOM: not the current figure (error 0x4c)"},
    };
    for (const auto& c : cases) {
        BlastGame g;
        // BOOM is the player here, so the case whose current figure is PLAYER bursts BOOM.
        g.w.setPlayerName("BOOM");
        g.p->curFig = c.curFig;
        // An unknown option is warned about but stops neither burst nor wait; a name other than
        // the current figure's stops both. Names and options match in either case, and warnings
        // show them in capitals.
        g.explode(c.args);
        EXPECT_EQ(g.boom->exploded, c.bursts) << c.warning;
        EXPECT_EQ(!g.w.fragments.empty(), c.bursts) << c.warning;
        EXPECT_EQ(static_cast<bool>(g.p->waitPred), c.waits) << c.warning;
        EXPECT_EQ(g.w.warnings, c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning});
    }
}

TEST(ExplosionsTest, ADeadFigureBurstsAndAMissingOneStillMakesTheCallerWait) {
    BlastGame g;
    // The figure moves from the living to the dead, so the statement has to find it there.
    g.w.deadFigures["BOOM"] = g.boom;
    g.w.figures.setValue(std::nullopt, "BOOM");
    g.explode();
    EXPECT_TRUE(g.boom->exploded);
    EXPECT_EQ(g.w.fragments.size(), 2U);

    BlastGame none;
    // NOBODY is the current figure, so the statement is not refused; no figure has that name, so
    // nothing bursts, yet the wait is set.
    none.p->curFig = "NOBODY";
    none.explode();
    EXPECT_TRUE(none.w.fragments.empty());
    EXPECT_TRUE(none.p->waitPred);
    EXPECT_TRUE(none.w.warnings.empty());
}

TEST(ExplosionsTest, AScriptResumesOneHundredFiftyTicksLater) {
    BlastGame g;
    g.game.vm->globals["_blown"] = ScriptValue(0);
    loadScriptText(g.game, "{BLOWUP\nEXPLODE\n_blown = 1\n}\n{GOON\nEXPLODE CURFIG CONTINUE\n_blown = 2\n}\n");
    ScriptContext ctx;
    ctx.curFig = "BOOM";
    const std::int64_t start = g.game.vm->tick;
    // The script runs up to EXPLODE within spawn, so the wait counts from start and must still
    // hold after 149 ticks.
    g.game.vm->spawn(ScriptValue("BLOWUP"), {}, ctx, true);
    g.game.vm->runTicks(149);
    EXPECT_EQ(g.game.vm->globals["_blown"], ScriptValue(0));
    while (g.game.vm->globals["_blown"] == ScriptValue(0) && g.game.vm->tick < start + 300) g.game.vm->tickOnce();
    // The counter has already moved on when tickOnce returns, hence the - 1.
    EXPECT_EQ(g.game.vm->tick - 1, start + 150); // it ran in the walk of that tick
    EXPECT_TRUE(g.boom->exploded);

    g.game.vm->spawn(ScriptValue("GOON"), {}, ctx, true);
    EXPECT_EQ(g.game.vm->globals["_blown"], ScriptValue(2)); // on in the same tick
}

TEST(ExplosionsTest, FragmentsBounceInsideTheirVolumeWithOneSoundATick) {
    BlastGame g;
    std::vector<std::string> asked;
    // Only the plain _METAL_HITS gets an answer, so the name with the area, asked first, has to
    // fall back to it.
    g.w.soundNameProbe = [&](const std::string& name) -> std::optional<std::int64_t> {
        asked.push_back(name);
        return name == "_METAL_HITS" ? std::optional<std::int64_t>(1) : std::nullopt;
    };
    // ROOM, volume 0, spans -1000 to 1000 in plan and 0 to 500 in height.
    const struct {
        Vec3i pos, vel;
        std::optional<std::int64_t> area;
        Vec3i wantPos, wantVel;
        std::size_t sounds;
    } cases[] = {
        {{0, 0, 10}, {0, 0, -2000}, 0, {0, 0, 10}, {0, 0, 1557}, 1},       // a hard landing loses speed
        {{0, 0, 10}, {0, 0, -1000}, 0, {0, 0, 10}, {0, 0, 760}, 1},        // a soft one does not
        {{0, 0, 10}, {0, 0, -1025}, 0, {0, 0, 10}, {0, 0, 681}, 1},        // -1025 counts as hard
        {{0, 0, 10}, {0, 0, -2000}, std::nullopt, {0, 0, -186}, {0, 0, -2240}, 0}, // no volume, no bounds
        {{0, 0, 10}, {0, 0, -2000}, 99, {0, 0, -186}, {0, 0, -2240}, 0},           // a volume the level lacks
        {{990, 0, 10}, {3000, 0, -2000}, 0, {990, 0, 10}, {-3000, 0, 1557}, 1},     // two walls, one sound
        {{0, 0, 100}, {-1000, 512, 256}, 0, {-98, 50, 125}, {-1000, 512, 16}, 0},   // free flight
    };
    // A tick moves a fragment by 25/256 of its velocity, rounded down: -2000 gives -195.3, so a
    // height of 10 becomes -186. Gravity takes 240 from the upward speed. A blocked axis keeps its
    // position and turns its speed round: 1000 - 240 = 760. A hard landing first keeps about nine
    // tenths: 2000 becomes 1797 and ends as 1557, 1025 becomes 921 and ends as 681.
    for (const auto& c : cases) {
        g.w.fragments = {fragmentAt(c.pos, c.vel, c.area)};
        const std::size_t before = g.w.soundLog.size();
        asked.clear();
        stepFragments(g.w);
        const Fragment& f = *g.w.fragments[0];
        EXPECT_EQ(f.pos, c.wantPos) << c.vel[2];
        EXPECT_EQ(f.vel, c.wantVel) << c.vel[2];
        EXPECT_EQ(f.angle, 15);
        EXPECT_EQ(g.w.soundLog.size() - before, c.sounds) << c.vel[2];
        if (c.sounds != 0) {
            EXPECT_EQ(asked.front(), "_METAL_HITS_ROOM");
        }
    }
}

TEST(ExplosionsTest, FragmentsExpireByTheGameClock) {
    BlastGame g;
    g.game.vm->tick = 100; // doubled: 200
    auto late = fragmentAt({0, 0, 100}, {0, 0, 0}, std::nullopt);
    // An end below the clock has passed, an end equal to it has not: 199 is over at 200, while 200
    // is not.
    late->end = 199;
    auto due = fragmentAt({0, 0, 100}, {0, 0, 0}, std::nullopt);
    due->end = 200;
    g.w.fragments = {late, due};
    stepFragments(g.w);
    EXPECT_EQ(late->end, 0);
    EXPECT_EQ(g.w.fragments.size(), 2U); // it goes at the start of the next tick
    stepFragments(g.w);
    EXPECT_EQ(g.w.fragments, std::vector<std::shared_ptr<Fragment>>{due});
    EXPECT_EQ(due->angle, 30);

    // A frozen show holds the clock: frozen since tick 50, the fragment due at 120 stays.
    g.game.vm->tick = 400;
    // The frozen clock reads twice 50, so an end of 100 has not passed; the running clock would
    // read 800 and end the fragment.
    g.w.show.frozenSince = 50;
    due->end = 100;
    stepFragments(g.w);
    EXPECT_EQ(due->end, 100);
}

TEST(ExplosionsTest, FragmentsAreDrawnSpunAboutXUnlessTooNear) {
    BlastGame g;
    const Camera cam = g.w.data.cameras.at("CAM1"); // at (0, -500, 100) looking along +y
    auto f = fragmentAt({5, 1000, 20}, {0, 0, 0}, std::nullopt);
    f->rel = {{0, 10, 0}, {0, 0, 10}, {10, 0, 0}};
    f->mesh.verts = f->rel;
    // A quarter turn about x takes +y to +z and +z to -y: the first corner rises to 30, the second
    // comes back to y = 990, and the third, on the axis, stays.
    f->angle = 90;
    const std::optional<DrawFigure> draw = fragmentDrawable(f, cam);
    ASSERT_TRUE(draw);
    EXPECT_EQ(draw->name, "SHRAPNEL");
    EXPECT_EQ(draw->mesh.get(), &f->mesh);
    EXPECT_TRUE(draw->anim.empty());
    const Vec3 want[] = {{5, 1000, 30}, {5, 990, 20}, {15, 1000, 20}};
    ASSERT_EQ(draw->world.size(), 3U);
    for (std::size_t i = 0; i < 3; ++i)
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(draw->world[i][a], want[i][a], 1e-9) << i << a;

    // A corner exactly 200 in front of the camera hides the fragment; one unit farther it shows.
    auto nearOne = fragmentAt({0, -290, 0}, {0, 0, 0}, std::nullopt);
    // The nearest corner is at y = -290 - 10 = -300, exactly 200 from the camera at -500. One
    // corner that near is enough to hide the whole fragment.
    nearOne->rel = {{0, -10, 0}, {0, 10, 0}, {5, 0, 0}};
    auto farOne = fragmentAt({0, -289, 0}, {0, 0, 0}, std::nullopt);
    farOne->rel = nearOne->rel;
    EXPECT_FALSE(fragmentDrawable(nearOne, cam));
    EXPECT_TRUE(fragmentDrawable(farOne, cam));
    g.w.fragments = {nearOne, f, farOne};
    const std::vector<DrawFigure> all = fragmentDrawables(g.w, cam);
    ASSERT_EQ(all.size(), 2U);
    EXPECT_EQ(all[0].mesh.get(), &f->mesh);
    EXPECT_EQ(all[1].mesh.get(), &farOne->mesh);
}

TEST(ExplosionsTest, TheSceneShowsTheFragmentsInPlaceOfTheFigure) {
    BlastGame g;
    // This puts the burst 1000 in front of the camera. One step carries a fragment about 440 at
    // most (4505 * 25 / 256), so even one flying at the camera stays beyond the 200 limit.
    g.boom->pos = Vec3{0, 500, 0};
    g.explode({ScriptValue("CURFIG"), ScriptValue("CONTINUE")});
    const auto before = g.w.fragments[0]->pos;
    g.w.step();
    EXPECT_NE(g.w.fragments[0]->pos, before);
    const auto contents = sceneContents(g.w, "CAM1");
    ASSERT_TRUE(contents);
    std::vector<std::string> names;
    for (const DrawFigure& d : contents->figures) names.push_back(d.name);
    EXPECT_EQ(std::count(names.begin(), names.end(), "SHRAPNEL"), 2);
    EXPECT_EQ(std::count(names.begin(), names.end(), "BOOM"), 0);
}

TEST(ExplosionsTest, AClockAtTheTopOfTheRangeWrapsWithoutFault) {
    BlastGame g;
    // Twice this tick and this tick plus 150 both pass INT64_MAX, and signed overflow is undefined
    // in C++, so the code must wrap or saturate on purpose. Wrapped, the doubled clock reads -12;
    // the wake stops at INT64_MAX, still 5 ticks away.
    g.game.vm->tick = INT64_MAX - 5;
    g.explode();
    ASSERT_EQ(g.w.fragments.size(), 2U);
    ASSERT_TRUE(g.p->waitPred);
    EXPECT_FALSE(g.p->waitPred()); // the wake saturates at the top: never reached early
    stepFragments(g.w);
    EXPECT_EQ(g.w.fragments.size(), 2U);
}
