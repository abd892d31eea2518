// Missiles in flight: movement, figure contacts, cargo, hits and the end of a missile.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <span>
#include <string>

#include "core/script/ScriptMath.hpp"
#include "core/audio/SoundEffects.hpp"
#include "core/figures/Figure.hpp"
#include "core/figures/Forms.hpp"
#include "core/figures/Missile.hpp"
#include "core/figures/WeaponContact.hpp"
#include "core/items/FigureHull.hpp"
#include "core/items/Grip.hpp"
#include "core/items/ItemPhysics.hpp"
#include "core/items/Physics.hpp"
#include "core/render/CosTable.hpp"
#include "core/script/ScriptProcess.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/IntegerGeometry.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

namespace {

Vec3 toVec(const IntVector& p) {
    return Vec3{static_cast<double>(p[0]), static_cast<double>(p[1]), static_cast<double>(p[2])};
}

using SweptBox = std::pair<IntVector, IntVector>;

// Coordinates beyond this are left to the exact tests, which wrap as the game's arithmetic does.
constexpr std::int64_t kBounded = std::int64_t{1} << 60;

// The limit leaves headroom: a coordinate and an extent of up to 2^60 each add to at most 2^61, so
// the plain additions in the box tests cannot overflow 64 bits.
bool withinBounds(std::int64_t v) { return v <= kBounded && v >= -kBounded; }

// What one missile's flight in one tick can meet: the PHYS boxes and the figures its box passes near. A box or a
// figure the swept box misses cannot touch any box of the flight, so the exact tests need not look at it.
class FlightView {
public:
    // Grows the span from start to target by the extent: x from 0 to 1000 with extent 50 sweeps
    // -50 to 1050. One axis out of bounds or with a negative extent discards the whole swept box;
    // then the full set of boxes is tested and the field returns each placed, visible figure.
    FlightView(World& world, const Missile& m, const IntVector& from, const IntVector& to, const MissileField& field)
        : world_(world), missile_(m) {
        std::optional<SweptBox> swept = SweptBox{};
        for (int k = 0; k < 3 && swept; ++k) {
            if (!withinBounds(from[k]) || !withinBounds(to[k]) || m.extent[k] < 0 || m.extent[k] > kBounded)
                swept.reset();
            else {
                swept->first[k] = std::min(from[k], to[k]) - m.extent[k];
                swept->second[k] = std::max(from[k], to[k]) + m.extent[k];
            }
        }
        std::vector<PhysBox> scratch;
        const std::vector<PhysBox>& boxes = currentBoxes(world, scratch);
        if (swept) {
            allBoxes_ = false;
            // The members are indexes into the current box list, so a view serves one flight and
            // must not be kept while the boxes change.
            for (std::size_t i = 0; i < boxes.size(); ++i)
                if (boxesOverlap(swept->first, swept->second, boxes[i].lo, boxes[i].hi))
                    members_.push_back(static_cast<std::int64_t>(i));
        }
        near_ = field.near(swept ? &swept->first : nullptr, swept ? &swept->second : nullptr);
    }

    // An empty member list means nothing lies near and differs from passing nullptr, which tests
    // against the full set.
    bool blocked(const IntVector& p) const {
        const auto box = itemBounds(missile_, p);
        if (allBoxes_) return freeVolume(world_, nullptr, box.first, box.second) > 0;
        return freeVolume(world_, std::span<const std::int64_t>(members_), box.first, box.second) > 0;
    }

    // The first figure near the flight, in key order, whose box the missile's box at p touches.
    std::shared_ptr<Figure> touched(const IntVector& p) const {
        const auto box = itemBounds(missile_, p);
        // near_ keeps the field's key order, so when two figures overlap the box the earlier key
        // wins. The probe is taken now rather than from the field, so it reflects where the figure
        // currently is.
        for (const auto& figure : near_) {
            const FloorProbe probe = floorProbe(world_, *figure);
            if (boxesOverlap(box.first, box.second, probe.lo, probe.hi)) return figure;
        }
        return nullptr;
    }

private:
    World& world_;
    const Missile& missile_;
    bool allBoxes_ = true;
    std::vector<std::int64_t> members_;
    std::vector<std::shared_ptr<Figure>> near_;
};

// The vector must hold at least three values.
IntVector asIntVector(const std::vector<std::int64_t>& v) { return IntVector{v[0], v[1], v[2]}; }

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

} // namespace

