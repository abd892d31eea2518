/*
 * Turns one tick of player input into at most a few changes of the player figure's motion, heading
 * and combat mode. stepPlayer first empties the key queue, then leaves early if something else
 * moves the figure, and only then weighs the input against the motion now playing. Combat toggles
 * come first because the stance and the meaning of held keys depend on the mode; queued actions
 * come next, and held keys or movement input decide the motion last. The use key looks for script
 * blocks by names built from touched triggers and held items.
 */
#include "core/figures/PlayerControl.hpp"

#include <algorithm>
#include <set>
#include <string_view>

#include "core/data/GameText.hpp"
#include "core/figures/Figure.hpp"
#include "core/figures/FigureMotion.hpp"
#include "core/items/FigureHull.hpp"
#include "core/items/Hands.hpp"
#include "core/items/Item.hpp"
#include "core/screens/KeyAction.hpp"
#include "core/screens/Options.hpp"
#include "core/script/ScriptProcess.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/IntegerGeometry.hpp"
#include "core/world/LevelChange.hpp"
#include "core/world/World.hpp"
#include "core/world/WorldAssets.hpp"

namespace tarnveil {

namespace {

bool hasMotion(const Figure& figure, const std::string& name) {
    return figure.assets && figure.assets->assets.motion(name) != nullptr;
}

// The player's stance: ATK_STAND in combat when the type has it, else STAND.
std::string idleMotion(const Figure& figure) {
    return figure.combat && hasMotion(figure, "ATK_STAND") ? "ATK_STAND" : "STAND";
}

// A process that is still attached but done no longer blocks the player.
bool busy(const Figure& figure) { return figure.aiProc && !figure.aiProc->done; }

// Keys that do not turn give 0, so stepPlayer can add up the result for all held keys.
int turnDirection(std::int64_t scan) {
    for (const auto& [code, direction] : turnKeyDirections) {
        if (code == scan) return direction;
    }
    return 0;
}

// May the current motion be cut short by the input of this tick?
bool mayCut(const Figure& p, bool steady, bool locoStart, const std::string& cur) {
    if (p.finished) return true;
    // steady is false only on the tick where input begins after an idle one, so holding a key does
    // not cut the motion again and again.
    if (steady) return false;
    if (p.frozen && !p.stopped) return true;
    if (p.noIdle || locoStart) return true;
    // Script motions that loop without being waited for may be cut, except these three reactions.
    return p.unwaited && p.loop && cur != "RECOIL" && cur != "DIE" && cur != "SUPER_REC";
}

// The first block of the names that the scripts define, started for the figure holding the item.
std::optional<std::string> spawnFirst(World& world, const Figure& figure, const Item& item,
                                      const std::vector<std::string>& names) {
    // Needs a live VM; useAction checks for one before it calls this.
    const auto attached = world.vm.lock();
    // An item whose name equals its type yields the same block name twice, so repeats are dropped
    // before the lookup.
    for (const std::string& block : uniqueNames(names)) {
        if (!attached->blocks.count(block)) continue;
        attached->spawn(ScriptValue(block), {}, ScriptContext{figure.name, item.key, "level"}, true);
        return block;
    }
    return std::nullopt;
}

} // namespace

std::vector<std::string> uniqueNames(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const std::string& name : names) {
        if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
    }
    return out;
}

std::optional<std::string> heldKeyMotion(World& world, const Figure& figure) {
    std::optional<std::string> turning;
    // The newest key sits at the back of keysHeld, hence the reverse walk. A turning motion is
    // only remembered as a fallback: with a walk key held and a turn key pressed later, the walk
    // is still returned, and stepPlayer uses the turn key to bend its heading.
    for (auto scan = world.keysHeld.rbegin(); scan != world.keysHeld.rend(); ++scan) {
        const auto a = Keys::action(static_cast<int>(*scan), static_cast<int>(world.keyMods), figure.combat, figure.motion);
        if (!a || a->kind() != KeyAction::Kind::motion) continue;
        std::string n = GameText::upper(a->text());
        if (inMotionSet(turnMotions, n) || n == "ATK_M4" || n == "ATK_M6") {
            if (!turning) turning = std::move(n);
            continue;
        }
        return n;
    }
    return turning;
}

