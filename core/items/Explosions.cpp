/*
 * Bursts a process's current figure into flying pieces and moves them until they expire. explode
 * checks the request, marks the figure, hides its items and has makeFragments pose the body, from
 * which splitGroup builds fragments and appends them to world.fragments. stepFragments then moves
 * that list, bouncing pieces off the bounds of the area they took from the figure. Lifetimes are
 * kept in the doubled ticks of clock2, while the caller's wait is counted in plain interpreter
 * ticks.
 */
#include "core/items/Explosions.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "core/audio/SoundEffects.hpp"
#include "core/data/GameText.hpp"
#include "core/figures/Figure.hpp"
#include "core/items/Effects.hpp"
#include "core/items/Fragment.hpp"
#include "core/items/Item.hpp"
#include "core/render/SceneContents.hpp"
#include "core/script/ScriptMath.hpp"
#include "core/script/ScriptProcess.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/IntegerGeometry.hpp"
#include "core/world/World.hpp"
#include "core/world/WorldAssets.hpp"

namespace tarnveil {

namespace {

constexpr std::int64_t kFragmentSpeed = 4505; // per 256 of direction
// Taken off the vertical velocity at the end of a step, so the first step uses the launch velocity
// unchanged.
constexpr std::int64_t kFragmentGravity = 240;
constexpr std::int64_t kHardLanding = -1025; // this fast or faster down, a floor takes some speed off
constexpr std::int64_t kFloorKeeps = 230;    // of 256

// Doubled ticks of the game clock, which stands still while a show is frozen.
std::int64_t clock2(const World& world) { return ScriptMath::mul(world.show.worldClock(world.vmTick()), 2); }

// One step of an axis: vel × 25 / 256 rounded down.
std::int64_t travel(std::int64_t vel) { return ScriptMath::mul(vel, 25) >> 8; }

// Makes one fragment from polygons start to end - 1. k also sets the lifetime: larger groups
// vanish sooner.
void splitGroup(World& world, const Figure& figure, const EORMesh& body, const std::vector<Vec3>& posed,
                std::size_t start, std::size_t end, std::int64_t k) {
    const auto count = static_cast<std::int64_t>(posed.size());
    std::vector<const EORPoly*> group;
    for (std::size_t i = start; i < end; ++i) {
        const EORPoly& poly = body.polys[i];
        // A polygon naming a vertex the pose does not have cannot be placed: it is left out.
        const bool placed = !poly.vi.empty() && std::all_of(poly.vi.begin(), poly.vi.end(), [&](int v) {
            return v >= 0 && v < count;
        });
        if (placed) group.push_back(&poly);
    }
    // Returns before the random draws, so a group that cannot be placed does not advance the
    // generator.
    if (group.empty()) return;

    Vec3 centre{0, 0, 0};
    std::map<int, int> renumbered; // ascending vertex indices
    for (const EORPoly* poly : group) {
        Vec3 sum{0, 0, 0};
        for (const int v : poly->vi) {
            for (int a = 0; a < 3; ++a) sum[a] += posed[static_cast<std::size_t>(v)][a];
            renumbered.emplace(v, 0);
        }
        // The centre is the mean of the polygons' own means, so a shared vertex weighs once per
        // polygon. Means of 10 and 30 give 20.
        for (int a = 0; a < 3; ++a) centre[a] += sum[a] / static_cast<double>(poly->vi.size());
    }
    for (int a = 0; a < 3; ++a) centre[a] /= static_cast<double>(group.size());

    std::vector<Vec3> rel;
    rel.reserve(renumbered.size());
    for (auto& [v, at] : renumbered) {
        // The new number is the vertex's place in rel, so both must grow in the same order:
        // vertices 7, 3 and 9 become 1, 0 and 2.
        at = static_cast<int>(rel.size());
        const Vec3& p = posed[static_cast<std::size_t>(v)];
        rel.push_back({p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]});
    }
    std::vector<EORPoly> polys;
    polys.reserve(group.size());
    for (const EORPoly* poly : group) {
        // Renumbering works on a copy, because the body mesh belongs to the figure's assets.
        EORPoly copy = *poly;
        for (int& v : copy.vi) v = renumbered.at(v);
        polys.push_back(std::move(copy));
    }

    // Braces fix the order of the three draws from left to right; reordering them would change the
    // outcome for the same generator state.
    std::array<std::int64_t, 3> dir{world.rng.randbelow(513) - 256, world.rng.randbelow(515) - 257,
                                    world.rng.randbelow(517) - 258};
    const double len = std::sqrt(static_cast<double>(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]));
    // Scales the direction to a length of about 256: (0, 30, 40) becomes (0, 153, 204). A zero
    // direction is left as it is, which avoids dividing by zero.
    if (len != 0)
        for (std::int64_t& d : dir) d = static_cast<std::int64_t>(std::trunc(static_cast<double>(d) * 256 / len));

    auto fragment = std::make_shared<Fragment>();
    // In doubled ticks, k = 1 lasts 240 to 299 and k = 5 lasts 0 to 59.
    fragment->end = ScriptMath::add(clock2(world), (5 - k) * 60 + world.rng.randbelow(60));
    for (int a = 0; a < 3; ++a) fragment->vel[a] = (dir[a] * kFragmentSpeed) >> 8;
    fragment->pos = roundedPosition(centre);
    // The mesh has to be built before rel is moved into the fragment on the next line.
    fragment->mesh = EORMesh::piecesOf(body, std::move(polys), rel);
    fragment->rel = std::move(rel);
    fragment->area = figure.area;
    world.fragments.push_back(std::move(fragment));
}

} // namespace

