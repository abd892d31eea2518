/*
 * Turns a launch direction, a pitch and a speed into a velocity added to a moving body. The
 * direction is row 1 of an integer matrix in which 256 stands for 1, taken from the body's own
 * orientation or built to point at a target. Both ways end in the same addition, so a launch adds
 * to the motion the body already has.
 */
#include "core/items/Leap.hpp"

#include <cmath>
#include <mutex>

#include "core/items/FigureHull.hpp"
#include "core/items/VelocityObject.hpp"
#include "core/render/CosTable.hpp"
#include "core/script/ScriptMath.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/IntegerGeometry.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

namespace {

std::int32_t rounded32(double v) { return wrap32(roundToInt64(v)); }

} // namespace

IVec3 unitVector256(const Vec3& v) {
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length == 0) return {0, 0, 0};
    return {rounded32(v[0] * 256 / length), rounded32(v[1] * 256 / length), rounded32(v[2] * 256 / length)};
}

IVec3 matrixRow256(const Vec3& row) { return {rounded32(row[0] * 256), rounded32(row[1] * 256), rounded32(row[2] * 256)}; }

void leap(World& world, VelocityObject& body, std::int64_t pitch, std::int64_t speed, const std::optional<ScriptValue>& target) {
    IMat3 matrix = kIntegerIdentity;
    if (!target) {
        if (body.figure()) {
            // An item without a matrix keeps the identity set above and so launches along the
            // second axis.
            matrix = headingMatrix(world, *body.figure());
        } else if (body.item()->matrix) {
            for (int k = 0; k < 3; ++k) matrix[k] = matrixRow256(body.item()->matrix->r[k]);
        }
    } else {
        const std::string text = pyStr(*target);
        const auto aim = world.namedPosition(text);
        if (!aim || !body.pos()) {
            world.warnOnce("LEAP " + text + ": no such object");
            return;
        }
        const Vec3& from = *body.pos();
        const Vec3 d{aim->pos[0] - from[0], aim->pos[1] - from[1], aim->pos[2] - from[2]};
        // With the target at the body's own position, rows 1 and 2 come out as zeros and the
        // launch adds nothing.
        matrix[1] = unitVector256(d);
        // Row 0 is the horizontal perpendicular of the aim; straight up or down that would be
        // zero, so the first axis stands in. For d = (0, 512, 0) the rows become the identity.
        matrix[0] = d[0] == 0 && d[1] == 0 ? IVec3{256, 0, 0} : unitVector256({d[1], -d[0], 0});
        const Vec3 a{double(matrix[0][0]), double(matrix[0][1]), double(matrix[0][2])};
        const Vec3 b{double(matrix[1][0]), double(matrix[1][1]), double(matrix[1][2])};
        matrix[2] = unitVector256({a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]});
    }
    addLeapVelocity(world, body, matrix, pitch, speed);
}

void addLeapVelocity(World& world, VelocityObject& body, IMat3 matrix, std::int64_t pitch, std::int64_t speed) {
    {
        std::lock_guard guard(world.resources->lock());
        // Without the table the pitch has no effect and row 1 is used as given.
        if (const auto& table = world.resources->cosTable())
            rotateRows(*table, matrix, static_cast<std::int64_t>(static_cast<std::uint64_t>(pitch) * 256), 1, 2, +1);
    }
    // The speed and its products are 32-bit values in the game: they wrap there.
    const std::int32_t s = wrap32(static_cast<std::int64_t>(static_cast<std::uint64_t>(speed) * 2048)) / 100;
    // At speed 100, s is 2048, and a row entry of 256 gives 256 * 2048 >> 8 = 2048.
    const auto delta = [&](int axis) { return std::int64_t{wrap32((std::int64_t{matrix[1][axis]} * s) >> 8)}; };
    body.setVx(ScriptMath::add(body.vx(), delta(0)));
    body.setVy(ScriptMath::add(body.vy(), delta(1)));
    body.setVz(ScriptMath::add(body.vz(), delta(2)));
}

} // namespace tarnveil
