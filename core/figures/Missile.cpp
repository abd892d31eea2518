// The missile record, FIRE, MAKEMISSILE and the launch they share.
#include "core/data/DecimalText.hpp"
#include "core/script/ScriptMath.hpp"
#include "core/figures/Missile.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/audio/SoundEffects.hpp"
#include "core/data/GameText.hpp"
#include "core/figures/Figure.hpp"
#include "core/items/FigureHull.hpp"
#include "core/items/Grip.hpp"
#include "core/items/ItemDrawing.hpp"
#include "core/items/ItemPhysics.hpp"
#include "core/items/Physics.hpp"
#include "core/render/CosTable.hpp"
#include "core/render/Scene.hpp"
#include "core/render/Skeleton.hpp"
#include "core/script/ScriptProcess.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/IntegerGeometry.hpp"
#include "core/world/World.hpp"
#include "core/world/WorldAssets.hpp"

namespace tarnveil {

namespace {

// A script speed or range in steps of 2048 game units: ((x × 80) / 10) × 256, in 32 bits.
std::int64_t scriptUnits(std::int64_t x) { return wrap32(ScriptMath::mul(ScriptMath::mul(x, 80) / 10, 256)); }

// The argument's text for a message: an integer in decimal, a name upper-cased, a list printed.
std::string upperArgumentText(const ScriptValue& value) {
    return value.isStr() ? GameText::upper(value.str()) : pyStr(value);
}

// Takes the bare type when free, else the lowest free number from 2 up: with BOLT and BOLT_2
// present the result is BOLT_3. The key must be free because storing under a used one would
// replace that item.
std::string freeKey(const World& world, const std::string& type) {
    if (!world.items.contains(type)) return type;
    for (std::int64_t n = 2;; ++n) {
        const std::string key = type + "_" + std::to_string(n);
        if (!world.items.contains(key)) return key;
    }
}

// The limb's start in the world and the limb's rows, for a missile launched along a figure's limb.
std::optional<std::pair<IntVector, IntRows>> limbLaunch(const Figure& figure, const std::string& limbName) {
    // The caller gets none for a figure that is not placed, has no assets or has no such limb.
    // limbName must already be upper case, since just the skeleton's names are converted here.
    if (!figure.pos || !figure.assets) return std::nullopt;
    const auto& limbs = figure.assets->assets.skeleton.limbs;
    std::size_t limb = limbs.size();
    for (std::size_t i = 0; i < limbs.size(); ++i) {
        if (GameText::upper(limbs[i].name) == limbName) {
            limb = i;
            break;
        }
    }
    if (limb == limbs.size()) return std::nullopt;

    // Stands in when the figure has no frames: zero angles for each limb, so a pose can still be
    // evaluated. The entry count has to match the skeleton.
    MotionFrame still;
    still.limbs.assign(limbs.size(), IVec3{0, 0, 0});
    const MotionFrame* frame = &still;
    if (figure.frames && !figure.frames->empty()) {
        const auto& frames = *figure.frames;
        // idx is clamped to the frames present, so an index past the end uses the last frame and a
        // negative one the first.
        frame = &frames[static_cast<std::size_t>(
            std::clamp<std::int64_t>(figure.idx, 0, static_cast<std::int64_t>(frames.size()) - 1))];
    }
    const SkeletonPose pose = Skeleton::evaluatePose(frame, limbs);
    if (limb >= pose.starts.size() || limb >= pose.mats.size()) return std::nullopt;
    const Mat3& r = pose.mats[limb];
    const std::int64_t length = limbs[limb].length;
    Vec3 tip;
    // Row 1 of a limb's matrix runs along the limb, so the tip is the start plus length times that
    // row.
    for (int k = 0; k < 3; ++k) tip[k] = pose.starts[limb][k] + r.r[1][k] * static_cast<double>(length);
    const Vec3 worldTip = Scene::place({tip}, *figure.pos, -figure.heading).front();
    // The rows are directions, so they are turned about the origin; adding the figure's position
    // would spoil them.
    const std::vector<Vec3> turned = Scene::place({r.r[0], r.r[1], r.r[2]}, Vec3{0, 0, 0}, -figure.heading);
    IntRows rows{};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) rows[i][k] = roundToInt64(turned[i][k] * 256.0);
    IntVector start{};
    // Works back from the rounded tip along the fixed-point row, which keeps start and rows
    // consistent with each other. With row 1 at (0, 0, -256) and length 1000, the product -256000
    // shifts to -1000, and subtracting it puts the start 1000 above the tip.
    for (int k = 0; k < 3; ++k)
        start[k] =
            ScriptMath::sub(roundToInt64(worldTip[k]), wrap32(ScriptMath::mul(rows[1][k], length)) >> 8);
    return std::pair{start, rows};
}

} // namespace

