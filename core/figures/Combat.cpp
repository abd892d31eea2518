/*
 * Works out what a hit does to a figure: damage, armour, stimuli to scripts, sounds, recoil and
 * death. resolveHit runs the sequence, HitRun sends its stimuli and writes the log entry, and the
 * functions at the end start script code and access integer fields of a figure's object record.
 * That record is the shared state: a started script may change it, so resolveHit reads field 0
 * again at several points.
 */
#include "core/script/ScriptMath.hpp"
#include "core/figures/Combat.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

#include "core/audio/SoundEffects.hpp"
#include "core/data/GameText.hpp"
#include "core/figures/Figure.hpp"
#include "core/figures/WeaponContact.hpp"
#include "core/items/FigureHull.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

namespace {

constexpr std::array<std::int64_t, 3> kEnergyThresholds{75, 50, 25};

std::optional<std::int64_t> difficultyGlobal(const ScriptVM& vm) {
    const auto it = vm.globals.find(std::string_view("_difficulty_level"));
    if (it == vm.globals.end() || !it->second.isInt()) return std::nullopt;
    return it->second.asInt();
}

void playSound(World& world, const std::string& name, const std::shared_ptr<Figure>& at) {
    const std::int64_t index = resolveSoundName(world, name);
    if (index >= 0) playEffect(world, index, 255, 0, false, 1, at, nullptr);
}

void holdAI(Figure& figure) {
    figure.hold = ScriptMath::add(figure.hold, 1);
    if (figure.aiProc && !figure.aiProc->done) figure.aiProc->suspended = true;
}

// One hit's stimuli and its log entry.
class HitRun {
public:
    // Keeps references to the caller's pointers, so it must not outlive the call that made it.
    HitRun(World& world, ScriptVM& vm, const std::shared_ptr<Figure>& target, const std::shared_ptr<Figure>& attacker)
        : world_(world), vm_(vm), target_(target), attacker_(attacker) {}

    bool send(const Figure& to, const std::string& label, std::int64_t value) {
        if (!sendStimulus(world_, to, label, value)) return false;
        labels_.push_back(label);
        return true;
    }

    std::string attackerMotion() const {
        return attacker_ && attacker_->motion ? *attacker_->motion : std::string("Unknown");
    }

    void log() {
        world_.hits.push_back(World::Hit{vm_.tick, attacker_ ? std::optional<std::string>(attacker_->name) : std::nullopt,
                                         target_->name, attackerMotion(), labels_.empty() ? std::string() : labels_.back()});
    }

private:
    World& world_;
    ScriptVM& vm_;
    const std::shared_ptr<Figure>& target_;
    const std::shared_ptr<Figure>& attacker_;
    std::vector<std::string> labels_;
};

std::shared_ptr<Figure> enemyFigure(World& world, const Figure& figure) {
    return figure.enemy ? world.makeFigure(figure.enemy) : nullptr;
}

// The recoil motion for the zone the target's assets have: the one asked for, else the top one of its side.
std::optional<std::string> recoilMotion(const Figure& target, const std::string& zone, bool strong) {
    if (!target.assets) return std::nullopt;
    const std::string wanted = std::string(strong ? "SUPER_REC" : "RECOIL") + "_" + zone;
    if (target.assets->assets.motion(wanted)) return wanted;
    // A strong hit falls back to the plain RECOIL motion too. zone must not be empty, since its
    // last letter picks the side.
    const std::string fallback = zone.back() == 'L' ? "RECOIL_TL" : "RECOIL_TR";
    if (target.assets->assets.motion(fallback)) return fallback;
    return std::nullopt;
}

} // namespace

