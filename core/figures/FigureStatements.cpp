/*
 * Carries out script statements aimed at a figure. callFigure looks the name up in a fixed table
 * of rules, checks the argument count and an optional condition, then runs the handler, which
 * changes the figure directly or passes on to motion, combat or movement code. The checks come
 * first because handlers read required arguments without testing that they exist. Items and limb
 * holds refer to a figure by its name, so individualizeFigure has to change them together with it.
 */
#include "core/figures/FigureStatements.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "core/data/GameText.hpp"
#include "core/figures/Combat.hpp"
#include "core/figures/Confronting.hpp"
#include "core/figures/Figure.hpp"
#include "core/figures/GoStatement.hpp"
#include "core/figures/MotionStatements.hpp"
#include "core/items/FigureHull.hpp"
#include "core/items/Item.hpp"
#include "core/items/Physics.hpp"
#include "core/script/ScriptMath.hpp"
#include "core/script/ScriptProcess.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/DispatchCall.hpp"
#include "core/world/IntegerGeometry.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

namespace {

// The low 32 bits of a difference, sign-extended: heights the game keeps in 32-bit fields.
std::int64_t low32Difference(std::int64_t a, std::int64_t b) { return low32Signed(ScriptMath::sub(a, b)); }

// needs is the least number of arguments. A null condition leaves the decision to that count;
// handle has to be set, as callFigure calls it unchecked.
struct FigureRule {
    std::size_t needs = 0;
    bool (*condition)(const DispatchCall&) = nullptr;
    void (*handle)(const DispatchCall&) = nullptr;
};

void sparWithPlayer(const DispatchCall& c) {
    Figure& figure = *c.figure;
    // Set even when there is no player figure or the figure is the player; the mutual enemy names
    // below depend on that, this flag does not.
    figure.spar = true;
    const auto player = c.world.player();
    if (!player || player == c.figure) return;
    figure.enemy = "PLAYER";
    player->enemy = figure.name;
}

// Unlike stopUnlessDying, this cuts an unfinished DIE short too, and it does not set idleRequest.
void stopMotionStatement(const DispatchCall& c) {
    c.figure->confront.reset();
    c.figure->stopMotion();
}

// DAMAGE amount ["ENERGY"]: a hit without attacker or body zone; the first integer is the amount.
void damageStatement(const DispatchCall& c) {
    // Stays 0 if no argument is an integer, and the hit is still resolved with that amount.
    std::int64_t amount = 0;
    for (const ScriptValue& a : c.args) {
        if (!a.isInt()) continue;
        amount = a.asInt();
        break;
    }
    const bool energy = std::any_of(c.args.begin(), c.args.end(),
                                    [](const ScriptValue& a) { return a.isStr() && GameText::upperIs(a.str(), "ENERGY"); });
    if (!c.world.vm.lock()) return;
    resolveHit(c.world, c.figure, nullptr, amount, energy ? 1 : 0, 6, false);
}

void motionStatement(const DispatchCall& c) {
    std::vector<std::string> options;
    for (std::size_t i = 1; i < c.count(); ++i) options.push_back(c.upper(i));
    playMotion(c.world, c.figure, c.text(0), options, c.process);
}

// Built on the first call and shared afterwards; handlers are plain function pointers, so they
// cannot capture state. Names are matched exactly, in capitals. INVULNERABLE and COMBATMODE take a
// word other than ON as off, and TURN 90 lowers heading by 90 with no wrap at a full turn.
const std::unordered_map<std::string, FigureRule>& figureRules() {
    static const std::unordered_map<std::string, FigureRule> table{
        {"FLOATATHEIGHT", {1, nullptr, [](const DispatchCall& c) { floatAtHeight(c.world, *c.figure, c.args); }}},
        {"SETAI", {1, nullptr, [](const DispatchCall& c) { c.figure->aiType = c.upper(0); }}},
        {"INDIVIDUALIZE",
         {2, [](const DispatchCall& c) { return c.word(0, "CURFIG"); },
          [](const DispatchCall& c) { individualizeFigure(c.world, c.figure, c.upper(1), c.process); }}},
        {"ADDAVOIDANCEPOINT",
         {2, nullptr, [](const DispatchCall& c) { addAvoidancePoint(c.world, *c.figure, c.text(0), c.args[1]); }}},
        {"REMOVEAVOIDANCEPOINT",
         {1, nullptr, [](const DispatchCall& c) { removeAvoidancePoint(c.world, *c.figure, c.text(0)); }}},
        {"DEFINEENEMY", {1, nullptr, [](const DispatchCall& c) { c.figure->enemy = c.upper(0); }}},
        {"INVULNERABLE", {1, nullptr, [](const DispatchCall& c) { c.figure->invulnerable = c.word(0, "ON"); }}},
        {"COMBATMODE", {1, nullptr, [](const DispatchCall& c) { c.figure->combat = c.word(0, "ON"); }}},
        {"SPARWITHPLAYER", {0, nullptr, sparWithPlayer}},
        {"CONFRONTENEMY", {0, nullptr, [](const DispatchCall& c) { confrontEnemy(c.world, c.figure, c.process); }}},
        {"TURNTOENEMY",
         {0, nullptr,
          [](const DispatchCall& c) {
              // The presence of an argument selects 10.0; its value is not read.
              turnTowardEnemy(c.world, *c.figure, c.count() >= 1 ? std::optional<double>(10.0) : std::nullopt);
          }}},
        {"DAMAGE", {1, nullptr, damageStatement}},
        {"GO", {1, nullptr, [](const DispatchCall& c) { startGo(c.world, c.figure, c.args, c.process); }}},
        {"FACE", {1, nullptr, [](const DispatchCall& c) { face(c.world, *c.figure, c.args[0]); }}},
        {"TURN",
         {1, [](const DispatchCall& c) { return c.isInt(0); },
          [](const DispatchCall& c) { c.figure->heading -= static_cast<double>(c.args[0].asInt()); }}},
        {"MOTION", {1, nullptr, motionStatement}},
        {"SNAPTOPOSE", {1, nullptr, [](const DispatchCall& c) { snapToPose(c.world, *c.figure, c.args); }}},
        {"STOPMOTION", {0, nullptr, stopMotionStatement}},
    };
    return table;
}

// A name upper-cased, PLAYER standing for the player's figure key.
std::string avoidanceKey(const World& world, const std::string& nameText) {
    std::string key = GameText::upper(nameText);
    // Without a player name the key stays PLAYER.
    if (key == "PLAYER" && world.playerName()) key = *world.playerName();
    return key;
}

} // namespace

