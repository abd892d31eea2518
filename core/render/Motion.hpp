#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/data/Bytes.hpp"
#include "core/render/Mat3.hpp"

namespace tarnveil {

struct MotionFrame {
    IVec3 pos{};              // root offset; z is where the root limbs start
    IVec3 rootAngle{};        // three signed 16-bit words carrying the guard bytes
    std::vector<IVec3> limbs; // per limb in skeleton order: x, y, z in 1/256 turn

    // Guard byte of hit zone 0-5 (TL, TR, ML, MR, BL, BR); 0 for any other zone.
    int guardByte(int zone) const;
    // The root limb's yaw; 0 for a frame without limbs.
    std::int64_t rootYaw() const { return limbs.empty() ? 0 : limbs.front()[2]; }

    bool operator==(const MotionFrame&) const = default;
};

struct Motion {
    std::string name;
    std::vector<MotionFrame> frames;
    int frameTime = 0;
    int flags = 0;
    int strength = 0;
    int strikeLimb = 0;
    int kind = 0;
    std::optional<bool> loops; // absent without a follow-up list; true when it holds 254

    // The motions of a motion file, in file order. Throws FormatError.
    static std::vector<Motion> load(ByteView data);

    bool operator==(const Motion&) const = default;
};

} // namespace tarnveil