// Missing spin entries count as 0. Turning (256, 0, 0) by a spin of (0, 0, 90) gives (0, 256, 0).
// The rows are rounded on each call and not brought back to length 256.
IntRows rotateRowsBySpin(const IntRows& rows, const std::vector<std::int64_t>& spin) {
    const auto angle = [&](std::size_t i) { return i < spin.size() ? radians(static_cast<double>(spin[i])) : 0.0; };
    const double ca = std::cos(angle(0)), sa = std::sin(angle(0));
    const double cb = std::cos(angle(1)), sb = std::sin(angle(1));
    const double cc = std::cos(angle(2)), sc = std::sin(angle(2));
    IntRows out{};
    for (int i = 0; i < 3; ++i) {
        const double x = static_cast<double>(rows[i][0]), y = static_cast<double>(rows[i][1]),
                     z = static_cast<double>(rows[i][2]);
        const double y1 = ca * y - sa * z;
        const double z1 = ca * z + sa * y;
        const double x2 = sb * z1 + cb * x;
        const double z2 = cb * z1 - sb * x;
        const double x3 = cc * x2 - sc * y1;
        const double y3 = cc * y1 + sc * x2;
        out[i] = {roundToInt64(x3), roundToInt64(y3), roundToInt64(z2)};
    }
    return out;
}

// Row 2 serves as the up hint, and the cross products rebuild a square frame around the flight.
// Velocity (100, 0, 0) with row 2 (0, 0, 256) gives f = (-256, 0, 0), u = (0, 256, 0) and row 2
// unchanged. A flight along row 2 makes u zero, and the old rows are kept instead of a collapsed
// frame.
IntRows Missile::rowsFromVelocity() const {
    const IntVector f = normalize256({ScriptMath::sub(0, vel[0]), ScriptMath::sub(0, vel[1]), ScriptMath::sub(0, vel[2])});
    const IntVector u = normalize256(cross256(f, rows[2]));
    const auto nonZero = [](const IntVector& v) { return v[0] != 0 || v[1] != 0 || v[2] != 0; };
    if (!nonZero(f) || !nonZero(u)) return rows;
    return IntRows{u, f, normalize256(cross256(u, f))};
}

MissileField::MissileField(World& world) {
    std::vector<std::pair<std::string, std::array<std::int64_t, 2>>> spans; // plan half widths by figure type
    for (const auto& key : world.figures.keys()) {
        const auto& figure = *world.figures.find(key);
        // A figure not placed now may be placed by a missile's cargo before a later missile flies, and every
        // missile looks at the figures as they are when it flies: it keeps its place in the key order.
        if (!figure->pos || figure->hidden) {
            entries_.push_back(Entry{figure, std::nullopt, {}});
            continue;
        }
        auto span = std::find_if(spans.begin(), spans.end(), [&](const auto& s) { return s.first == figure->type; });
        if (span == spans.end()) {
            // Measuring at the origin makes the upper corner the half width directly. It is done
            // once per type, so the first placed, visible figure of a type sets the width for the
            // others.
            const Hull h = hull(world, *figure, Vec3{0, 0, 0});
            span = spans.insert(spans.end(), {figure->type, {h.hi[0], h.hi[1]}});
        }
        entries_.push_back(Entry{figure, *figure->pos, span->second});
    }
}

std::vector<std::shared_ptr<Figure>> MissileField::near(const IntVector* lo, const IntVector* hi) const {
    std::vector<std::shared_ptr<Figure>> out;
    for (const Entry& e : entries_) {
        const Figure& f = *e.figure;
        // Checks the figure's present state, not the stored one, so a figure hidden or unplaced
        // since the field was made is left out.
        if (!f.pos || f.hidden) continue;
        if (lo == nullptr || !e.pos || *f.pos != *e.pos) {
            out.push_back(e.figure); // placed or moved since the field was made (carried): left to the exact test
            continue;
        }
        const IntVector c = roundedPosition(*e.pos);
        // Tested before the sums below, so those cannot overflow; an out-of-range figure goes to
        // the exact test.
        const bool unbounded = !withinBounds(c[0]) || !withinBounds(c[1]) || !withinBounds(e.half[0]) ||
                               !withinBounds(e.half[1]);
        // Compares plan extents alone, with touching edges counting as near. Height is left to the
        // exact test, so a figure far above or below may be returned but none is lost by it.
        if (unbounded || (c[0] - e.half[0] <= (*hi)[0] && (*lo)[0] <= c[0] + e.half[0] && c[1] - e.half[1] <= (*hi)[1] &&
                          (*lo)[1] <= c[1] + e.half[1]))
            out.push_back(e.figure);
    }
    return out;
}

