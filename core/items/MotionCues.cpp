/*
 * Runs the cues that a figure's motion carries: taking, dropping, firing and sounds at set frames.
 * Event lists are read from the game's files once per figure type and cached in the world's item
 * state, both as raw bytes and as parsed events. Each step walks the raw bytes of the current
 * motion up to the current frame, performs the cue codes it passes and stores where it stopped, so
 * the next step goes on from there. Cues that change items then start the matching script block,
 * if the level has one.
 */
#include "core/items/MotionCues.hpp"

#include <algorithm>
#include <cmath>

#include "core/audio/SoundEffects.hpp"
#include "core/data/Bed.hpp"
#include "core/data/GameFolder.hpp"
#include "core/data/GameText.hpp"
#include "core/data/IFF.hpp"
#include "core/figures/Figure.hpp"
#include "core/items/Grip.hpp"
#include "core/items/Hands.hpp"
#include "core/items/Item.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

namespace {

constexpr std::uint8_t kStreamEnd = 254;

std::optional<Bytes> readGameFile(const World& world, const std::string& path) {
    try {
        const auto resolved = world.resources->game().resolve(path);
        if (!resolved) return std::nullopt;
        return readWholeFile(*resolved);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The records of one motion-event file: every other child of its first node, each whose partner follows.
void readEventFile(const Bytes& data, std::map<std::string, Bytes>& lists,
                   std::map<std::string, std::vector<ItemState::MotionEvent>>& events) {
    std::vector<IFFNode> top;
    try {
        top = IFF::parse(data);
    } catch (const std::exception&) {
        return;
    }
    if (top.empty() || !top.front().children || top.front().children->size() < 2) return;
    const auto& children = *top.front().children;
    const auto size = static_cast<std::int64_t>(data.size());
    for (std::size_t j = 0; j + 1 < children.size(); j += 2) {
        const IFFNode& record = children[j];
        const std::int64_t start = std::clamp<std::int64_t>(record.offset, 0, size);
        const std::int64_t end = std::clamp<std::int64_t>(record.offset + std::max<std::int64_t>(record.size, 0), start, size);
        // The count sits in bytes 28 and 29, so a shorter record cannot be read.
        if (end - start < 30) continue;
        const std::string name = GameText::upper(cString(start, start + 16, data));
        const std::int64_t count = readU16LE(start + 28, data);
        const std::int64_t from = std::min(start + 32, end);
        // The count is cut to the record's end: a 40-byte record with a count of 20 yields the 8
        // bytes after its 32-byte head.
        const std::int64_t to = std::min(from + count, end);
        Bytes stream(data.begin() + from, data.begin() + to);
        // The first list read for a motion wins, also across files, because the same maps are
        // passed for each file.
        if (lists.count(name)) continue;
        std::vector<ItemState::MotionEvent> parsed;
        std::int64_t frames = 0;
        // Bytes up to 223 mark frames and 224 to 253 are codes, each stored with the number of
        // marks before it: 1, 2, 239, 3 gives code 239 after 2.
        for (const std::uint8_t b : stream) {
            if (b <= 223) ++frames;
            else if (b <= 253) parsed.push_back({frames, b});
        }
        events.emplace(name, std::move(parsed));
        lists.emplace(name, std::move(stream));
    }
}

// Puts the first item found in the slots on the ground, then runs its DROP script.
void dropFrom(World& world, Figure& figure, const std::vector<std::string>& slots) {
    for (const std::string& slot : slots) {
        const auto item = heldIn(world, figure, slot);
        if (!item) continue;
        // The item is put down before its script starts, so the script finds it already on the
        // ground.
        placeOnGround(world, figure, *item);
        runItemCue(world, figure, *item, "DROP");
        return;
    }
}

void spawnCueBlock(World& world, const std::string& block, const Figure& figure, const Item* item) {
    const auto attached = world.vm.lock();
    // Blocks are optional: with no script machine or no block of that name, nothing happens.
    if (!attached || !attached->blocks.count(GameText::upper(block))) return;
    ScriptContext context;
    context.curFig = figure.name;
    if (item) context.curItem = item->key;
    attached->spawn(ScriptValue(block), {}, context, true, std::string("level"));
    world.keyLog.push_back({attached->tick, "item", LogValue::text(GameText::upper(block))});
}

void performCue(World& world, Figure& figure, std::uint8_t code) {
    switch (code) {
    case 238: {
        std::vector<std::string> slots{"LTHAND", "RTHAND"};
        if (const auto hand = myHand(world, figure)) slots.push_back(*hand);
        dropFrom(world, figure, slots);
        break;
    }
    case 239: cueTake(world, figure); break;
    case 240: cueFire(world, figure); break;
    case 243: dropFrom(world, figure, {"RTHAND"}); break;
    case 244: dropFrom(world, figure, {"LTHAND"}); break;
    // The sound number runs against the code: 249 gives 4, 250 gives 3 and 252 gives 1, which 253
    // gives too.
    case 249:
    case 250:
    case 251:
    case 252: playMotionCueSound(world, figure, 253 - code); break;
    case 253: playMotionCueSound(world, figure, 1); break;
    default: break;
    }
}

// Codes 241 and 242 pass this test but fall to the default case of performCue, which does nothing.
bool isCueCode(std::uint8_t b) { return (b >= 238 && b <= 244) || (b >= 249 && b <= 253); }

} // namespace

const std::map<std::string, std::vector<ItemState::MotionEvent>>& motionEvents(World& world, const std::string& type) {
    auto& state = world.itemState;
    // A type whose files are missing is cached too, with empty maps, so the files are not tried
    // again.
    if (const auto found = state.events.find(type); found != state.events.end()) return found->second;
    std::map<std::string, Bytes> lists;
    std::map<std::string, std::vector<ItemState::MotionEvent>> events;
    std::vector<std::string> files;
    if (const auto bed = readGameFile(world, "BODY/" + type + ".BED")) {
        const Bed parsed = Bed::fromData(*bed);
        // The MOTN entry is used only when there is no LIST entry.
        auto entry = parsed.entries.find("LIST");
        if (entry == parsed.entries.end()) entry = parsed.entries.find("MOTN");
        if (entry != parsed.entries.end()) files = entry->second;
    }
    for (const std::string& file : files)
        if (const auto data = readGameFile(world, "BODY/" + file)) readEventFile(*data, lists, events);
    state.eventLists[type] = std::move(lists);
    return state.events[type] = std::move(events);
}

Bytes motionEventBytes(World& world, const std::string& type, const std::optional<std::string>& motion) {
    // Called for its side effect: it fills the eventLists entry read below.
    motionEvents(world, type);
    if (!motion) return {};
    const auto& lists = world.itemState.eventLists[type];
    const auto found = lists.find(GameText::upper(*motion));
    return found == lists.end() ? Bytes{} : found->second;
}

void stepMotionCues(World& world, Figure& figure) {
    if (!figure.frames || figure.frames->empty()) return;
    // Cues come before the return to STAND, so those due on the last frame still run under their
    // own motion.
    runMotionCues(world, figure);
    const auto hero = world.player();
    if (figure.finished && figure.motion && handMotions().count(*figure.motion) && hero.get() == &figure && !figure.go)
        figure.setMotion("STAND", true, false, true, false);
}

void runMotionCues(World& world, Figure& figure) {
    // The walk keeps its own copy and stops when a cue's script changes the motion: the progress it records is
    // that of the motion it walked, so the next motion's cues start from their beginning.
    const Bytes bytes = motionEventBytes(world, figure.type, figure.motion);
    const std::int64_t id = figure.motId;
    const std::int64_t frame = figure.idx;
    const std::string name = figure.name;

    std::int64_t start = 0;
    // Starting at -1 lets frame 0 of a new motion be walked.
    std::int64_t done = -1;
    if (const auto seen = world.itemState.cueSeen.find(name);
        seen != world.itemState.cueSeen.end() && seen->second.id == id) {
        // The motion has jumped back, as when it repeats, so the walk begins again at the first
        // byte, with frame 0 counted as done.
        if (frame < seen->second.last) {
            done = 0;
        } else {
            start = seen->second.pos;
            done = seen->second.last;
        }
    }
    // Keeps a cue from running twice while the figure stays on one frame.
    if (done >= frame) {
        world.itemState.cueSeen[name] = {id, start, done};
        return;
    }
    const auto size = static_cast<std::int64_t>(bytes.size());
    std::int64_t at = start;
    for (; at < size; ++at) {
        const std::uint8_t b = bytes[static_cast<std::size_t>(at)];
        // Marks count from 1 and frames from 0. In 1, 2, 239, 3 the walk for frame 1 stops at the
        // 2, and the one for frame 2 performs 239 and stops at the 3. If frames were skipped, the
        // cues between are still performed.
        if (b == frame + 1 || b == kStreamEnd) break;
        if (!isCueCode(b)) continue;
        performCue(world, figure, b);
        if (figure.motId != id) {
            // Leaving the loop skips its own increment, so the performed cue is stepped over here.
            ++at;
            break;
        }
    }
    world.itemState.cueSeen[name] = {id, at, frame};
}

void cueTake(World& world, Figure& figure) {
    if (!figure.pos) return;
    std::shared_ptr<Item> target;
    auto& targets = world.itemState.pickTargets;
    const auto recorded = targets.find(figure.name);
    bool searched = true;
    if (recorded != targets.end()) {
        const std::string key = recorded->second;
        // A recorded target serves one take only. If its item is gone a search follows, but if it
        // is now held or has no position the take ends.
        targets.erase(recorded);
        if (const auto* item = world.items.find(key)) {
            if ((*item)->owner || !(*item)->pos) return;
            target = *item;
            searched = false;
        }
    }
    if (searched) target = pickTarget(world, figure, 2304, 60.0);
    if (!target) return;
    const Vec3& at = *figure.pos;
    const double dx = (*target->pos)[0] - at[0];
    const double dy = (*target->pos)[1] - at[1];
    // The horizontal distance is cut to a whole number, so 4096.9 still counts as within reach.
    // Beyond that the player's take ends, while another figure searches once more.
    if (static_cast<std::int64_t>(std::trunc(std::hypot(dx, dy))) > 4096) {
        if (world.player().get() == &figure) return;
        target = pickTarget(world, figure, 2816, 180.0);
        if (!target) return;
    }
    if (takeIntoHand(world, figure, *target)) runItemCue(world, figure, *target, "TAKE");
}

void cueFire(World& world, Figure& figure) {
    auto weapon = heldIn(world, figure, "RTHAND");
    // A held item that is no weapon counts as an empty hand, so the block named after the figure
    // is started: GUARD_FIRE rather than LANCE_FIRE.
    if (weapon && !isWeapon(world, *weapon)) weapon.reset();
    spawnCueBlock(world, (weapon ? weapon->name : figure.name) + "_FIRE", figure, weapon.get());
}

void runItemCue(World& world, const Figure& figure, const Item& item, const std::string& cue) {
    spawnCueBlock(world, figure.name + "_" + item.name + "_" + cue, figure, &item);
}

bool isWeapon(const World& world, const Item& item) {
    // The first value is compared as text: a missing or empty one and exactly "0" mean no, while
    // "00" would mean yes.
    const auto values = world.typeProperty(item.type, "IS_WEAPON");
    return values && !values->empty() && !values->front().empty() && values->front() != "0";
}

} // namespace tarnveil