bool toggleCombat(World& world, Figure& figure) {
    // The mode flips before the name is built, so the block matches the mode just entered.
    figure.combat = !figure.combat;
    const std::string block = figure.name + "_" + (figure.combat ? "ENTER" : "LEAVE") + "_COMBAT";
    std::string alt = block;
    // The type's block is the fallback: for a figure GUARD_2 of type GUARD, GUARD_2_ENTER_COMBAT
    // is tried before GUARD_ENTER_COMBAT.
    if (const auto at = alt.find(figure.name); at != std::string::npos) alt.replace(at, figure.name.size(), figure.type);
    const bool ok = spawnLevelBlock(world, figure, block, nullptr) || spawnLevelBlock(world, figure, alt, nullptr);
    world.keyLog.push_back({world.vmTick(), "combat", LogValue::boolean(figure.combat)});
    return ok;
}

std::vector<std::string> touchedTriggers(World& world, Figure& figure) {
    std::vector<std::string> names;
    if (!figure.area) return names;
    const FloorProbe probe = floorProbe(world, figure);
    for (const std::int64_t index : world.triggersInBox(*figure.area)) {
        if (index < 0 || index >= static_cast<std::int64_t>(world.data.triggers.size())) continue;
        const Trigger& t = world.data.triggers[static_cast<std::size_t>(index)];
        bool touches = true;
        // The boxes must overlap on all three axes, and equal bounds count: a trigger from 0 to 10
        // touches a hull from 10 to 20.
        for (int k = 0; k < 3; ++k) touches = touches && t.lo[k] <= probe.hi[k] && probe.lo[k] <= t.hi[k];
        if (touches) names.push_back(t.name);
    }
    return names;
}

std::optional<std::string> useAction(World& world, Figure& figure) {
    if (!world.vm.lock()) return std::nullopt;
    std::vector<std::shared_ptr<Item>> held;
    for (const char* slot : {"LTHAND", "RTHAND"}) {
        if (auto item = heldIn(world, figure, slot)) held.push_back(std::move(item));
    }
    const auto found = [&](std::string block) {
        world.keyLog.push_back({world.vmTick(), "use", LogValue::text(block)});
        return std::optional<std::string>(std::move(block));
    };
    // For a trigger DOOR and a held KEY_1 of type KEY the order is DOOR_KEY_1_USE, DOOR_KEY_USE,
    // KEY_DOOR_USE, then DOOR_USE. A trigger's own block therefore wins over item blocks of later
    // triggers, and KEY_1_USE and KEY_USE are tried only after all triggers. The left hand goes
    // before the right.
    for (const std::string& x : touchedTriggers(world, figure)) {
        for (const auto& item : held) {
            if (auto block = spawnFirst(world, figure, *item,
                                        {x + "_" + item->name + "_USE", x + "_" + item->type + "_USE",
                                         item->type + "_" + x + "_USE"}))
                return found(*block);
        }
        if (spawnLevelBlock(world, figure, x + "_USE", nullptr)) return found(x + "_USE");
    }
    for (const auto& item : held) {
        if (auto block = spawnFirst(world, figure, *item, {item->name + "_USE", item->type + "_USE"}))
            return found(*block);
    }
    return std::nullopt;
}