// Goes from the early exits to the damage sums, then stimuli, recoil and death. Without a VM or a
// target nothing happens, while attacker may be null and is tested before use.
void resolveHit(World& world, const std::shared_ptr<Figure>& target, const std::shared_ptr<Figure>& attacker,
                std::int64_t strength, std::int64_t kind, std::int64_t zone, bool strong) {
    const auto vm = world.vm.lock();
    if (!vm || !target) return;
    const std::optional<std::string> zoneName =
        zone >= 0 && zone <= 5 ? std::optional<std::string>(hitZoneNames[static_cast<std::size_t>(zone)]) : std::nullopt;
    const auto player = world.player();
    const bool targetIsPlayer = player && player == target;
    const std::string tMat = material(world, *target).value_or("None");
    HitRun hit(world, *vm, target, attacker);

    // Such an attacker does no damage; unless the target is invulnerable, it is told the strength
    // as a hit for zero. Standing ahead of the field 0 test, this also logs hits on targets
    // already down.
    if (attacker && (GameText::upper(attacker->name) == "ELITE" || GameText::upper(attacker->type) == "ELITE")) {
        if (!target->invulnerable) hit.send(*attacker, "HIT_PLAYER_FOR_ZERO", strength);
        hit.log();
        return;
    }
    // Field 0 is what damage is taken from; below 1 the figure is down and the hit leaves no
    // trace, not even in the log.
    if (recordInt(world, *target, 0) < 1) return;

    if (attacker && target->bouncy && !target->invulnerable) {
        const IMat3 m = headingMatrix(world, *attacker);
        target->vx = ScriptMath::sub(target->vx, m[1][0]);
        target->vy = ScriptMath::sub(target->vy, m[1][1]);
        target->vz = ScriptMath::sub(target->vz, m[1][2]);
    }

    const std::optional<std::int64_t> d = difficultyGlobal(*vm);
    std::int64_t term = 0;
    // With strength 20 and difficulty 2, the player faces 28 and another figure 12. At difficulty
    // 0, or with none set, it is 16 and 20, before armour.
    if (!targetIsPlayer) term = d ? ScriptMath::mul(-4, *d) : 0;
    else term = d && *d != 0 ? ScriptMath::mul(4, *d) : -4;
    const std::int64_t damage = ScriptMath::add(strength, term);

    if (target->invulnerable || damage < 1) {
        if (const auto enemy = enemyFigure(world, *target)) hit.send(*enemy, "HIT_PLAYER_FOR_ZERO", damage);
        hit.send(*target, "HIT_FOR_ZERO", damage);
        std::string sound = "_BLOCK_" + tMat;
        if (attacker) sound.append("_").append(material(world, *attacker).value_or("None"));
        playSound(world, sound, nullptr);
        hit.log();
        return;
    }

    const std::int64_t armour = propOverride(world, *target, kind == 1 ? "ENERGY_ARMOR" : "IMPACT_ARMOR", 0);
    // Armour can bring this to 0, and the hit still goes on to stimuli and recoil, unlike a
    // blocked one.
    const std::int64_t dealt = std::max<std::int64_t>(ScriptMath::sub(damage, armour), 0);

    // before is kept for the threshold test further down. Field 0 may fall below 0, while field 7
    // stops there.
    const std::int64_t before = recordInt(world, *target, 0);
    setRecordInt(world, *target, 0, ScriptMath::sub(before, dealt));
    setRecordInt(world, *target, 7, std::max<std::int64_t>(ScriptMath::sub(recordInt(world, *target, 7), dealt), 0));

    // Read before stopMotion, because a label further down names the motion the hit interrupted. A
    // DIE motion still playing is not stopped.
    const std::string targetMotion = target->motion.value_or("");
    const bool dying = target->motion == "DIE" && !target->finished;
    if (!dying) target->stopMotion();

    if (kind == 1) {
        hit.send(*target, "ENERGY_DAMAGE", dealt);
        if (targetIsPlayer) {
            if (const auto enemy = enemyFigure(world, *target))
                hit.send(*enemy, recordInt(world, *target, 0) >= 1 ? "PLAYER_ENERGY_DAMAGE" : "KILLED_PLAYER", dealt);
        }
    }

    // Becomes true just when there is an attacker and the target is the player, so later uses of
    // *attacker under it need no test of their own.
    bool playerHit = false;
    if (attacker) {
        const std::string aMat = material(world, *attacker).value_or("None");
        const std::string camera = world.currentCamera().value_or("None");
        playSound(world, "_" + aMat + "_HITS_" + tMat + "_" + camera, target->pos ? target : nullptr);
        if (targetIsPlayer) {
            playerHit = true;
            if (recordInt(world, *target, 0) < 1) holdAI(*attacker);
        }
    }

    if (recordInt(world, *target, 0) >= 1) {
        if (zoneName) {
            // The label with the motion is tried first; the plain zone label is sent if that one
            // was not taken.
            if (!hit.send(*target, "GOT_HIT_" + *zoneName + "_" + targetMotion, dealt))
                hit.send(*target, "GOT_HIT_" + *zoneName, dealt);
        }
        hit.send(*target, "GOT_HIT", dealt);
        for (const std::int64_t t : kEnergyThresholds) {
            // Picks the thresholds this hit crossed: from 80 down to 45 gives 75 and 50 but not
            // 25, and a start at exactly 75 counts as crossing.
            if (before < t || recordInt(world, *target, 0) >= t) continue;
            hit.send(*target, "MY_HPS_" + std::to_string(t), dealt);
            if (playerHit) hit.send(*attacker, "PLAYERS_HPS_" + std::to_string(t), dealt);
        }
        const bool toPlayer = targetIsPlayer && attacker;
        if (strong && !targetIsPlayer) hit.send(*target, "SUPER_RECOIL", dealt);
        if (strong && toPlayer) hit.send(*attacker, "PLAYER_SUPER_RECOILED", dealt);
        if (toPlayer) {
            hit.send(*attacker, "HIT_PLAYER", dealt);
            hit.send(*attacker, "HIT_PLAYER_" + hit.attackerMotion(), dealt);
        }
        // Field 3 is set to 1 once a recoil starts, so another cannot begin while it is non-zero.
        // recoilId is read after setMotion, so it goes with the motion just started.
        if (!dying && recordInt(world, *target, 3) == 0 && zoneName) {
            if (const auto recoil = recoilMotion(*target, *zoneName, strong); recoil && !target->go) {
                target->manualControl = false;
                target->confront.reset();
                target->setMotion(*recoil, false, false, false, false);
                target->taskName = *recoil;
                target->recoilId = target->motId;
                setRecordInt(world, *target, 3, 1);
            }
        }
    }

    spawnFigureBlock(world, *target, GameText::upper(target->type) + "_WOUNDS");

    // Tested afresh, because scripts started above may have changed field 0.
    if (recordInt(world, *target, 0) < 1) {
        if (playerHit) hit.send(*attacker, "KILLED_PLAYER", dealt);
        holdAI(*target);
        target->invulnerable = true;
        spawnFigureBlock(world, *target, GameText::upper(target->name) + "_DEATH");
    }
    hit.log();
}

