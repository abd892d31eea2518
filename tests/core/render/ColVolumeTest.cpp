/*
 * Loads volume records from bytes made by colFile and checks that zero-valued records are dropped
 * and the rest keep their order.
 */
#include <gtest/gtest.h>

#include "core/render/ColVolume.hpp"
#include "demo/ColWriter.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

TEST(ColVolumeTest, RecordsInFileOrderWithoutEmptyOnes) {
    const std::vector<ColVolume> written{{3, 200, -5}, {1, 2, 0}, {255, 0, 2147483647}};
    EXPECT_EQ(ColVolume::load(colFile(written)),
              (std::vector<ColVolume>{{3, 200, -5}, {255, 0, 2147483647}}));

    Bytes thirteen = colFile(std::vector<ColVolume>{{1, 1, 10}, {2, 2, 20}, {3, 3, 30}});
    thirteen.resize(13); // a partial third record is ignored
    EXPECT_EQ(ColVolume::load(thirteen), (std::vector<ColVolume>{{1, 1, 10}, {2, 2, 20}}));
    // Five bytes are one short of a single record, so nothing is loaded.
    EXPECT_TRUE(ColVolume::load(Bytes(5, 1)).empty());
}