Missile::Missile(std::string name, std::string type, std::optional<std::string> owner)
    : Item(std::move(name), std::move(type), std::move(owner)) {
    gravity = false;
    pos = Vec3{0, 0, 0};
    spin = {0, 0, 0};
    setRows(IntRows{IntVector{256, 0, 0}, IntVector{0, 256, 0}, IntVector{0, 0, 256}});
}

// Flight code works on the integer rows while cargo placement reads the matrix, so changing one
// alone would let them drift apart.
void Missile::setRows(const IntRows& newRows) {
    rows = newRows;
    Mat3 m;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) m.r[i][k] = static_cast<double>(rows[i][k]) / 256.0;
    matrix = m;
}

// Gravity defaults to on here, replacing the constructor's false when the type says nothing. An
// EXTENT with fewer than three values leaves the extent as it was, and a value that is not a
// number counts as 0.
void Missile::loadPhysics(const World& world) {
    bouncy = itemIntProperty(world, *this, "IS_BOUNCY", 0) != 0;
    reflective = itemIntProperty(world, *this, "IS_REFLECTIVE", 0) != 0;
    gravity = itemIntProperty(world, *this, "HAS_GRAVITY", 1) != 0;
    elasticity = itemIntProperty(world, *this, "ELASTICITY", 200);
    const auto values = world.typeProperty(type, "EXTENT");
    if (values && values->size() >= 3)
        for (std::size_t k = 0; k < 3; ++k) extent[k] = gameLength(parseDecimalInteger((*values)[k]).value_or(0));
}

IntVector normalize256(const IntVector& v) {
    // Summing in double keeps the squares of large coordinates from overflowing an integer. For
    // (3, 4, 0) the length is 5 and the result (154, 205, 0), from 153.6 and 204.8.
    double sum = 0;
    for (const std::int64_t x : v) sum += static_cast<double>(x) * static_cast<double>(x);
    if (sum == 0) return {0, 0, 0};
    const double length = std::sqrt(sum);
    IntVector out{};
    for (int k = 0; k < 3; ++k) out[k] = roundToInt64(static_cast<double>(v[k]) * 256.0 / length);
    return out;
}

// The shift restores the scale of 256 for 1: x axis (256, 0, 0) by y axis (0, 256, 0) gives 65536
// >> 8 = 256 in z. Negative products round down, so -1 becomes -1 rather than 0.
IntVector cross256(const IntVector& a, const IntVector& b) {
    const auto term = [](std::int64_t x, std::int64_t y) { return ScriptMath::mul(x, y) >> 8; };
    return {ScriptMath::sub(term(a[1], b[2]), term(a[2], b[1])), ScriptMath::sub(term(a[2], b[0]), term(a[0], b[2])),
            ScriptMath::sub(term(a[0], b[1]), term(a[1], b[0]))};
}

std::pair<IntVector, IntVector> itemBounds(const Item& item, const IntVector& p) {
    std::pair<IntVector, IntVector> box;
    for (int k = 0; k < 3; ++k) {
        box.first[k] = ScriptMath::sub(p[k], item.extent[k]);
        box.second[k] = ScriptMath::add(p[k], item.extent[k]);
    }
    return box;
}

