#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/data/Bytes.hpp"

namespace tarnveil::fixtures {

// Builds level files: a FORM holding a "VERS" chunk and one chunk per object record.
struct LevelFileWriter {
    using Triple = std::array<std::int32_t, 3>;

    struct CameraRecord {
        std::string name;
        Triple pos{};
        std::uint8_t flag = 0;
        std::array<std::int32_t, 9> rotation{256, 0, 0, 0, 256, 0, 0, 0, 256};
        Triple vec{};
        std::array<std::int32_t, 4> extra32{};
        std::int16_t extra5 = 0;
        std::int16_t extra6 = 0;
    };

    struct Chunk {
        std::string tag;
        Bytes record;
    };

    std::vector<Chunk> chunks;
    bool version = true; // writes a "VERS" chunk first

    // A record of `size` bytes (at least 21) with the name at 0 and the position at 9, the rest zero.
    static Bytes record(const std::string& name, Triple pos, std::size_t size = 45);

    LevelFileWriter& add(std::string tag, Bytes record);
    // Any object; the second position (a box's other corner) lands at 33 when the record is long enough.
    LevelFileWriter& object(std::string tag, const std::string& name, Triple pos, Triple pos2 = {},
                            std::size_t size = 45);
    // A 102-byte "CAMR" record.
    LevelFileWriter& camera(const CameraRecord& camera);
    // A "FIGR" record: the figure type as its name, the instance name at 33.
    LevelFileWriter& figure(const std::string& type, const std::string& instance, Triple pos, std::size_t size = 45);

    Bytes build() const;
};

} // namespace tarnveil::fixtures
