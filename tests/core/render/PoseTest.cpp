#include <gtest/gtest.h>

#include "core/render/FigureAssets.hpp"
#include "core/render/Skeleton.hpp"

using namespace tarnveil;

namespace pose_test {

namespace {

void expectNear(const Vec3& a, const Vec3& b, double tolerance = 1e-9) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], tolerance) << "component " << k;
}

Limb limb(int parent, IVec3 rest, std::int32_t length, IVec3 offset = {0, 0, 0}) {
    return {"L", parent, rest, {99, 99, 99}, length, offset}; // default angles are ignored here
}

MotionFrame frame(std::int32_t z, std::vector<IVec3> limbs) {
    return {{1000, -1000, z}, {5, 6, 7}, std::move(limbs)};
}

} // namespace

TEST(PoseTest, OneLimbReachesAlongItsYAxis) {
    const std::vector<Limb> limbs{limb(-1, {0, 0, 0}, 10), limb(0, {0, 0, 0}, 1)};
    SkeletonPose bind = Skeleton::evaluatePose(nullptr, limbs);
    EXPECT_EQ(bind.starts[0], (Vec3{0, 0, 0}));
    EXPECT_EQ(bind.mats[0], Mat3::identity);
    EXPECT_EQ(bind.starts[1], (Vec3{0, 10, 0})); // the child starts at the first limb's end

    // Only pos.z of a frame moves the root; x, y and the root angles do not.
    const MotionFrame up = frame(5, {});
    SkeletonPose raised = Skeleton::evaluatePose(&up, limbs);
    EXPECT_EQ(raised.starts[0], (Vec3{0, 0, 5}));
    EXPECT_EQ(raised.starts[1], (Vec3{0, 10, 5}));

    const MotionFrame turned = frame(0, {{0, 0, 64}});
    SkeletonPose t = Skeleton::evaluatePose(&turned, limbs);
    expectNear(t.starts[1], {-10, 0, 0});
}

TEST(PoseTest, RestThenFrameAnglesInZXYOrder) {
    const std::vector<Limb> limbs{limb(-1, {10, 20, 30}, 7), limb(0, {-5, 3, 0}, 4, {1, 2, 3}),
                                  limb(1, {1, 1, 1}, 2)};
    const MotionFrame f = frame(0, {{40, 50, 60}, {-7, 8, -9}}); // no entry for limb 2
    const SkeletonPose pose = Skeleton::evaluatePose(&f, limbs);

    const Mat3 m0 =
        Mat3::identity.rotate(30, 2).rotate(10, 0).rotate(20, 1).rotate(60, 2).rotate(40, 0).rotate(50, 1);
    EXPECT_EQ(pose.mats[0], m0);
    const Vec3 end0{7 * m0.r[1][0], 7 * m0.r[1][1], 7 * m0.r[1][2]};
    const Vec3 shift = m0.transform({1, 2, 3});
    EXPECT_EQ(pose.starts[1], (Vec3{end0[0] + shift[0], end0[1] + shift[1], end0[2] + shift[2]}));
    const Mat3 m1 = m0.rotate(0, 2).rotate(-5, 0).rotate(3, 1).rotate(-9, 2).rotate(-7, 0).rotate(8, 1);
    EXPECT_EQ(pose.mats[1], m1);
    EXPECT_EQ(pose.mats[2], m1.rotate(1, 2).rotate(1, 0).rotate(1, 1)); // bind orientation under its parent
}

TEST(PoseTest, ParentsThatAreNotEarlierLimbsCountAsRoots) {
    const std::vector<Limb> limbs{limb(-1, {0, 0, 0}, 10), limb(1, {0, 0, 64}, 10), limb(7, {0, 0, 0}, 3)};
    const MotionFrame f = frame(4, {});
    const SkeletonPose pose = Skeleton::evaluatePose(&f, limbs);
    EXPECT_EQ(pose.starts[1], (Vec3{0, 0, 4}));
    EXPECT_EQ(pose.mats[1], Mat3::identity.rotate(64, 2));
    EXPECT_EQ(pose.starts[2], (Vec3{0, 0, 4}));

    std::vector<Limb> still = limbs;
    for (Limb& l : still) l.angle = {0, 0, 0};
    const RestPose rest = Skeleton::evaluateRestPose(CosTable{}, still);
    EXPECT_EQ(rest.ends[2], (IVec3{0, 3, 0}));
    EXPECT_EQ(rest.mats[2], kIntegerIdentity);
}

TEST(PoseTest, SkinnedVerticesFollowTheirLimbs) {
    // A limb standing on a tilted bind pose; vertices on both limbs.
    const std::vector<Limb> limbs{limb(-1, {0, 0, 16}, 10), limb(0, {0, 0, 0}, 6)};
    const SkeletonPose bind = Skeleton::evaluatePose(nullptr, limbs);
    const std::vector<Vec3> verts{{1, 2, 3}, {-4, 15, 2}, {0, 0, 0}, {9, 9, 9}};
    const std::vector<int> links{0, 1, 5};

    // The bind pose as target gives the vertices back; a link naming no limb leaves its vertex unposed;
    // vertices without a link are not returned.
    const std::vector<Vec3> same = FigureAssets::poseVertices(verts, links, bind, bind);
    ASSERT_EQ(same.size(), 3u);
    for (std::size_t i = 0; i < same.size(); ++i) expectNear(same[i], verts[i]);

    // Turning the root a quarter turn about z carries both limbs' vertices around the origin.
    const MotionFrame quarter = frame(0, {{0, 0, 64}});
    const std::vector<Vec3> turned =
        FigureAssets::poseVertices(verts, links, Skeleton::evaluatePose(&quarter, limbs), bind);
    expectNear(turned[0], {-2, 1, 3});
    expectNear(turned[1], {-15, -4, 2});
    EXPECT_EQ(turned[2], verts[2]);

    // Lifting the frame lifts every posed vertex.
    const MotionFrame lifted = frame(100, {});
    const std::vector<Vec3> up =
        FigureAssets::poseVertices(verts, links, Skeleton::evaluatePose(&lifted, limbs), bind);
    expectNear(up[0], {1, 2, 103});
    expectNear(up[1], {-4, 15, 102});
}

} // namespace pose_test