void explode(World& world, const std::shared_ptr<ScriptProcess>& process, const std::vector<ScriptValue>& args) {
    std::vector<std::string> words;
    for (const ScriptValue& arg : args)
        if (arg.isStr()) words.push_back(GameText::upper(arg.str()));
    // Arguments that are not strings were dropped above, so a call without words means the current
    // figure.
    const std::string target = words.empty() ? "CURFIG" : words[0];
    const std::string refused = "EXPLODE " + target + ": not the current figure (error 0x4c)";
    if (!process || !process->curFig || process->curFig->empty()) {
        world.warnOnce(refused);
        return;
    }
    const std::string key = world.objectKey(*process->curFig);
    if (target != "CURFIG" && world.objectKey(target) != key) {
        world.warnOnce(refused);
        return;
    }
    bool wait = true;
    if (words.size() >= 2 && !words[1].empty()) {
        // An unknown option is reported but does not stop the explosion, and the caller still
        // waits.
        if (words[1] == "CONTINUE") wait = false;
        else world.warnOnce("EXPLODE " + words[1] + ": unknown option (error 0x66)");
    }

    std::shared_ptr<Figure> figure;
    if (const auto* live = world.figures.find(key)) figure = *live;
    else if (const auto dead = world.deadFigures.find(key); dead != world.deadFigures.end()) figure = dead->second;
    // The flag lets a figure burst once. A repeated EXPLODE makes no new fragments but still makes
    // its caller wait.
    if (figure && !figure->exploded) {
        figure->exploded = true;
        for (const auto& item : world.items.values())
            if (item->owner == figure->name) item->hidden = true;
        makeFragments(world, *figure);
    }

    const auto vm = world.vm.lock();
    if (!wait || !vm) return;
    // Saturating keeps a tick near the maximum from wrapping to a wake time already past. From
    // tick 1000 the caller resumes at 1150.
    const std::int64_t wake = ScriptMath::addSaturating(vm->tick, kExplodeWait);
    // The predicate holds the world weakly, so a waiting process does not keep it alive.
    process->waitPred = [owner = world.weak_from_this(), wake] { return explodeWaitOver(owner, wake); };
}

void makeFragments(World& world, const Figure& figure) {
    if (!figure.pos || !figure.frames || figure.frames->empty() || !figure.assets) return;
    const std::optional<std::vector<Vec3>> posed = posedFigure(world, figure);
    if (!posed) return;
    const EORMesh& body = figure.assets->assets.mesh;
    const std::size_t n = body.polys.size();
    // Also keeps the unsigned n - 10 below from wrapping around for small bodies.
    if (n <= 10) return;
    std::int64_t k = 1;
    // With 35 polygons, groups start at 0, 10 and 20 and take 1, 2 and 3 polygons. Polygons
    // between the groups, and the last ten as starting points, are passed over.
    for (std::size_t start = 0; start < n - 10; start += 10) {
        splitGroup(world, figure, body, *posed, start, std::min(n, start + static_cast<std::size_t>(k)), k);
        k = k == 5 ? 1 : k + 1;
    }
}

bool explodeWaitOver(const std::weak_ptr<World>& world, std::int64_t wake) {
    const auto alive = world.lock();
    if (!alive) return true;
    const auto vm = alive->vm.lock();
    return !vm || vm->tick >= wake;
}

void stepFragments(World& world) {
    const std::int64_t now = clock2(world);
    // Removes what an earlier step marked with an end of 0, so an expired fragment stays in the
    // list until the next call.
    std::erase_if(world.fragments, [](const std::shared_ptr<Fragment>& f) { return f->end == 0; });
    for (const auto& fragment : world.fragments) {
        Fragment& f = *fragment;
        const Phys* bounds = nullptr;
        // Without a valid area bounds stays null, and the fragment flies on without bouncing.
        if (f.area && *f.area >= 0 && *f.area < static_cast<std::int64_t>(world.data.phys.size()))
            bounds = &world.data.phys[static_cast<std::size_t>(*f.area)];
        bool hit = false;
        for (int a = 0; a < 3; ++a) {
            const std::int64_t next = ScriptMath::add(f.pos[a], travel(f.vel[a]));
            // Axes are handled one by one: reaching a bound reverses that axis and keeps its old
            // position, while the others still move.
            if (bounds && (next <= truncateToInt64(bounds->lo[a]) || next >= truncateToInt64(bounds->hi[a]))) {
                hit = true;
                // A fall at -2000 is first cut to -1797 and then reversed to 1797; one at -1000
                // rebounds at full speed.
                if (a == 2 && f.vel[a] <= kHardLanding) f.vel[a] = ScriptMath::mul(f.vel[a], kFloorKeeps) >> 8;
                f.vel[a] = ScriptMath::neg(f.vel[a]);
                continue;
            }
            f.pos[a] = next;
        }
        if (hit) {
            // hit is set only where bounds exists, so the name can be read. Striking two sides in
            // one step still plays one sound.
            const std::int64_t sound = resolveSoundName(world, "_METAL_HITS_" + bounds->name);
            if (sound >= 0) {
                const Vec3 at{static_cast<double>(f.pos[0]), static_cast<double>(f.pos[1]),
                              static_cast<double>(f.pos[2])};
                playEffect(world, sound, distanceVolume(world, at, 255), 0, false, 1, nullptr, nullptr);
            }
        }
        if (f.end < now) f.end = 0;
        f.angle = ScriptMath::add(f.angle, 15);
        f.vel[2] = ScriptMath::sub(f.vel[2], kFragmentGravity);
    }
}

} // namespace tarnveil
