/*
 * Checks the state a new item starts with, and that a VelocityObject reads and writes the item or
 * figure it wraps, so that a write through it shows in the body.
 */
#include "core/items/Item.hpp"

#include <gtest/gtest.h>

#include "core/items/VelocityObject.hpp"

using namespace tarnveil;

TEST(ItemTest, NewItemDefaults) {
    const Item i("Lamp", "LAMP", std::nullopt);
    EXPECT_EQ(i.key, "Lamp");
    EXPECT_EQ(i.pos, std::nullopt);
    EXPECT_TRUE(i.gravity);
    EXPECT_EQ(i.elasticity, 200);
    EXPECT_FALSE(i.physicsLoaded);
    EXPECT_EQ(i.extent, (std::array<std::int64_t, 3>{0, 0, 0}));
}

TEST(ItemTest, VelocityObjectsReadAndWriteTheirBody) {
    auto i = std::make_shared<Item>("BALL", "BALL", std::nullopt);
    VelocityObject v(i);
    v.setVx(3);
    v.setVy(-4);
    v.setVz(5);
    v.setStep({1, 2, 3});
    EXPECT_EQ(i->vel, (std::array<std::int64_t, 3>{3, -4, 5}));
    EXPECT_EQ(i->step, (std::array<std::int64_t, 3>{1, 2, 3}));
    // An item that was given no place has no position through the wrapper either; the figure below
    // gets its place before wrapping.
    EXPECT_EQ(v.pos(), std::nullopt);
    auto f = std::make_shared<Figure>("F", "GUARD", nullptr, 512, 200);
    f->pos = Vec3{1, 2, 3};
    VelocityObject w(f);
    w.setVz(-9);
    EXPECT_EQ(f->vz, -9);
    EXPECT_EQ(w.vz(), -9);
    EXPECT_EQ(w.pos(), (Vec3{1, 2, 3}));
}