bool sendStimulus(World& world, const Figure& figure, const std::string& label, std::int64_t value) {
    // A probe takes the place of the script start, and its answer is what the caller sees.
    if (world.labelProbe) return world.labelProbe(figure.name, label, value);
    const auto vm = world.vm.lock();
    if (!vm) return false;
    // The bounded start: a stimulus whose script hits its own figure again nests only so deep.
    const auto process = vm->spawnAt(figure.name + "_STIMULUS", label, {ScriptValue(value)},
                                     ScriptContext{figure.name, std::nullopt, "level"}, "level");
    return process != nullptr;
}

// No VM, a short record or a non-integer field all read as 0, so resolveHit takes a figure with an
// empty record for one already down.
std::int64_t recordInt(World& world, const Figure& figure, std::size_t index) {
    const auto vm = world.vm.lock();
    if (!vm) return 0;
    const auto record = vm->objectRecord(world.objectKey(figure.name));
    return index < record.size() && record[index].isInt() ? record[index].asInt() : 0;
}

void setRecordInt(World& world, const Figure& figure, std::size_t index, std::int64_t value) {
    const auto vm = world.vm.lock();
    if (!vm) return;
    const std::string key = world.objectKey(figure.name);
    auto record = vm->objectRecord(key);
    if (index >= record.size()) return;
    record[index] = ScriptValue(value);
    // record is an edited copy, so nothing changes until it is stored here, in the form
    // guardGodWrite hands back.
    vm->objects[key] = vm->guardGodWrite(key, std::move(record));
}

std::optional<std::string> material(const World& world, const Figure& figure) {
    // The lock covers the reading of the shared property table; the result is a string of its own,
    // usable after the unlock.
    std::lock_guard guard(world.resources->lock());
    const auto& props = world.resources->figureProps();
    const auto type = props.find(GameText::upper(figure.type));
    if (type == props.end()) return std::nullopt;
    const auto values = type->second.find("MATERIAL");
    if (values == type->second.end() || values->second.empty()) return std::nullopt;
    return GameText::upper(pyStr(values->second.front()));
}

bool spawnFigureBlock(World& world, const Figure& figure, const std::string& block) {
    // The probe hears of the block even if no such block exists, and unlike labelProbe it does not
    // replace the start.
    if (world.blockProbe) world.blockProbe(figure.name, block);
    const auto vm = world.vm.lock();
    if (!vm || !vm->blocks.count(block)) return false;
    vm->spawn(ScriptValue(block), {}, ScriptContext{figure.name, std::nullopt, "level"}, true, "level");
    return true;
}

} // namespace tarnveil