void callFigure(World& world, const std::string& name, const std::vector<ScriptValue>& args,
                const std::shared_ptr<ScriptProcess>& process, const std::shared_ptr<Figure>& figure) {
    if (!figure) return;
    const auto found = figureRules().find(name);
    if (found == figureRules().end()) return;
    const DispatchCall call{world, name, args, process, figure};
    const FigureRule& rule = found->second;
    // The count is tested before the condition, because conditions read arguments by index.
    if (args.size() < rule.needs || (rule.condition && !rule.condition(call))) return;
    rule.handle(call);
}

void floatAtHeight(World& world, Figure& figure, const std::vector<ScriptValue>& args) {
    // Reads args[0] unchecked, so a caller other than callFigure must pass at least one argument.
    const std::string first = valueText(args[0]);
    const auto waypoint = world.data.waypoints.find(GameText::upper(first));
    if (waypoint == world.data.waypoints.end()) {
        world.warnOnce("FLOATATHEIGHT " + first + ": no such waypoint");
        return;
    }
    const Vec3 point = waypoint->second;
    const std::string second = args.size() >= 2 ? valueText(args[1]) : std::string();
    if (second.empty()) {
        setFloatHeight(world, point, figure);
        return;
    }
    if (GameText::upper(second) != "MAXIMUM") {
        world.warnOnce("FLOATATHEIGHT " + first + " " + second + ": expected MAXIMUM");
        return;
    }
    // The recorded area wins; a figure without one is looked up by its position, if it has one.
    std::optional<std::int64_t> anchor = figure.area;
    if (!anchor && figure.pos) {
        if (const auto area = areaOf(world, *figure.pos, figure)) anchor = area->anchor;
    }
    // An area recorded on another level names no box of this one.
    if (!anchor || *anchor < 0 || *anchor >= static_cast<std::int64_t>(world.data.phys.size())) {
        world.warnOnce("FLOATATHEIGHT " + first + " MAXIMUM: " + figure.name + " has no area");
        return;
    }
    const double floorZ = world.data.phys[static_cast<std::size_t>(*anchor)].lo[2];
    // Both heights lose their fraction before subtracting: a waypoint at 300.9 and an area floor
    // at 40.2 give 300 - 40 = 260.
    figure.zCap = low32Difference(truncateToInt64(point[2]), truncateToInt64(floorZ));
}