// Builds a field for this one flight; when several missiles fly in a tick, the other overload lets
// them share one.
void stepMissileFlight(World& world, Missile& m) { stepMissileFlight(world, m, MissileField(world)); }

void stepMissileFlight(World& world, Missile& m, const MissileField& field) {
    // A hit from an earlier tick must not linger: this flight records the touched figure and
    // update settles it afterwards.
    m.hit.reset();
    const IntVector cur = itemIntPosition(m);
    const IntVector step = asIntVector(scaleVector(m.vel, 512));
    // update subtracts the length of this step from the range.
    m.step = step;
    IntVector target{};
    for (int k = 0; k < 3; ++k) target[k] = ScriptMath::add(cur[k], step[k]);
    // Passes through walls and figures alike; `hit` stays empty.
    if (m.noCollide) {
        m.pos = toVec(target);
        return;
    }

    IntVector size{};
    // The box's full size is twice its extent. Sub-steps are used when the step is at least as
    // long as the box on some axis, as a thin wall or figure could otherwise be jumped over.
    for (int k = 0; k < 3; ++k) size[k] = ScriptMath::mul(m.extent[k], 2);
    const std::int64_t smallest = std::min({size[0], size[1], size[2]});
    bool long_ = false;
    for (int k = 0; k < 3; ++k) long_ = long_ || (step[k] < 0 ? ScriptMath::sub(0, step[k]) : step[k]) >= size[k];
    std::int64_t count = 0;
    // An approximate length of 1000 with a smallest size of 200 gives 256000 / 200 = 1280, and
    // 1280 >> 8 = 5 sub-steps. A box with a zero side skips this, which avoids dividing by zero,
    // and just the target is tested.
    if (smallest >= 1 && long_)
        count = static_cast<std::int16_t>(ScriptMath::mul(approxLength3(step[0], step[1], step[2]), 256) / smallest >> 8);

    const FlightView view(world, m, cur, target, field);
    // Keeps the first figure met along the way; later contacts in the same flight are ignored.
    const auto touch = [&](const IntVector& p) {
        if (!m.hit) m.hit = view.touched(p);
    };
    IntVector lastFree = cur;
    if (count >= 1) {
        IntVector inc{};
        // The division drops remainders: a step of 1000 in 3 parts moves 333 each time and ends at
        // 999, which is why the target itself is tested after the loop.
        for (int k = 0; k < 3; ++k) inc[k] = wrap32(step[k] / count);
        for (std::int64_t n = 1; n <= count; ++n) {
            IntVector p{};
            for (int k = 0; k < 3; ++k) p[k] = ScriptMath::add(cur[k], ScriptMath::mul(n, inc[k]));
            // The wall is tested before figures, so a figure overlapping a blocked point is not
            // touched there, though one met earlier stays recorded. The bounce receives the last
            // free point and the share of the step covered, n - 1 of count.
            if (view.blocked(p)) {
                bounceItem(world, m, cur, p, lastFree, asIntVector(scaleVectorRatio(step, n - 1, count)));
                return;
            }
            touch(p);
            lastFree = p;
        }
    }
    if (!view.blocked(target)) {
        touch(target);
        m.pos = toVec(target);
        return;
    }
    // The sub-steps were free and just the target is blocked, so the full share is passed on;
    // without sub-steps nothing was covered.
    const IntVector kept = count >= 1 ? asIntVector(scaleVectorRatio(step, count, count)) : IntVector{0, 0, 0};
    bounceItem(world, m, cur, target, lastFree, kept);
}

// Treats p as both start and end of a flight, so the swept box is simply the missile's box there.
// A hit already noted is kept.
void missileTouchFigure(World& world, Missile& m, const IntVector& p) {
    if (!m.hit) m.hit = FlightView(world, m, p, p, MissileField(world)).touched(p);
}

