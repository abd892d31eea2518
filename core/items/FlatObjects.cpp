/*
 * Keeps the world's list of flat picture sequences: a script statement adds or deletes them, a
 * step advances them and drops finished ones, and a camera query turns the rest into cels.
 * Pictures are copied out of the room when an object is made, so stepping and drawing need no
 * resource lock. Both rely on the frame index that the constructor sets and stepFlatObjects moves
 * on.
 */
#include "core/items/FlatObjects.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/items/Effects.hpp"
#include "core/items/FlatObject.hpp"
#include "core/items/PhysStatements.hpp"
#include "core/render/Compositor.hpp"
#include "core/render/Scene.hpp"
#include "core/script/ScriptMath.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

namespace {

// Projected places this far out are not drawn: they would only overflow the screen arithmetic.
constexpr double kFarOff = 1e9;

} // namespace

FlatObject::FlatObject(std::string cam, std::vector<CAMFrame> frames, std::optional<std::array<std::int64_t, 3>> point,
                       std::optional<ScreenPlace> screen)
    : cam(std::move(cam)), frames(std::move(frames)), point(point), screen(screen) {
    // No pictures give -1, one gives 0, and two or more give 1. The parameter of the same name has
    // been moved from, so the member is read through this.
    frame = std::min<std::int64_t>(static_cast<std::int64_t>(this->frames.size()), 2) - 1;
    // Picture 0 is left out of the size. A single picture therefore keeps w and h at 0 and is
    // drawn without a centring shift.
    for (std::size_t i = 1; i < this->frames.size(); ++i) {
        w = std::max(w, this->frames[i].width);
        h = std::max(h, this->frames[i].height);
    }
}

void makeFlatObject(World& world, const std::shared_ptr<ScriptProcess>& process, const std::vector<ScriptValue>& args) {
    const WordsAndNumbers words = wordsAndNumbers(args);
    if (words.names.size() < 2) {
        world.warnOnce("MAKEFLATOBJECT: needs a CAM and a sequence");
        return;
    }
    const std::string& cam = words.names[0];
    const std::string& sequence = words.names[1];
    // Removes every object of that CAM, whatever its sequence; no match is not an error.
    if (sequence == "DELETE") {
        std::erase_if(world.flatObjects, [&](const std::shared_ptr<FlatObject>& f) { return f->cam == cam; });
        return;
    }

    std::optional<std::array<std::int64_t, 3>> point;
    std::optional<FlatObject::ScreenPlace> screen;
    // With just the two names the numbers give a screen place, and missing ones count as 0. A
    // third name is read as a destination instead.
    if (words.names.size() == 2) {
        const auto number = [&](std::size_t i) { return i < words.numbers.size() ? words.numbers[i] : 0; };
        screen = FlatObject::ScreenPlace{number(0), number(1), number(2)};
    } else {
        point = world.parseDestination(process, ScriptValue(words.names[2]));
        // An unresolved destination makes nothing and gives no warning here.
        if (!point) return;
    }

    std::vector<CAMFrame> frames;
    {
        // Covers the copy as well as the lookup, since the found pointer leads into the
        // compositor's own data.
        const std::lock_guard guard(world.resources->lock());
        const std::shared_ptr<const Compositor> room = world.resources->compositor(cam);
        if (const std::vector<CAMFrame>* found = room ? room->framesOfSprite(sequence) : nullptr) frames = *found;
    }
    // Catches an unknown CAM, an unknown sequence and an empty one alike, so no object without
    // pictures enters the list from here.
    if (frames.empty()) {
        world.warnOnce("MAKEFLATOBJECT " + cam + " " + sequence + ": no such sequence");
        return;
    }
    world.flatObjects.push_back(std::make_shared<FlatObject>(cam, std::move(frames), point, screen));
}

// A sequence of four pictures shows 1, 2 and 3 and is removed by the third step. Sequences of one
// or two pictures do not advance and stay until deleted.
void stepFlatObjects(World& world) {
    for (const auto& flat : world.flatObjects)
        if (flat->frames.size() >= 3) ++flat->frame;
    // Done after the loop, because erasing during it would invalidate its iterators.
    std::erase_if(world.flatObjects, [](const std::shared_ptr<FlatObject>& f) {
        return f->frame >= static_cast<std::int64_t>(f->frames.size());
    });
}

std::vector<FlatCel> flatObjectSprites(const World& world, const Camera& camera) {
    std::vector<FlatCel> cels;
    for (const auto& flat : world.flatObjects) {
        // An index outside the pictures is skipped before it can be used below.
        if (flat->frame < 0 || flat->frame >= static_cast<std::int64_t>(flat->frames.size())) continue;
        FlatCel cel;
        if (flat->point) {
            const Vec3 at{static_cast<double>((*flat->point)[0]), static_cast<double>((*flat->point)[1]),
                          static_cast<double>((*flat->point)[2])};
            const Vec3 projected = Scene::project(at, camera);
            const double sx = projected[0], sy = projected[1];
            // Must come before the casts, as converting a non-finite or out-of-range double to an
            // integer is undefined. The negated comparison also rejects a depth that is not a
            // number.
            if (!std::isfinite(sx) || !std::isfinite(sy) || std::abs(sx) >= kFarOff || std::abs(sy) >= kFarOff ||
                !(projected[2] > 0))
                continue;
            cel.depth = projected[2];
            cel.x = static_cast<std::int64_t>(std::trunc(sx));
            cel.y = static_cast<std::int64_t>(std::trunc(sy));
        } else if (flat->screen) {
            // The script's depth is used as given, with no projection, so it sorts on the same
            // scale as projected depths.
            cel.depth = static_cast<double>(flat->screen->depth);
            cel.x = flat->screen->x;
            cel.y = flat->screen->y;
        } else {
            continue;
        }
        // Moves from the centre to the corner, using the largest shown picture so that frames of
        // different sizes share one corner: a width of 101 shifts by 50.
        cel.x = ScriptMath::sub(cel.x, flat->w / 2);
        cel.y = ScriptMath::sub(cel.y, flat->h / 2);
        cel.frame = flat->frames[static_cast<std::size_t>(flat->frame)];
        cels.push_back(std::move(cel));
    }
    return cels;
}

} // namespace tarnveil
