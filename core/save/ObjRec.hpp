#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/data/Bytes.hpp"

namespace tarnveil {

// The object record of a level file: the stored bytes of one placed item, figure or player figure.
// Fields are read and patched in place; every byte no operation names passes through untouched.
class ObjRec {
public:
    using Layout = std::map<std::string, std::int64_t>;

    // Record kinds decoded as object records.
    static constexpr std::array<std::string_view, 3> tags{"FIGR", "ITEM", "PLAY"};
    static bool isDecodedTag(std::string_view tag);

    static constexpr std::int64_t itemSize = 191;
    static constexpr std::uint16_t checkWord = 0x75F9;
    static constexpr int maxAvoid = 8;

    static constexpr int flagGravity = 1;
    static constexpr int flagCollisions = 2; // set: takes no part in collisions
    static constexpr int flagHidden = 4;
    static constexpr int flagInvulnerable = 8;
    static constexpr int flagBouncy = 16;
    static constexpr int flagCombat = 64;
    static constexpr int flag80 = 128;

    // Throws FormatError "<tag> record of <n> bytes does not match the decoded layout".
    ObjRec(std::string tag, Bytes raw);
    // The figure part's field offsets, or none when the bytes hold no valid figure part.
    static std::optional<Layout> decodeLayout(std::string_view tag, ByteView raw);

    const Bytes& encode() const { return buf_; }
    const std::string& tag() const { return tag_; }
    const Bytes& buf() const { return buf_; }
    const Layout& t() const { return t_; }

    // Fixed part.
    std::string name() const;
    std::vector<std::int64_t> pos() const;
    std::int64_t flags() const;
    std::int64_t holder() const;
    std::string hand() const;
    std::string inst() const;
    std::vector<std::int64_t> velocity() const;
    std::vector<std::int64_t> locals() const;
    std::int64_t hp() const;
    std::array<std::array<std::int64_t, 3>, 3> matrix() const;
    double heading() const;

    void setPos(const std::vector<std::int64_t>& values);
    void setVelocity(const std::vector<std::int64_t>& values);
    void setLocals(const std::vector<std::int64_t>& values);
    void setFlags(std::int64_t value);
    void setHolder(std::int64_t value);
    void setHeading(double degrees);

    // Figure part: only meaningful on FIGR and PLAY records (the play fields on PLAY only).
    std::int64_t enemy() const;
    std::int64_t motionTask() const;
    std::int64_t aiTask() const;
    std::int64_t aiOff() const;
    std::int64_t hookTask() const;
    std::int64_t playerClock() const;
    std::int64_t playerTarget() const;
    bool teeter() const;
    std::int64_t zCap() const;
    std::int64_t foot() const;
    std::string motion() const;
    std::string aiName() const;
    Bytes inTrig() const;
    std::vector<std::string> viewCams() const;
    std::vector<std::pair<std::int64_t, std::int64_t>> avoid() const;

    void setEnemy(std::int64_t value);
    void setMotionTask(std::int64_t value);
    void setAITask(std::int64_t value);
    void setAIOff(std::int64_t value);
    void setHookTask(std::int64_t value);
    void setTeeter(bool value);
    void setZCap(std::int64_t value);
    void setFoot(std::int64_t value);
    void setMotion(const std::string& value);
    void setAIName(const std::string& value);
    // Only an array of exactly the stored length is taken.
    void setInTrig(ByteView value);
    void setAvoid(const std::vector<std::pair<std::int64_t, std::int64_t>>& entries);

    bool operator==(const ObjRec&) const = default;

private:
    std::int64_t at(const std::string& key) const;
    std::uint64_t readLE(std::int64_t offset, int width) const;
    std::int64_t readS32(std::int64_t offset) const;
    void putField(const std::string& key, std::int64_t value, int width);
    void putName(const std::string& key, const std::string& value);

    std::string tag_;
    Bytes buf_;
    Layout t_;
};

} // namespace tarnveil