std::pair<Vec3, Mat3> cargoGrip(const World& world, const Missile& m, const Missile::Cargo& cargo) {
    // An item's table comes from its type, a figure's from its name or type. With no table the
    // names read below count as 0.
    std::vector<std::string> texts;
    if (const auto* item = std::get_if<std::shared_ptr<Item>>(&cargo); item && *item) {
        if (auto values = world.typeProperty((*item)->type, "ON_" + m.type)) texts = std::move(*values);
    } else if (const auto* figure = std::get_if<std::shared_ptr<Figure>>(&cargo); figure && *figure) {
        texts = figureGripTable(world, **figure, m.type);
    }
    const auto ints = gripTableInts(texts);
    const auto value = [&](const char* name) {
        const auto found = ints.find(name);
        return found == ints.end() ? std::int64_t{0} : found->second;
    };
    const auto turn = [&](const char* name) { return static_cast<int>(gripAngle(value(name)) % 256); };
    const Mat3 base = m.matrix.value_or(Mat3::identity);
    // The order K, I, J matters because turns about different axes do not commute.
    const Mat3 grip = base.rotate(turn("K"), 2).rotate(turn("I"), 0).rotate(turn("J"), 1);
    const Vec3 offset{static_cast<double>(gameLength(value("X"))), static_cast<double>(gameLength(value("Y"))),
                      static_cast<double>(gameLength(value("Z")))};
    const double reach = static_cast<double>(gameLength(value("LENGTH")));
    // The offset is turned by the missile's own matrix, so I, J and K do not shift it. They act
    // through LENGTH, which is measured along row 1 of the finished grip.
    const Vec3 shift = base.transform(offset);
    const Vec3 at = m.pos.value_or(Vec3{0, 0, 0});
    Vec3 position;
    for (int k = 0; k < 3; ++k) position[k] = at[k] + shift[k] + reach * grip.r[1][k];
    return {position, grip};
}

// The missile's position and matrix must already be settled for the tick, since the grip is
// computed from both. An item also takes the grip's turn; a figure takes the position alone,
// written to its present, previous and last good places so that none keeps a point from before the
// ride.
void stepMissileCargo(World& world, Missile& m) {
    if (!m.carries()) return;
    const auto [position, grip] = cargoGrip(world, m, m.carried);
    if (const auto* item = std::get_if<std::shared_ptr<Item>>(&m.carried); item && *item) {
        (*item)->pos = position;
        (*item)->matrix = grip;
    } else if (const auto* figure = std::get_if<std::shared_ptr<Figure>>(&m.carried); figure && *figure) {
        (*figure)->pos = position;
        (*figure)->prevPos = position;
        (*figure)->lastGood = position;
    }
}

void Missile::releaseCargo(World& world) {
    // The cargo is taken out first, so the missile carries nothing while the figure is being
    // placed, and a second call finds nothing to release.
    const Cargo cargo = std::exchange(carried, Cargo{});
    if (const auto* item = std::get_if<std::shared_ptr<Item>>(&cargo); item && *item) {
        (*item)->owner.reset();
        (*item)->slot.reset();
    } else if (const auto* figure = std::get_if<std::shared_ptr<Figure>>(&cargo); figure && *figure) {
        (*figure)->carrier.reset();
        // The position was written directly during the ride, so it is set once more through
        // setFigurePosition now that the figure has no carrier. An item keeps its last position
        // and turn.
        if ((*figure)->pos) setFigurePosition(world, **figure, *(*figure)->pos, true);
    }
}

void Missile::update(World& world) {
    // A missile that started inside a wall skips contact, turning and range, and goes straight to
    // its wall script.
    if (dist != kStuck) {
        // The contact comes first, because a missile ended on a figure must not also run the wall
        // script. After a glance the code goes on, and without spin the rows follow the new
        // velocity.
        if (!noCollide && missileHitFigure(world, *this)) return;
        const bool spins = std::any_of(spin.begin(), spin.end(), [](std::int64_t s) { return s != 0; });
        setRows(spins ? rotateRowsBySpin(rows, spin) : rowsFromVelocity());
        // A range of 100 less a step of 150 leaves -50 and ends the flight, while exactly 0 allows
        // another tick. Zero velocity ends it whatever range is left.
        dist = ScriptMath::sub(dist, approxLength3(step[0], step[1], step[2]));
        if (dist >= 0 && approxLength3(vel[0], vel[1], vel[2]) != 0) return;
    }
    runMissileHit(world, *this, type + "_HIT_WALL", nullptr);
    endMissile(world, *this);
}

