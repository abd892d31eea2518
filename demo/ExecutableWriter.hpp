#pragma once

#include "core/data/Bytes.hpp"
#include "core/render/CosTable.hpp"

namespace tarnveil::fixtures {

// A cosine table computed here: round(256 × cos(i/4 degrees)) capped at 255, entry 0 written as 255.
CosTable computedCosTable();
// A stand-in executable just long enough to hold the table at its offset; the other bytes are filler.
Bytes executableWithCosTable(const CosTable& table = computedCosTable());

} // namespace tarnveil::fixtures
