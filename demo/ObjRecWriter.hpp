#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/data/Bytes.hpp"

namespace tarnveil::fixtures {

// Builds the bytes of a level object record ("ITEM", "FIGR", "PLAY") field by field. The bytes the engine
// does not interpret get a recognisable pattern, so that tests can see them pass through.
struct ObjRecWriter {
    std::string tag = "FIGR";

    std::string name;
    std::array<std::int32_t, 3> pos{};
    std::uint8_t flags = 0;
    std::uint16_t holder = 0;
    std::string hand;
    std::string inst;
    std::array<std::int32_t, 3> velocity{};
    std::array<std::int32_t, 10> locals{};
    std::array<std::int32_t, 9> matrix{256, 0, 0, 0, 256, 0, 0, 0, 256};

    // Figure part (every tag but "ITEM").
    std::uint16_t enemy = 0;
    std::uint16_t motionTask = 0;
    std::uint16_t aiTask = 0;
    bool teeter = false;
    std::string motion;
    Bytes inTrig; // one byte per picture of the level
    std::string aiName;
    std::int32_t zCap = 0;
    std::vector<std::string> viewCams;
    std::int16_t aiOff = 0;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> avoid; // at most 8 fit the record
    std::int32_t foot = 0;
    std::uint16_t checkWord = 0x75F9; // written at all four places

    // "PLAY" only.
    std::uint16_t hookTask = 0;
    std::uint32_t playerClock = 0;
    std::uint16_t playerTarget = 0;

    static ObjRecWriter item(std::string name);
    static ObjRecWriter figure(std::string name, std::string inst = {});
    static ObjRecWriter player(std::string name, std::string inst = {});

    Bytes build() const;
};

// The pattern byte the writer puts at an opaque offset.
std::uint8_t opaqueByte(std::size_t offset);

} // namespace tarnveil::fixtures