// Registers the missile first, then loads its type's physics, because the push-out and the wall
// test below need its extent. The parameter `rows` keeps the flight direction in row 1 throughout,
// while the missile stores a turned copy.
std::shared_ptr<Missile> launchMissile(World& world, const std::string& type, const IntVector& start, const IntRows& rows,
                                       std::int64_t speed, std::int64_t range, const IntVector& spin,
                                       const std::shared_ptr<Figure>& owner) {
    const std::string key = freeKey(world, type);
    auto m = std::make_shared<Missile>(key, type);
    m->key = key;
    world.items.setValue(std::shared_ptr<Item>(m), key);
    m->loadPhysics(world);

    m->pos = Vec3{static_cast<double>(start[0]), static_cast<double>(start[1]), static_cast<double>(start[2])};
    // Rows 0 and 1 are stored negated, so the stored row 1 points against the flight, the same
    // convention rowsFromVelocity keeps. Velocity and push-out must go on reading the unnegated
    // `rows`.
    IntRows stored = rows;
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 3; ++k) stored[i][k] = ScriptMath::sub(0, rows[i][k]);
    m->setRows(stored);

    // Divides the speed by 30 in fixed point. A script speed of 3 arrives as 6144, so k is 1572864
    // / 7680 = 204, and a row 1 of (256, 0, 0) yields a velocity of (204, 0, 0).
    const std::int64_t k = wrap32(ScriptMath::mul(speed, 256)) / 7680;
    for (int i = 0; i < 3; ++i) m->vel[i] = wrap32(ScriptMath::mul(rows[1][i], k)) >> 8;

    if (owner && owner->pos) {
        // Moves the missile forward one row length at a time, 256 units for a full-length row,
        // until its box leaves the owner's. The first move is made before any test, so a missile
        // already outside still advances once. After 1000 tries it stays at the last point reached
        // and a warning is given.
        const FloorProbe hull = floorProbe(world, *owner);
        IntVector p = itemIntPosition(*m);
        IntVector q = p;
        bool out = false;
        for (int n = 0; n < 1000 && !out; ++n) {
            for (int i = 0; i < 3; ++i) q[i] = ScriptMath::add(p[i], rows[1][i]);
            const auto box = itemBounds(*m, q);
            out = !boxesOverlap(box.first, box.second, hull.lo, hull.hi);
            p = q;
        }
        if (!out) world.warnOnce(type + ": could not push the missile out of " + owner->name);
        m->pos = Vec3{static_cast<double>(q[0]), static_cast<double>(q[1]), static_cast<double>(q[2])};
    }

    m->dist = range;
    m->spin.assign(3, 0);
    // Spin is kept to 16 bits, so 40000 becomes -25536 degrees.
    for (int i = 0; i < 3; ++i) m->spin[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(spin[i]);
    m->ownerFig = owner;

    // endMissile finishes the process behind this handle, which is how a script waiting on it
    // wakes. Without a live VM the handle stays 0.
    if (const auto vm = world.vm.lock()) m->handle = vm->nativeHandle("MISSILE", "level");

    if (const auto fired = soundIndex(world, ScriptValue("_" + type + "_FIRE")))
        playEffect(world, *fired, 255, 0, false, 1, nullptr, nullptr);
    // The travel sound's number is kept so that endMissile can stop it; the firing sound above is
    // left to play out by itself.
    if (const auto travel = soundIndex(world, ScriptValue("_" + type + "_TRAVEL")))
        m->sound = playEffect(world, *travel, 255, 0, true, 1, nullptr, m);

    // Tested after the push-out, since the final place is what counts. A blocked missile is not
    // ended here: the caller still gets it, and update sees kStuck, runs the wall script and ends
    // it.
    if (!m->noCollide) {
        const auto box = itemBounds(*m, itemIntPosition(*m));
        if (freeVolume(world, nullptr, box.first, box.second) > 0) {
            m->dist = Missile::kStuck;
            m->vel = {0, 0, 0};
        }
    }
    return m;
}

