/*
 * Changes the body of a script's current figure, hangs figures on the limbs of others, and empties
 * hands. A limb hold is a holder name and a limb name stored on the held figure: grabCritter sets
 * it, releaseFromLimb clears it, and stepHeldFigures moves the held figure to the spot
 * limbGripPosition works out. The offset at the limb comes from a grip table that figureGripTable
 * finds and gripTableInts reads. Statements lacking a required argument or a current figure warn
 * once and change nothing.
 */
#include "core/data/DecimalText.hpp"
#include "core/figures/Forms.hpp"

#include <algorithm>
#include <limits>
#include <mutex>

#include "core/data/GameText.hpp"
#include "core/figures/Figure.hpp"
#include "core/items/Grip.hpp"
#include "core/items/Item.hpp"
#include "core/render/Scene.hpp"
#include "core/render/Skeleton.hpp"
#include "core/script/ScriptProcess.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/World.hpp"
#include "core/world/WorldAssets.hpp"

namespace tarnveil {

namespace {

// The argument as an upper-case word; none unless it is a string.
std::optional<std::string> word(const std::vector<ScriptValue>& args, std::size_t index) {
    if (index >= args.size() || !args[index].isStr() || args[index].str().empty()) return std::nullopt;
    return GameText::upper(args[index].str());
}

std::shared_ptr<Figure> currentFigure(World& world, const std::shared_ptr<ScriptProcess>& process) {
    return process ? world.makeFigure(process->curFig) : nullptr;
}

// limb must come in capitals, since just the skeleton's name is upper-cased here. A result also
// means that figure.assets is set, which limbGripPosition relies on.
std::optional<std::size_t> limbIndex(const Figure& figure, const std::string& limb) {
    if (!figure.assets) return std::nullopt;
    const auto& limbs = figure.assets->assets.skeleton.limbs;
    for (std::size_t i = 0; i < limbs.size(); ++i)
        if (GameText::upper(limbs[i].name) == limb) return i;
    return std::nullopt;
}

// Whether `candidate` holds `figure` in a limb, directly or through figures holding figures.
bool holdsFigure(World& world, const Figure& candidate, const Figure& figure) {
    const Figure* at = &figure;
    // Climbs from holder to holder. The step limit ends the walk should the holds form a ring that
    // the candidate is not part of.
    for (std::size_t steps = 0; at->limbHolder && steps <= world.figures.size(); ++steps) {
        const auto* holder = world.figures.find(at->limbHolder->holder);
        if (!holder) return false;
        if (holder->get() == &candidate) return true;
        at = holder->get();
    }
    return false;
}

} // namespace

void changeMyForm(World& world, const std::shared_ptr<ScriptProcess>& process, const std::vector<ScriptValue>& args) {
    const auto figure = currentFigure(world, process);
    if (!figure) {
        world.warnOnce("CHANGEMYFORM: no current figure (error 0x4d)");
        return;
    }
    const auto form = word(args, 0);
    if (!form) {
        world.warnOnce("CHANGEMYFORM: needs a form name (error 0x64)");
        return;
    }
    std::shared_ptr<WorldAssets> assets;
    // The body file is looked up first, so an unknown name leads to the warning and no load is
    // tried.
    if (world.resources->game().resolve("BODY/" + *form + ".BED")) {
        std::lock_guard guard(world.resources->lock());
        assets = world.resources->worldAssets(*form);
    }
    if (!assets) {
        world.warnOnce("CHANGEMYFORM " + *form + ": no such form (error 0x20)");
        return;
    }

    Figure& f = *figure;
    f.applyTurnFrames();
    f.assets = assets;
    f.type = *form;
    f.decals.clear();
    f.anim.clear();
    f.footOverride.reset();
    // If the new form has the motion too, the figure carries on with it from the same frame where
    // the list is long enough: at index 12 of a motion with 10 frames it goes back to 0.
    const Motion* same = f.motion ? assets->assets.motion(*f.motion) : nullptr;
    if (same) {
        f.frames = same->frames;
        f.motionInfo = *same;
        if (f.idx >= static_cast<std::int64_t>(same->frames.size())) f.idx = 0;
        // The new number voids the cached duration and releases processes waiting for the motion
        // under the old one.
        f.motId += 1;
    } else {
        // Cleared before setMotion, so that it reads no frames of the old body and an unfinished
        // DIE cannot make it refuse. If the form lacks STAND too, the figure is left without
        // frames.
        f.motion.reset();
        f.frames.reset();
        f.motionInfo.reset();
        f.idx = 0;
        f.setMotion("STAND", true, false, false, false);
    }
}

void grabCritter(World& world, const std::shared_ptr<ScriptProcess>& process, const std::vector<ScriptValue>& args) {
    const auto object = word(args, 0);
    const auto limb = word(args, 1);
    if (!object || !limb) {
        world.warnOnce("GRABCRITTER: needs an object and a limb (error 0x123)");
        return;
    }
    const auto holder = currentFigure(world, process);
    if (!holder) {
        world.warnOnce("GRABCRITTER: no current figure (error 0x4d)");
        return;
    }
    const auto held = world.makeFigure(object);
    if (!held) return;
    // A figure in its own limb, or in the limb of one it holds, would ride itself.
    if (held == holder || holdsFigure(world, *held, *holder)) return;
    // Replaces an earlier hold, so a figure hangs from one limb at a time. The limb name is not
    // checked here; with one the holder lacks, stepHeldFigures leaves the figure where it is.
    held->limbHolder = Figure::LimbHolder{holder->name, *limb};
}

void releaseFromLimb(World& world, const std::shared_ptr<ScriptProcess>& process, const std::vector<ScriptValue>& args) {
    const auto limb = word(args, 0);
    if (!limb) {
        world.warnOnce("RELEASEFROMLIMB: needs a limb (error 0x4f)");
        return;
    }
    const auto holder = currentFigure(world, process);
    if (!holder) {
        world.warnOnce("RELEASEFROMLIMB: no current figure (error 0x4d)");
        return;
    }
    if (!limbIndex(*holder, *limb)) {
        world.warnOnce("RELEASEFROMLIMB " + *limb + ": " + holder->type + " has no such limb (error 0x126)");
        return;
    }
    // Lets go of the first match and stops, so a limb holding two figures needs two calls. The
    // released figure's position is not changed.
    for (const auto& figure : world.figures.values()) {
        if (figure->limbHolder && figure->limbHolder->holder == holder->name && figure->limbHolder->limb == *limb) {
            figure->limbHolder.reset();
            return;
        }
    }
}

void freeHand(World& world, const std::shared_ptr<ScriptProcess>& process, const std::vector<ScriptValue>& args) {
    const auto figure = currentFigure(world, process);
    if (!figure) {
        world.warnOnce("FREEHAND: no current figure (error 0x4d)");
        return;
    }
    const auto hand = word(args, 0);
    if (!hand) {
        world.warnOnce("FREEHAND: needs a hand (error 0x4f)");
        return;
    }
    std::shared_ptr<Item> item;
    for (const auto& candidate : world.items.values()) {
        if (candidate->owner == figure->name && candidate->slot == *hand) {
            item = candidate;
            break;
        }
    }
    if (!item) return;
    // The right hand is emptied through a motion the process waits for, and the item itself is not
    // touched here. If the motion cannot start, there is no wait.
    if (*hand == "RTHAND") {
        figure->manualControl = false;
        // process cannot be null, as currentFigure gives no figure without one. motId is read
        // after setMotion has raised it; the earlier number would end the wait at once.
        if (figure->setMotion("PUT_DOWN_RTHAND", false, false, true, false))
            process->waitPred = freeHandWaitPredicate(figure, figure->motId);
        return;
    }
    Item::stowFromLeftHand(*figure, *item);
}

std::function<bool()> freeHandWaitPredicate(const std::shared_ptr<Figure>& figure, std::int64_t motId) {
    // The wait also ends when another motion takes over, so an interrupted put-down cannot hang
    // the process.
    return [weak = std::weak_ptr<Figure>(figure), motId] {
        const auto f = weak.lock();
        return !f || f->motId != motId || f->finished;
    };
}

void stepHeldFigures(World& world) {
    for (const auto& figure : world.figures.values()) {
        if (!figure->limbHolder) continue;
        const auto* holder = world.figures.find(figure->limbHolder->holder);
        // A hold whose holder is gone is dropped, and the figure keeps its position.
        if (!holder) {
            figure->limbHolder.reset();
            continue;
        }
        if (const auto p = limbGripPosition(world, **holder, *figure, figure->limbHolder->limb)) {
            figure->pos = *p;
            // The previous and last good positions move along, so being carried leaves no
            // difference between them and pos.
            figure->prevPos = *p;
            figure->lastGood = *p;
        }
    }
}

std::optional<Vec3> limbGripPosition(World& world, const Figure& holder, const Figure& held, const std::string& limb) {
    if (!holder.pos || !holder.frames || holder.frames->empty()) return std::nullopt;
    const auto index = limbIndex(holder, GameText::upper(limb));
    if (!index) return std::nullopt;
    const auto& limbs = holder.assets->assets.skeleton.limbs;
    const auto& frames = *holder.frames;
    // idx may lie outside the list, so it is clamped as in frameOnShow. The whole frame is posed,
    // without the blend toward the next one.
    const auto frame = static_cast<std::size_t>(std::clamp<std::int64_t>(holder.idx, 0, static_cast<std::int64_t>(frames.size()) - 1));
    const SkeletonPose pose = Skeleton::evaluatePose(&frames[frame], limbs);
    if (*index >= pose.starts.size() || *index >= pose.mats.size()) return std::nullopt;
    const Mat3& r = pose.mats[*index];
    const double length = limbs[*index].length;

    const auto ints = gripTableInts(figureGripTable(world, held, GameText::upper(limb)));
    const LimbGrip g = limbGrip(r, ints);
    Vec3 point;
    for (int k = 0; k < 3; ++k) {
        // The limb runs along row 1 of its matrix: a start at 10, a length of 20 and a component
        // of 0.5 give an end at 20. The grip then adds its shift and its reach along its own row
        // 1.
        const double end = pose.starts[*index][k] + length * r.r[1][k];
        point[k] = end + g.shift[k] + g.reach * g.grip.r[1][k];
    }
    return Scene::place({point}, *holder.pos, -holder.heading).front();
}

std::map<std::string, std::int64_t> gripTableInts(const std::vector<std::string>& texts) {
    // Seven plain integers are read by position, so 0 90 0 12 1 2 3 gives J 90, LENGTH 12 and X 1.
    // A single text that is not an integer sends the whole table to World::parseInts.
    if (texts.size() == 7) {
        std::vector<std::int64_t> numbers;
        for (const std::string& text : texts) {
            const auto n = parseDecimalInteger(text);
            if (!n) break;
            numbers.push_back(*n);
        }
        if (numbers.size() == 7)
            return {{"I", numbers[0]}, {"J", numbers[1]}, {"K", numbers[2]}, {"LENGTH", numbers[3]},
                    {"X", numbers[4]}, {"Y", numbers[5]}, {"Z", numbers[6]}};
    }
    return World::parseInts(texts);
}

std::vector<std::string> figureGripTable(const World& world, const Figure& figure, const std::string& suffix) {
    // Held while props is read; the texts are returned as copies, so the caller needs no lock for
    // them.
    std::lock_guard guard(world.resources->lock());
    const auto& props = world.resources->figureProps();
    // The figure's own name goes before its type, so one figure can differ from others of its
    // type. An empty table counts as missing, and the search moves on.
    for (const std::string& key : {GameText::upper(figure.name), GameText::upper(figure.type)}) {
        const auto owner = props.find(key);
        if (owner == props.end()) continue;
        const auto table = owner->second.find("ON_" + suffix);
        if (table == owner->second.end() || table->second.empty()) continue;
        std::vector<std::string> texts;
        for (const ScriptValue& value : table->second) texts.push_back(pyStr(value));
        return texts;
    }
    return {};
}

} // namespace tarnveil
