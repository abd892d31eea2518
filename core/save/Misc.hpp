#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/data/Bytes.hpp"

namespace tarnveil {

// "MISC.DAT": where the saved game stands. Only fields whose values changed are rewritten, so the
// bytes we do not interpret (and those behind a name's NUL) survive.
struct Misc {
    static constexpr std::int64_t size = 449;
    static constexpr std::int64_t serialCount = 100;

    Bytes raw;
    std::string saveName;
    std::string level;
    std::string camera;
    std::int64_t flag50bd = 0;
    std::int64_t autoCamera = 0;
    std::int64_t zero1 = 0;
    std::int64_t zero2 = 0;
    std::int64_t nextSerial = 0;
    std::vector<std::int64_t> serials; // the handle in each "SCRIPT.DAT" slot, 0 for a free one
    std::int64_t objA = 0;
    std::int64_t objB = 0;

    Misc() = default;
    // Throws FormatError "MISC.DAT must be 449 bytes".
    explicit Misc(ByteView raw);
    // From 449 zero bytes with the three names set.
    static Misc create(const std::string& saveName, const std::string& level, const std::string& camera);

    Bytes encode() const;

    bool operator==(const Misc&) const = default;
};

} // namespace tarnveil
