#include "core/data/GameText.hpp"
#include "core/figures/Figure.hpp"
#include "core/script/ScriptValue.hpp"
#include "core/world/World.hpp"
#include "core/world/WorldAssets.hpp"

namespace tarnveil {

void World::applyFigureRecord(Figure& figure, const ObjRec& record) {
    const std::string recorded = record.motion();
    if (!recorded.empty()) {
        if (!figure.setMotion(GameText::upper(recorded), true, false, false, false)) {
            warnOnce("resume: " + figure.name + ": motion " + pyReprString(recorded) + " not found");
        } else if (figure.pos && figure.frames && !figure.frames->empty()) {
            (*figure.pos)[2] -= figure.frames->front().pos[2];
        }
    }

    const std::int64_t flags = record.flags();
    figure.gravity = (flags & ObjRec::flagGravity) != 0;
    figure.noCollide = (flags & ObjRec::flagCollisions) != 0;
    figure.hidden = (flags & ObjRec::flagHidden) != 0;
    figure.invulnerable = (flags & ObjRec::flagInvulnerable) != 0;
    figure.bouncy = (flags & ObjRec::flagBouncy) != 0;
    figure.combat = (flags & ObjRec::flagCombat) != 0;

    figure.teeter = record.teeter();
    figure.zCap = record.zCap();
    if (!figure.assets || record.foot() != figure.assets->footOffset) figure.footOverride = record.foot();

    if (figure.motion && !figure.currentMotionLoops() && record.motionTask() == 0) figure.holdLastFrame();
    if (record.hp() < 1 && figure.motion == "DIE") figure.holdDeathPose();

    const auto velocity = record.velocity();
    figure.vx = velocity[0];
    figure.vy = velocity[1];
    figure.vz = velocity[2];

    const std::int64_t e = record.enemy();
    if (data.objectTag(e) == "PLAY") {
        figure.enemy = "PLAYER";
    } else {
        figure.enemy = data.objectName(e);
    }
    figure.avoid.clear();
    for (const auto& [waypoint, radius] : record.avoid()) {
        figure.avoid.emplace_back(data.objectName(waypoint).value_or(""), radius);
    }
}

} // namespace tarnveil
