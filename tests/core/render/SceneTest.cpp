/*
 * Checks how a level object becomes a camera and how points are then turned, projected and tested
 * against that camera. A camera holds a position and three axis rows; a point's offset from the
 * position, multiplied by the rows, gives its sideways, forward and upward distances, and the
 * forward one is the depth. The functions working on whole lists are compared with one-point or
 * plain versions of the same sum, down to the last bit, because a different rounding could change
 * a result at a limit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "core/render/Camera.hpp"
#include "core/render/Scene.hpp"

using namespace tarnveil;

namespace {

// Leaves extra and vec unset, so a test that needs them fills them in itself.
LevelObject cameraObject(std::vector<std::int64_t> rotation, std::array<std::int64_t, 3> pos = {0, 0, 0}) {
    LevelObject o;
    o.tag = "CAMR";
    o.name = "Cam01";
    o.pos = pos;
    o.rotation = std::move(rotation);
    return o;
}

// Rotation values are fixed point with 256 standing for 1.0, so this is the unturned camera.
const std::vector<std::int64_t> kIdentity{256, 0, 0, 0, 256, 0, 0, 0, 256};

} // namespace

TEST(CameraTest, FromLevelObject) {
    // The nine values fill the rows three at a time, each divided by 256: 128 gives 0.5, -64 gives
    // -0.25 and 512 gives 2. The position is taken over unscaled.
    LevelObject o = cameraObject({256, 0, 0, 0, 128, 0, -64, 0, 512}, {100, -200, 7});
    o.extra = std::vector<std::int64_t>{1, 2, 3, 4, -5, 6};
    o.vec = std::vector<std::int64_t>{99, 99, 99}; // not used
    const auto camera = Camera::fromObject(o);
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->name, "Cam01");
    EXPECT_EQ(camera->pos, (Vec3{100, -200, 7}));
    EXPECT_EQ(camera->rows[0], (Vec3{1, 0, 0}));
    EXPECT_EQ(camera->rows[1], (Vec3{0, 0.5, 0}));
    EXPECT_EQ(camera->rows[2], (Vec3{-0.25, 0, 2}));
    EXPECT_EQ(camera->extra, (std::vector<std::int64_t>{1, 2, 3, 4, -5, 6}));

    EXPECT_TRUE(Camera::fromObject(cameraObject(kIdentity))->extra.empty());
}

TEST(CameraTest, NoCameraWithoutNineRotationValues) {
    // Eight values, ten values and no list at all each give an empty result instead of a partly
    // filled camera.
    EXPECT_FALSE(Camera::fromObject(cameraObject({256, 0, 0, 0, 256, 0, 0, 0})));
    EXPECT_FALSE(Camera::fromObject(cameraObject({256, 0, 0, 0, 256, 0, 0, 0, 256, 0})));
    LevelObject none = cameraObject(kIdentity);
    none.rotation.reset();
    EXPECT_FALSE(Camera::fromObject(none));
    LevelObject item = cameraObject(kIdentity);
    item.tag = "camr"; // the tag is compared exactly
    EXPECT_FALSE(Camera::fromObject(item));
}

TEST(SceneTest, ProjectionTable) {
    const Camera identity = *Camera::fromObject(cameraObject(kIdentity, {100, 200, 50}));
    const Camera halved = *Camera::fromObject(cameraObject({128, 0, 0, 0, 128, 0, 0, 0, 128}));
    // Expected values follow x = 160 + 204.5 * right / depth and y = 100 - 170.3485 * up / depth,
    // with the depth kept as third value. One to the right at depth 10 gives 160 + 20.45. The
    // halved camera turns (2, 10, 0) into (1, 0, 5) as right, up and depth, so x is 160 + 204.5 /
    // 5 = 200.9.
    const struct {
        const Camera& camera;
        Vec3 point;
        Vec3 expected;
    } cases[] = {
        {identity, {100, 210, 50}, {160, 100, 10}},                 // straight ahead
        {identity, {101, 210, 50}, {180.45, 100, 10}},              // one to the right
        {identity, {100, 210, 51}, {160, 100 - 17.03485, 10}},      // one up
        {identity, {99, 190, 49}, {160 + 20.45, 100 - 17.03485, -10}}, // behind: mirrored
        {halved, {2, 10, 0}, {200.9, 100, 5}},
    };
    for (const auto& c : cases) {
        const Vec3 got = Scene::project(c.point, c.camera);
        for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(got[i], c.expected[i]) << i;
    }
    // The offset from the camera is (1, 0, 0): depth zero is divided by as it stands, so x becomes
    // infinite and the caller can still tell the case by the depth of 0.
    const Vec3 inPlane = Scene::project({101, 200, 50}, identity);
    EXPECT_TRUE(std::isinf(inPlane[0]));
    EXPECT_EQ(inPlane[2], 0.0);
}

// Two at a time as one at a time, to the bit: skewed axes, points in the camera plane, behind it, at infinity
// and not a number, and odd counts. The span of the depths leaves out NaN wherever it lies.
TEST(SceneTest, ProjectingManyPointsMatchesProjectingEachBitForBit) {
    Camera camera;
    camera.pos = {103.25, -7.5, 1e-3};
    camera.rows = {{{0.8, -0.6, 0.01}, {0.6, 0.8, -0.3}, {-0.02, 0.3, 0.95}}};
    constexpr double inf = std::numeric_limits<double>::infinity();
    // The first point is the camera position itself, so its offset and depth are zero. The fourth
    // mixes both infinities, whose weighted sum is NaN, so a NaN depth also arises from
    // coordinates that are not NaN.
    std::vector<Vec3> points{{103.25, -7.5, 1e-3}, {1e308, -1e308, 3}, {inf, 0, 0}, {-inf, inf, 1},
                             {std::nan(""), 1, 2}, {0, 0, 0}};
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> coordinate(-5000, 5000);
    for (int i = 0; i < 41; ++i) points.push_back({coordinate(rng), coordinate(rng), coordinate(rng)});
    // Six special points and 41 random ones make 47. Starting at index 3 pairs the points
    // differently and gives lengths 1, 2 and 44 beside 0, 1, 4, 5 and 47, so both even and odd
    // lengths are met.
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{4}, std::size_t{5}, points.size()})
        for (const std::size_t from : {std::size_t{0}, std::size_t{3}}) {
            if (from > count) continue;
            std::vector<Vec3> all(count - from);
            const Scene::DepthSpan span = Scene::projectAll(points.data() + from, count - from, camera, all.data());
            // These starting values are also the expected span when no depth counts, as for an
            // empty list or for the fourth point alone.
            double farthest = -std::numeric_limits<double>::infinity();
            double nearest = std::numeric_limits<double>::infinity();
            for (std::size_t i = from; i < count; ++i) {
                const Vec3 one = Scene::project(points[i], camera);
                // Comparing the bits lets equal NaNs match, which == would refuse, and tells -0.0
                // from 0.0, which == would not.
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(std::bit_cast<std::uint64_t>(all[i - from][k]), std::bit_cast<std::uint64_t>(one[k]))
                        << i << " " << k;
                if (!std::isnan(one[2])) {
                    farthest = std::max(farthest, one[2]);
                    nearest = std::min(nearest, one[2]);
                }
            }
            EXPECT_EQ(span.farthest, farthest) << from << " to " << count;
            EXPECT_EQ(span.nearest, nearest) << from << " to " << count;
        }
}

TEST(SceneTest, Place) {
    // A quarter turn takes (x, y) to (-y, x) and leaves the third coordinate alone, so (0, 2, 3)
    // becomes (-2, 0, 3). The cosine of 90 degrees is not exactly zero in floating point, hence
    // the tolerance on the zeros.
    const auto turned = Scene::place({{1, 0, 0}, {0, 2, 3}}, {0, 0, 0}, 90);
    ASSERT_EQ(turned.size(), 2u);
    EXPECT_NEAR(turned[0][0], 0, 1e-15);
    EXPECT_DOUBLE_EQ(turned[0][1], 1);
    EXPECT_DOUBLE_EQ(turned[1][0], -2);
    EXPECT_NEAR(turned[1][1], 0, 1e-15);
    EXPECT_EQ(turned[1][2], 3);

    // The turn comes before the shift: (1, 0, 0) turned by 180 degrees is (-1, 0, 0), and adding 5
    // gives x = 4.
    EXPECT_EQ(Scene::place({{1, 2, 3}}, {10, 20, 30}, 0), (std::vector<Vec3>{{11, 22, 33}}));
    const auto half = Scene::place({{1, 0, 0}}, {5, 5, 5}, 180);
    EXPECT_DOUBLE_EQ(half[0][0], 4);
    EXPECT_NEAR(half[0][1], 5, 1e-15);
    EXPECT_TRUE(Scene::place({}, {1, 1, 1}, 45).empty());
}

// One point at a time, in every place of lists of one to seven, decides alone: exactly at the limit or NaN is not
// ahead, just past it is.
TEST(SceneTest, AllAheadEveryPointCounts) {
    Camera camera;
    camera.pos = {0, -500, 100};
    camera.rows = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    // With no point to fail the test, an empty list counts as ahead.
    EXPECT_TRUE(Scene::allAhead({}, camera, 200));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The depth here is y + 500 against a limit of 200: y = -300 gives exactly 200 and fails, y =
    // -299 gives 201 and passes. A NaN in x fails although its axis weight is 0, because 0 times
    // NaN is NaN.
    const struct {
        Vec3 point;
        bool ahead;
    } cases[] = {{{0, -300, 0}, false}, {{0, -299, 0}, true}, {{0, -2000, 0}, false},
                 {{nan, 0, 0}, false},  {{0, 0, nan}, false},  {{5, 1e6, -9}, true}};
    for (std::size_t n = 1; n <= 7; ++n)
        for (std::size_t k = 0; k < n; ++k)
            for (const auto& c : cases) {
                std::vector<Vec3> points(n, Vec3{7, 0, -3}); // 500 ahead
                points[k] = c.point;
                EXPECT_EQ(Scene::allAhead(points, camera, 200), c.ahead) << n << " " << k << " " << c.point[1];
            }
}

// A turned camera: the distance is summed as the plain formula sums it, so the answer matches at the limit too.
TEST(SceneTest, AllAheadMatchesThePlainFormula) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> coord(-1000, 1000), unit(-1, 1);
    for (int round = 0; round < 400; ++round) {
        Camera camera;
        camera.pos = {coord(rng), coord(rng), coord(rng)};
        for (auto& row : camera.rows) row = {unit(rng), unit(rng), unit(rng)};
        std::vector<Vec3> points(static_cast<std::size_t>(rng() % 9));
        for (auto& p : points) p = {coord(rng), coord(rng), coord(rng)};
        const Vec3& a = camera.rows[1];
        // The terms are added left to right. Grouping them otherwise could round the last bit
        // differently and move a point across the limit.
        const auto distance = [&](const Vec3& v) {
            return a[0] * (v[0] - camera.pos[0]) + a[1] * (v[1] - camera.pos[1]) + a[2] * (v[2] - camera.pos[2]);
        };
        // A limit at one point's own distance, or just below the nearest, so that the edge is met.
        double nearest = std::numeric_limits<double>::infinity();
        for (const Vec3& p : points) nearest = std::min(nearest, distance(p));
        // On odd rounds the limit equals one point's own distance, so that point fails and the
        // answer is false. On even rounds it is the next double below the nearest distance, so the
        // answer is true. The empty list is handled first, which also keeps the modulo from
        // dividing by zero.
        const double limit = points.empty() ? 0
                             : round % 2   ? distance(points[rng() % points.size()])
                                           : std::nextafter(nearest, -std::numeric_limits<double>::infinity());
        const bool want = std::all_of(points.begin(), points.end(), [&](const Vec3& p) { return distance(p) > limit; });
        ASSERT_EQ(Scene::allAhead(points, camera, limit), want) << "round " << round;
    }
}
