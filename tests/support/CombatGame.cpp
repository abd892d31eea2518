/*
 * Extends the small game with what fight and missile tests need, gathering figure types, script
 * text, waypoints and sounds in one GameBuilder. Each figure type starts from the same base body,
 * and its added motions come from one generator of still frames. Placing a figure is a separate,
 * later step: it works on a World whose resources must already know the type.
 */
#include "tests/support/CombatGame.hpp"

namespace tarnveil::fixtures {

namespace {

// A motion of still frames (every limb at rest) with the root angles given per frame.
MotionWriter stillMotion(const std::string& name, int frames, IVec3 rootAngle = {0, 0, 0}, int kind = 0,
                         int strength = 0) {
    MotionWriter w;
    w.motion.name = name;
    w.motion.frameTime = 1;
    w.motion.kind = kind;
    w.motion.strength = strength;
    w.motion.strikeLimb = 0;
    // Each frame holds the same root angle and three zero limb angles, so nothing moves between
    // frames and only the frame count sets a motion's length.
    for (int i = 0; i < frames; ++i) w.motion.frames.push_back({{0, 0, 0}, rootAngle, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}});
    return w;
}

FigureWriter fighter(const std::string& type) {
    FigureWriter f = GameBuilder::figureType(type);
    f.limbs.push_back({"RTHAND", 0, {0, 0, 0}, {0, 0, 0}, 6, {3, 0, 0}});
    f.col = std::vector<ColVolume>{{0, 0, 60}, {1, 1, 80}, {9, 0, 500}};
    // Taken by reference so that the pushes below land in the figure's own first motion file.
    auto& motions = f.motionFiles.front().second;
    motions.push_back(stillMotion("ATK_9", 9, {}, 1, 10));
    motions.push_back(stillMotion("ATK_8", 8, {}, 1, 10));
    motions.push_back(stillMotion("ATK_HARD", 9, {}, 1, 20));
    // The root angle carries the guard: the first component is the top row and the second the
    // middle row, with one byte for each side. 0x0202 is therefore guard 2 on both sides, and
    // 0x0101 below is guard 1 on both.
    motions.push_back(stillMotion("GUARD_TOP", 2, {0x0202, 0, 0}));
    motions.push_back(stillMotion("OPEN_MID", 2, {0, 0x0101, 0}));
    for (const char* recoil : {"RECOIL_TL", "RECOIL_TR", "RECOIL_ML", "SUPER_REC_MR"}) motions.push_back(stillMotion(recoil, 3));
    motions.push_back(stillMotion("PUT_DOWN_RTHAND", 3));
    return f;
}

} // namespace

GameBuilder combatGame() {
    GameBuilder g = GameBuilder::smallGame();
    g.figures.push_back(fighter("FIGHTER"));
    g.figures.push_back(fighter("MIRROR"));
    FigureWriter brute = fighter("BRUTE");
    // Assigning replaces the whole motion list, so the guards, recoils and other attacks are gone,
    // while the limbs and collision volumes from fighter() remain.
    brute.motionFiles.front().second = {stillMotion("STAND", 2), stillMotion("WALK", 2), stillMotion("ATK_9", 9, {}, 1, 10)};
    g.figures.push_back(brute);

    // Appended, so the entries the small game already has in this script are kept; COMBAT.SCP
    // below is set as a whole.
    g.scripts["FIGURES.SCP"] += "{FIGHTER\n<EXTENT = 10 10 40>\n<MATERIAL = \"flesh\">\n<ON_RTHAND = 0 0 0 100 0 0 0>\n}\n"
                                "{NAMED\n<ON_RTHAND = 0 0 0 50LENGTH>\n}\n"
                                "{MIRROR\n<EXTENT = 10 10 40>\n<IS_REFLECTIVE = 1>\n}\n";
    g.scripts["COMBAT.SCP"] = "{BOLT\n<EXTENT = 3 3 3>\n}\n"
                              "{GLANCER\n<EXTENT = 3 3 3>\n<IS_REFLECTIVE = 1>\n}\n"
                              "{BALLBOLT\n<EXTENT = 3 3 3>\n<IS_BOUNCY = 1>\n<ELASTICITY = 0>\n}\n";
    g.levelScripts["TITLE"].push_back("COMBAT.scr");

    LevelFileWriter& title = g.levels["TITLE"];
    // Both corners are equal, which makes the waypoint a point without size. GUN and FAR differ
    // only in y, from -800 to 800, so a straight shot between them covers 1600 units.
    title.object("WAYP", "GUN", {0, -800, 100}, {0, -800, 100});
    title.object("WAYP", "FAR", {0, 800, 100}, {0, 800, 100});
    g.defs.sounds2.push_back("_BOLT_FIRE = _STEP");
    g.defs.sounds2.push_back("_BOLT_TRAVEL = _DOOR");
    g.defs.sounds2.push_back("_METAL_CLANK = _DOOR");
    return g;
}

std::shared_ptr<Figure> standingFigure(World& world, const std::string& name, const std::string& type, const Vec3& at,
                                       double heading) {
    auto f = std::make_shared<Figure>(name, type, world.resources->worldAssets(type), 512, 200);
    // Position and heading are set before the motion starts and before the World gets the figure,
    // so it is never stored half placed.
    f->pos = at;
    f->heading = heading;
    f->setMotion("STAND", true, false, true, false);
    world.figures.setValue(f, name);
    return f;
}

} // namespace tarnveil::fixtures
