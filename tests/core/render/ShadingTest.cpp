/*
 * Checks which colour number each polygon of a mesh is drawn with. A polygon that cannot be
 * textured has its colour moved down to the start of the ramp it lies in, while a textured one
 * keeps it.
 */
#include <gtest/gtest.h>

#include "core/render/Shading.hpp"

using namespace tarnveil;

TEST(ShadingTest, FlatPolygonsTakeTheStartOfTheirRamp) {
    // Each pair is a colour and its expected result, taken mostly at the two ends of a ramp: 128
    // and 159 both give 128, and 160 starts the next. Colours below 112 stay as they are, and so
    // do -1 and 300, which lie outside a byte.
    const std::vector<std::pair<int, int>> table{
        {100, 100}, {111, 111}, {112, 112}, {121, 112}, {122, 122}, {127, 122}, {128, 128}, {130, 128},
        {159, 128}, {160, 160}, {191, 160}, {192, 192}, {207, 192}, {208, 208}, {223, 208}, {224, 224},
        {239, 224}, {240, 240}, {254, 240}, {255, 255}, {40, 40},   {-1, -1},   {300, 300}};
    EORMesh mesh;
    for (const auto& [color, shade] : table)
        mesh.polys.push_back({0, color, {0, 1, 2}, std::nullopt, std::nullopt});
    const std::vector<int> colors = Shading::colors(mesh);
    ASSERT_EQ(colors.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(colors[i], table[i].second) << table[i].first;
}

TEST(ShadingTest, OnlyPolygonsThatCanBeTexturedKeepTheirColour) {
    EORMesh mesh;
    // With a single texture, 0 is the only valid index.
    mesh.textures.push_back({"T", 1, 1, {5}});
    const std::vector<int> uv{0, 0, 0, 0, 0, 0};
    mesh.polys = {
        {0, 130, {0, 1, 2}, 0, uv},            // textured
        {0, 130, {0, 1, 2}, 1, uv},            // texture index beyond the textures
        {0, 130, {0, 1, 2}, -1, uv},           // negative texture index
        {0, 130, {0, 1, 2}, 0, std::nullopt},  // no UV list
        {0, 130, {0, 1, 2}, std::nullopt, uv}, // no texture index
    };
    EXPECT_EQ(Shading::colors(mesh), (std::vector<int>{130, 128, 128, 128, 128}));
}