// Launches without an owner, so no push-out takes place. The arguments after the first three are
// read twice, once for their integers and once for CARRY.
std::int64_t fire(World& world, const std::shared_ptr<ScriptProcess>& process, const std::vector<ScriptValue>& args) {
    const auto named = [&](std::size_t i) { return i < args.size() && args[i].isStr() && !args[i].str().empty(); };
    if (!named(0) || !named(1) || !named(2)) {
        world.warnOnce("FIRE: needs a type, a start and a destination");
        return 0;
    }
    const std::string type = GameText::upper(args[0].str());
    const bool at = GameText::upper(args[2].str()) == "AT";
    std::vector<std::int64_t> n;
    for (std::size_t i = 3; i < args.size(); ++i)
        if (args[i].isInt()) n.push_back(args[i].asInt());
    // Missing numbers become 0, so the fixed indexes below are valid: x, y, z, speed and three
    // spins for AT, otherwise speed and three spins.
    n.resize(std::max<std::size_t>(n.size(), at ? 7 : 4), 0);

    const auto start = world.parseDestination(process, args[1]);
    std::optional<std::array<std::int64_t, 3>> destination;
    std::int64_t speed = 0;
    IntVector spin{};
    if (at) {
        // AT coordinates are in script units and are scaled here, 10 becoming 2560; a parsed
        // destination is used as it comes.
        destination = std::array<std::int64_t, 3>{ScriptMath::mul(n[0], 256), ScriptMath::mul(n[1], 256), ScriptMath::mul(n[2], 256)};
        speed = n[3];
        spin = {n[4], n[5], n[6]};
    } else {
        destination = world.parseDestination(process, args[2]);
        speed = n[0];
        spin = {n[1], n[2], n[3]};
    }
    if (!start || !destination) {
        world.warnOnce("FIRE " + upperArgumentText(args[0]) + " " + upperArgumentText(args[1]) + " " +
                       upperArgumentText(args[2]) + ": no such object");
        return 0;
    }

    const IntVector from{(*start)[0], (*start)[1], (*start)[2]};
    IntVector d{};
    for (int k = 0; k < 3; ++k) d[k] = ScriptMath::sub((*destination)[k], from[k]);
    const IntVector f = normalize256(d);
    IntVector u = normalize256(cross256(from, f));
    IntVector v = cross256(f, u);
    // Turns the third row so that its z is not negative. Negating v along with u preserves v = f ×
    // u, since negating one factor negates the product.
    if (u[2] < 0) {
        for (int k = 0; k < 3; ++k) {
            u[k] = ScriptMath::sub(0, u[k]);
            v[k] = ScriptMath::sub(0, v[k]);
        }
    }
    // Row 1 is the direction to the destination, and the range is the approximate distance to it,
    // so the flight is spent at about that point.
    const auto m = launchMissile(world, type, from, IntRows{v, f, u}, scriptUnits(speed), approxLength3(d[0], d[1], d[2]),
                                 spin, nullptr);

    // The first CARRY ends the search. It switches collisions off even when no cargo follows; the
    // wall test in launchMissile has already run by then.
    for (std::size_t i = 3; i < args.size(); ++i) {
        if (!args[i].isStr() || GameText::upper(args[i].str()) != "CARRY") continue;
        m->noCollide = true;
        if (i + 1 < args.size()) {
            const World::ProcessObject cargo = world.resolveProcessObject(process, args[i + 1]);
            // Both ends of the link are set, because releaseCargo clears the cargo's side when the
            // missile ends. The missile itself is refused as cargo, as it would then own a pointer
            // to itself and never be freed.
            if (cargo.figure) {
                m->carried = cargo.figure;
                cargo.figure->carrier = m->key;
            } else if (cargo.item && cargo.item.get() != m.get()) {
                m->carried = cargo.item;
                cargo.item->owner = m->key;
                cargo.item->slot = "CARRIED";
            }
        }
        break;
    }
    return m->handle;
}

// Names and numbers are gathered separately, with lists opened one level deep, so their order
// relative to each other does not matter. The first name is the type and the second the limb; the
// numbers are speed, range and three spins.
std::int64_t makeMissile(World& world, const std::shared_ptr<ScriptProcess>& process, const std::vector<ScriptValue>& args) {
    std::vector<std::string> strs;
    std::vector<std::int64_t> nums;
    const auto take = [&](const ScriptValue& value) {
        if (value.isStr()) strs.push_back(value.str());
        else if (value.isInt()) nums.push_back(value.asInt());
    };
    for (const ScriptValue& value : args) {
        if (!value.isList()) take(value);
        else
            for (const ScriptValue& element : value.items()) take(element);
    }
    nums.resize(std::max<std::size_t>(nums.size(), 5), 0);
    if (strs.empty()) {
        world.warnOnce("MAKEMISSILE: needs a missile type");
        return 0;
    }
    const std::string type = GameText::upper(strs[0]);
    const auto figure = process ? world.makeFigure(process->curFig) : nullptr;

    IntVector start{};
    IntRows rows{};
    // A current item takes precedence over the limb, and the second name is then ignored. The
    // current figure, if there is one, still becomes the owner.
    const std::shared_ptr<Item>* held = process && process->curItem ? world.items.find(*process->curItem) : nullptr;
    if (held) {
        const auto pose = itemWorldPosition(world, **held);
        if (!pose) return 0;
        // The rows are negated so the missile flies against the item's row 1. An item row 1 of (0,
        // 1, 0) gives (0, -256, 0) and flight towards -y; launchMissile negates it again for
        // storage, so the missile's own row 1 matches the item's.
        for (int k = 0; k < 3; ++k) start[k] = roundToInt64(pose->pos[k]);
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k)
                rows[i][k] = ScriptMath::sub(0, roundToInt64(pose->matrix.r[i][k] * 256.0));
    } else {
        // Without a current item the launch needs a figure and a limb name; failing that, the
        // script gets 0 without a warning.
        if (!figure || strs.size() < 2) return 0;
        const auto launch = limbLaunch(*figure, GameText::upper(strs[1]));
        if (!launch) return 0;
        start = launch->first;
        rows = launch->second;
    }
    const auto m = launchMissile(world, type, start, rows, scriptUnits(nums[0]), scriptUnits(nums[1]),
                                 IntVector{nums[2], nums[3], nums[4]}, figure);
    return m->handle;
}

} // namespace tarnveil