bool missileHitFigure(World& world, Missile& m) {
    // Taking the figure out of `hit` settles the contact once, whatever the result.
    const std::shared_ptr<Figure> f = std::exchange(m.hit, nullptr);
    if (!f) return false;
    // The figure may have been removed, or its name given to another, since the flight touched it.
    // In that case, or when it is invulnerable, the missile flies on.
    const auto* stored = world.figures.find(f->name);
    if (!stored || *stored != f || f->invulnerable) return false;

    // A glance needs both sides to be reflective: the missile's type and the figure's property.
    if (m.reflective && propOverride(world, *f, "IS_REFLECTIVE", 0) != 0) {
        std::int64_t squares = 0;
        for (const std::int64_t v : m.vel) squares = ScriptMath::add(squares, ScriptMath::mul(v, v));
        const std::int64_t speed = isqrt(squares);
        const IntVector h = normalize256({m.vel[0], m.vel[1], 0});
        // Draws of 0 to 350 give a turn of 5 to 355 degrees, so the missile does not carry on in
        // its old plan direction. The pitch runs from -20 to 20 degrees and replaces the old climb
        // or fall.
        const double yaw = radians(static_cast<double>(world.rng.randbelow(351) + 5));
        const double pitch = radians(static_cast<double>(world.rng.randbelow(41) - 20));
        const double x = std::cos(yaw) * static_cast<double>(h[0]) - std::sin(yaw) * static_cast<double>(h[1]);
        const double y = std::sin(yaw) * static_cast<double>(h[0]) + std::cos(yaw) * static_cast<double>(h[1]);
        const IntVector d{roundToInt64(x * std::cos(pitch)), roundToInt64(y * std::cos(pitch)),
                          roundToInt64(std::sin(pitch) * 256)};
        // d has a length of about 256 when there was plan movement, so multiplying by the old
        // speed and shifting by 8 keeps that speed in the new direction.
        for (int k = 0; k < 3; ++k) m.vel[k] = wrap32(ScriptMath::mul(d[k], speed)) >> 8;
        return false;
    }

    const auto vm = world.vm.lock();
    // A block for this particular figure is preferred to the type's general one. The missile ends
    // even when neither is defined.
    std::string block = m.type + "_HIT_" + f->name;
    if (!vm || !vm->blocks.count(block)) block = m.type + "_HIT";
    runMissileHit(world, m, block, f);
    endMissile(world, m);
    return true;
}

// The callers run this before endMissile, while the missile's key still leads to it in the items.
void runMissileHit(World& world, Missile& m, const std::string& block, const std::shared_ptr<Figure>& figure) {
    const auto vm = world.vm.lock();
    if (!vm || !vm->blocks.count(block)) return;
    vm->spawn(ScriptValue(block), {},
              ScriptContext{figure ? std::optional<std::string>(figure->name) : std::nullopt, m.key, "level"}, true,
              "level");
}

void endMissile(World& world, Missile& m) {
    if (m.dead) return;
    // Set before the clean-up, so a further call arriving during it returns at once and nothing is
    // released twice.
    m.dead = true;
    if (m.sound != 0) stopSound(world, m.sound);
    if (m.carries()) m.releaseCargo(world);
    // Keeps the missile alive while its processes end, even after it leaves the items.
    std::shared_ptr<Item> held;
    // The pointer is compared because the key could by now belong to another item, which must
    // stay.
    if (const auto* stored = world.items.find(m.key); stored && stored->get() == &m) {
        held = *stored;
        world.items.setValue(std::nullopt, m.key);
    }
    const auto vm = world.vm.lock();
    if (!vm) return;
    // Used purely as an address to compare with; the cast to Item gives the base part's address,
    // the one an Item pointer holds.
    const void* self = static_cast<const Item*>(&m);
    // Ended as finish ends them, so that every script waiting on one of them wakes.
    for (const auto& process : vm->procs.ordered())
        if (process->referent.lock().get() == self) vm->finish(process);
    // The launch handle is finished separately, as the loop above reaches just those processes
    // whose referent is this missile.
    if (const auto process = vm->process(m.handle)) vm->finish(process);
}

} // namespace tarnveil