void setFloatHeight(World& world, const Vec3& point, Figure& figure) {
    const std::int64_t x = truncateToInt64(point[0]);
    const std::int64_t y = truncateToInt64(point[1]);
    const std::int64_t z = truncateToInt64(point[2]);
    const std::int64_t floor = floorUnderPoint(world, x, y, z, z, 0, nullptr);
    // A waypoint at height 120 over a floor at 20 gives 100. The offset is stored even for a
    // figure with no position, which is then not placed.
    figure.footOverride = low32Difference(z, floor);
    if (!figure.pos) return;

    const Vec3 pos = *figure.pos;
    areaOf(world, pos, figure);
    const Hull h = hull(world, figure, pos);
    const auto area = cachedArea(world, figure);
    const std::int64_t f =
        area ? floorUnder(world, area->anchor, &area->members, h.lo, h.hi) : floorUnder(world, 0, nullptr, h.lo, h.hi);
    // Over a floor at 50, an offset of 100 puts the figure at 150. If no floor is found under its
    // hull it keeps its height, since kNoFloor is a marker and not a height to add to.
    const double height = f > kNoFloor ? static_cast<double>(f) + static_cast<double>(*figure.footOverride) : pos[2];
    setFigurePosition(world, figure, Vec3{pos[0], pos[1], height}, true);
}

void individualizeFigure(World& world, const std::shared_ptr<Figure>& figure, const std::string& newName,
                         const std::shared_ptr<ScriptProcess>& process) {
    // A copy, since figure->name is overwritten below while the old name is still needed to find
    // what refers to it.
    const std::string old = figure->name;
    if (newName == old) return;
    // Taking another figure's name would drop that figure from the World and overwrite its record.
    for (const std::string& key : {newName, world.objectKey(newName)}) {
        // Both the plain name and its object key are tested before anything changes, so a refusal
        // leaves the world as it was. Finding the figure itself is no clash.
        const auto* holder = world.figures.find(key);
        if (holder && *holder != figure) {
            world.warnOnce("INDIVIDUALIZE " + newName + ": name in use");
            return;
        }
    }
    world.figures = world.figures.renamingKey(old, newName);
    figure->name = newName;
    if (world.playerName() && *world.playerName() == old) world.setPlayerName(newName);
    // The process finds its figure by name, so its next statement would otherwise look for the old
    // one.
    if (process) process->curFig = newName;
    if (const auto attached = world.vm.lock()) attached->renameObject(old, newName);

    // What the figure carries and holds keeps its holder.
    for (const auto& item : world.items.values()) {
        // freeHand matches items by owner name, so an item left under the old one would no longer
        // be found in the hand.
        if (item->owner == old) item->owner = newName;
    }
    for (const auto& other : world.figures.values()) {
        // stepHeldFigures lets go of a figure whose holder it cannot find by name, so held figures
        // would drop without this.
        if (other->limbHolder && other->limbHolder->holder == old) other->limbHolder->holder = newName;
    }
}

void addAvoidancePoint(World& world, Figure& figure, const std::string& nameText, const ScriptValue& radiusValue) {
    const std::string key = avoidanceKey(world, nameText);
    // Seven entries leave room for an eighth; with eight, even a name already listed is refused. A
    // radius of 0 or less and an object without a position are refused as well.
    const bool accepted = radiusValue.isInt() && radiusValue.asInt() > 0 && world.namedPosition(key) &&
                          figure.avoid.size() <= 7;
    if (!accepted) {
        world.warnOnce("ADDAVOIDANCEPOINT " + key + " " + valueText(radiusValue) + ": refused");
        return;
    }
    const bool listed = std::any_of(figure.avoid.begin(), figure.avoid.end(),
                                    [&](const auto& entry) { return entry.first == key; });
    // A listed point keeps its first radius: adding it with 50 and then with 80 leaves 50. To
    // change it, remove the point first.
    if (!listed) figure.avoid.emplace_back(key, radiusValue.asInt());
}

void removeAvoidancePoint(World& world, Figure& figure, const std::string& nameText) {
    const std::string key = avoidanceKey(world, nameText);
    // The key is built as in addAvoidancePoint, so PLAYER matches the entry stored under the
    // figure's key. A point that is not listed is ignored without a warning.
    const auto entry = std::find_if(figure.avoid.begin(), figure.avoid.end(),
                                    [&](const auto& e) { return e.first == key; });
    if (entry != figure.avoid.end()) figure.avoid.erase(entry);
}

} // namespace tarnveil