void stepPlayer(World& world) {
    const auto player = world.player();
    std::vector<KeyAction> actions = std::move(world.keyPending);
    // A moved-from vector has no guaranteed content, so it is cleared to start the next tick's
    // queue empty.
    world.keyPending.clear();
    // Done before idle is worked out, so keys held under a monitor or open options screen do not
    // count as input.
    if (world.monitor() || (world.options() && !world.options()->closed)) world.keysHeld.clear();

    const World::PlayerInput& input = world.playerInput;
    const bool idle = input.forward == 0 && input.turn == 0 && !input.attack && actions.empty() && world.keysHeld.empty();
    bool steady = true;
    if (idle) {
        world.inputWasActive = false;
    } else {
        steady = world.inputWasActive;
        world.inputWasActive = true;
    }

    if (!player) return;
    Figure& p = *player;
    // The queue is already taken at this point, so key actions that arrive while the figure walks
    // for a script, runs a process or falls are lost rather than saved up.
    if (!p.pos || p.go || busy(p) || p.falling || p.vz != 0 || p.hold != 0) return;

    // The stance follows the mode when the figure stands.
    for (auto a = actions.begin(); a != actions.end();) {
        if (a->kind() != KeyAction::Kind::combatToggle) {
            ++a;
            continue;
        }
        a = actions.erase(a);
        toggleCombat(world, p);
        if (p.motion == "STAND" || p.motion == "ATK_STAND") p.setMotion(idleMotion(p), true, false, true, false);
    }
    // The attack joins the queue behind the key actions, so an earlier action that ends the tick
    // keeps it from being reached.
    if (input.attack) actions.push_back(KeyAction::oneshot("shoot"));

    // Read after the toggles, since the key lookup depends on the combat mode.
    const auto keyMotion = heldKeyMotion(world, p);
    const bool hasInput = input.forward != 0 || input.turn != 0 || !actions.empty() || keyMotion.has_value();
    const std::string cur = p.motion.value_or("");
    const bool locoStart = keyMotion && inMotionSet(forwardBackMotions, *keyMotion) && !p.isBusyWith(*keyMotion);
    const bool free = mayCut(p, steady, locoStart, cur);

    // A pose frozen by a script holds until input comes.
    if (p.frozen && !p.stopped && !hasInput) return;

    const bool idleOrLocomotion = cur == "STAND" || cur == "ATK_STAND" || inMotionSet(locomotionMotions, cur);
    // Without input, a figure under manual control still goes on, so that a walk ends in the
    // stance below. One not under manual control is left to whatever set its motion.
    if (p.manualControl || idleOrLocomotion) {
        if (hasInput) {
            p.manualControl = true;
            if (free) p.setMotion("STAND", true, false, false, false);
        } else if (!p.manualControl) {
            return;
        }
    } else {
        // Other motions, such as those a script started, yield only to input that may cut them.
        if (!hasInput || !free) return;
        p.manualControl = true;
        p.setMotion("STAND", true, false, false, false);
    }

    // An attack or a hand motion plays out; then the stance returns.
    std::string c = p.motion.value_or("");
    if ((c.starts_with("ATK_") && !inMotionSet(locomotionMotions, c) && c != "ATK_STAND") ||
        handMotions().count(c)) {
        if (!p.finished) return;
        p.setMotion(idleMotion(p), true, false, false, false);
    }

    c = p.motion.value_or("");
    if (!inMotionSet(locomotionMotions, c) && c != "STAND" && c != "ATK_STAND" && c != "ATK_SHOOT" &&
        !inMotionSet(turnMotions, c))
        return;

    if (inMotionSet(forwardBackMotions, c)) {
        // Both sources are summed before the sign is taken, so opposite turns cancel and two turns
        // the same way still change the heading by just 4 degrees.
        std::int64_t t = input.turn;
        for (const std::int64_t scan : world.keysHeld) t += turnDirection(scan);
        p.heading += 4.0 * signOf(t);
    }

    for (const KeyAction& action : actions) {
        switch (action.kind()) {
        case KeyAction::Kind::motion:
        case KeyAction::Kind::oneshot: {
            const std::string n = GameText::upper(action.text());
            if (n == "SHOOT" || n == "ATK_SHOOT") {
                // The level block handles the shot; no motion is set here, and the tick ends
                // whether or not a block ran.
                spawnLevelBlock(world, p, p.name + "_ATK_SHOOT", nullptr);
                return;
            }
            if (hasMotion(p, n)) {
                p.setMotion(n, false, false, true, false);
                return;
            }
            world.warnOnce(p.type + " has no motion " + n);
            break;
        }
        case KeyAction::Kind::use: {
            const std::int64_t before = p.motId;
            useAction(world, p);
            // If the block took over the figure's movement or motion, the tick ends here so that
            // the choice below does not replace it.
            if (p.go || busy(p) || p.motId != before) return;
            break;
        }
        case KeyAction::Kind::pickup: pickUpOrPutDown(world, p); return;
        default: break;
        }
    }

    std::string want;
    if (keyMotion) want = *keyMotion;
    else if (input.forward > 0) want = input.run ? "RUN" : "WALK";
    else if (input.forward < 0) want = "WALK_BACK";
    else want = idleMotion(p);
    if (hasMotion(p, want)) {
        // A motion already playing is not set again, which would restart it on each tick the key
        // is held.
        if (p.motion != want) p.setMotion(want, true, false, true, false);
        return;
    }
    if (keyMotion) world.warnOnce(p.type + " has no motion " + *keyMotion);
}

} // namespace tarnveil
