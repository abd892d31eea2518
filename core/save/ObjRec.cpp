/*
 * Reads and patches one stored object record in its own byte buffer. Construction settles where
 * the fields lie: those in the first 191 bytes have fixed offsets, while those of the figure part
 * depend on two counts in the record and are kept as a name-to-offset map. Getters and setters
 * work on the same buffer through these offsets. No setter resizes the buffer or rewrites a count
 * that shifts offsets, so the map stays valid for the object's life.
 */
#include "core/save/ObjRec.hpp"

#include <algorithm>
#include <cmath>

#include "core/data/GameText.hpp"
#include "core/save/SaveBytes.hpp"
#include "core/save/SaveText.hpp"

namespace tarnveil {

namespace {
constexpr std::int64_t kPos = 9, kFlags = 21, kHolder = 22, kHand = 24, kInst = 33, kVelocity = 58, kLocals = 106,
                       kMatrix = 147;
constexpr int kLocalCount = 10;
constexpr std::int64_t kNameWidth = 25;
} // namespace

bool ObjRec::isDecodedTag(std::string_view tag) { return std::find(tags.begin(), tags.end(), tag) != tags.end(); }

// Walks the figure part once, adding the trigger length l and then nine bytes per camera to the
// offsets behind them. With l = 4 and two cameras n9 is 18, so a FIGR must be exactly 378 bytes
// long and a PLAY 386.
std::optional<ObjRec::Layout> ObjRec::decodeLayout(std::string_view tag, ByteView raw) {
    const auto u16 = [&](std::int64_t offset) -> std::optional<std::uint16_t> {
        if (offset < 0 || offset + 2 > static_cast<std::int64_t>(raw.size())) return std::nullopt;
        return readU16LE(offset, raw);
    };
    Layout t;
    bool checksHold = true;
    // A word outside the buffer ends the decoding at once through the false return, while a wrong
    // check word only clears checksHold, which is tested at the end.
    const auto check = [&](std::int64_t offset) {
        const auto word = u16(offset);
        if (!word) return false;
        checksHold = checksHold && *word == checkWord;
        return true;
    };

    if (!check(191)) return std::nullopt;
    t["type2"] = 193;
    t["enemy"] = 202;
    t["motion_task"] = 204;
    t["ai_task"] = 206;
    t["task3"] = 208;
    if (!check(210)) return std::nullopt;
    t["b141"] = 212;
    t["b146"] = 213;
    t["motion"] = 217;
    t["L"] = 242;
    const auto triggers = u16(242);
    if (!triggers) return std::nullopt;
    const std::int64_t l = *triggers;
    t["intrig"] = 244;
    if (!check(244 + l)) return std::nullopt;
    t["name2"] = 246 + l;
    t["b14e"] = 271 + l;
    t["ncams"] = 275 + l;
    const auto cameras = u16(275 + l);
    if (!cameras) return std::nullopt;
    const std::int64_t n9 = 9 * std::int64_t(*cameras);
    t["cams"] = 277 + l;
    t["u229"] = 277 + l + n9;
    t["navoid"] = 279 + l + n9;
    const auto avoidCount = u16(279 + l + n9);
    if (!avoidCount) return std::nullopt;
    t["avoid"] = 281 + l + n9;
    // The avoid table takes up eight four-byte slots whatever its count says (281 + 32 = 313), so
    // avoidCount does not move the fields after it.
    t["s88"] = 313 + l + n9;
    if (!check(333 + l + n9)) return std::nullopt;
    t["t21"] = 335 + l + n9;
    std::int64_t end = 356 + l + n9;
    if (tag == "PLAY") {
        t["play"] = end;
        end += 8;
    }
    // The computed end has to equal the size exactly, which catches trailing bytes as well as a
    // record cut short after the last check word. The avoidCount limit keeps avoid() inside its
    // table.
    if (!checksHold || *avoidCount > maxAvoid || end != static_cast<std::int64_t>(raw.size())) return std::nullopt;
    return t;
}

// The tag is not compared with the tags list here: anything but ITEM goes to decodeLayout. An ITEM
// must be exactly 191 bytes and gets an empty map, which is how the figure setters later see that
// there is no field to write.
ObjRec::ObjRec(std::string tag, Bytes raw) : tag_(std::move(tag)), buf_(std::move(raw)) {
    const auto size = static_cast<std::int64_t>(buf_.size());
    std::optional<Layout> t;
    if (size >= itemSize) {
        if (tag_ == "ITEM") {
            if (size == itemSize) t = Layout{};
        } else {
            t = decodeLayout(tag_, buf_);
        }
    }
    if (!t) throw FormatError(tag_ + " record of " + std::to_string(size) + " bytes does not match the decoded layout");
    t_ = std::move(*t);
}

// Gives 0 for an unknown key, which is also a real offset, so the code that writes looks the key
// up in t_ first.
std::int64_t ObjRec::at(const std::string& key) const {
    const auto it = t_.find(key);
    return it == t_.end() ? 0 : it->second;
}

std::uint64_t ObjRec::readLE(std::int64_t offset, int width) const { return readLEOrZero(buf_, offset, width); }

std::int64_t ObjRec::readS32(std::int64_t offset) const {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(readLE(offset, 4)));
}

void ObjRec::putField(const std::string& key, std::int64_t value, int width) {
    // A record without the field (an ITEM has no figure part) is left alone rather than patched at 0.
    const auto it = t_.find(key);
    if (it != t_.end()) patchLE(buf_, it->second, value, width);
}

void ObjRec::putName(const std::string& key, const std::string& value) {
    const auto it = t_.find(key);
    if (it == t_.end()) return;
    // At most 24 characters leave room for the terminating zero in the 25-byte field. Bytes after
    // that zero keep their old content: writing "AB" changes three bytes and leaves 22.
    Bytes bytes = latin1Bytes(value.substr(0, kNameWidth - 1));
    bytes.push_back(0);
    patchBytes(buf_, it->second, bytes);
}

std::string ObjRec::name() const { return cString(0, 9, buf_); }

std::vector<std::int64_t> ObjRec::pos() const { return {readS32(kPos), readS32(kPos + 4), readS32(kPos + 8)}; }

std::int64_t ObjRec::flags() const { return std::int64_t(readLE(kFlags, 1)); }
std::int64_t ObjRec::holder() const { return std::int64_t(readLE(kHolder, 2)); }
std::string ObjRec::hand() const { return cString(kHand, kHand + 9, buf_); }
std::string ObjRec::inst() const { return cString(kInst, kInst + kNameWidth, buf_); }

std::vector<std::int64_t> ObjRec::velocity() const {
    return {readS32(kVelocity), readS32(kVelocity + 4), readS32(kVelocity + 8)};
}

std::vector<std::int64_t> ObjRec::locals() const {
    std::vector<std::int64_t> out;
    for (int i = 0; i < kLocalCount; ++i) out.push_back(readS32(kLocals + 4 * i));
    return out;
}

// Shares its storage with the first of the locals, so setLocals changes it too.
std::int64_t ObjRec::hp() const { return readS32(kLocals); }

std::array<std::array<std::int64_t, 3>, 3> ObjRec::matrix() const {
    std::array<std::array<std::int64_t, 3>, 3> m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = readS32(kMatrix + 12 * r + 4 * c);
    return m;
}

// Uses the second matrix row, where setHeading stores sine and cosine, so the result lies between
// -180 and 180 degrees: 270 set there comes back as -90.
double ObjRec::heading() const {
    const auto m = matrix();
    return std::atan2(double(m[1][0]), double(m[1][1])) * 57.29577951308232;
}

// Components missing from a short list keep their stored values, and those past the third are
// ignored.
void ObjRec::setPos(const std::vector<std::int64_t>& values) {
    for (std::size_t i = 0; i < std::min<std::size_t>(3, values.size()); ++i)
        patchLE(buf_, kPos + 4 * std::int64_t(i), values[i], 4);
}

void ObjRec::setVelocity(const std::vector<std::int64_t>& values) {
    for (std::size_t i = 0; i < std::min<std::size_t>(3, values.size()); ++i)
        patchLE(buf_, kVelocity + 4 * std::int64_t(i), values[i], 4);
}

// Unlike setPos, this clears what the caller leaves out: with three values given, the last seven
// locals become 0.
void ObjRec::setLocals(const std::vector<std::int64_t>& values) {
    for (std::size_t i = 0; i < kLocalCount; ++i)
        patchLE(buf_, kLocals + 4 * std::int64_t(i), i < values.size() ? values[i] : 0, 4);
}

void ObjRec::setFlags(std::int64_t value) { patchLE(buf_, kFlags, value, 1); }
void ObjRec::setHolder(std::int64_t value) { patchLE(buf_, kHolder, value, 2); }

// Replaces all nine elements with a rotation about the third axis in units of 1/256, so any tilt
// stored before is lost. Rounding makes small angles coarse: 1 degree stores 256 and 4, which
// heading() reads as about 0.9.
void ObjRec::setHeading(double degrees) {
    const double a = degrees * 0.017453292519943295;
    const auto c = static_cast<std::int64_t>(std::nearbyint(std::cos(a) * 256));
    const auto s = static_cast<std::int64_t>(std::nearbyint(std::sin(a) * 256));
    const std::int64_t elements[9] = {c, -s, 0, s, c, 0, 0, 0, 256};
    for (int i = 0; i < 9; ++i) patchLE(buf_, kMatrix + 4 * i, elements[i], 4);
}

std::int64_t ObjRec::enemy() const { return std::int64_t(readLE(at("enemy"), 2)); }
std::int64_t ObjRec::motionTask() const { return std::int64_t(readLE(at("motion_task"), 2)); }
std::int64_t ObjRec::aiTask() const { return std::int64_t(readLE(at("ai_task"), 2)); }
// Read as signed, unlike the other two-byte fields, so a -1 stored by setAIOff comes back as -1
// and not as 65535.
std::int64_t ObjRec::aiOff() const { return static_cast<std::int16_t>(readLE(at("u229"), 2)); }
std::int64_t ObjRec::hookTask() const { return std::int64_t(readLE(at("play"), 2)); }
std::int64_t ObjRec::playerClock() const { return std::int64_t(readLE(at("play") + 2, 4)); }
std::int64_t ObjRec::playerTarget() const { return std::int64_t(readLE(at("play") + 6, 2)); }
bool ObjRec::teeter() const { return readLE(at("b146"), 1) != 0; }
std::int64_t ObjRec::zCap() const { return readS32(at("b14e")); }
std::int64_t ObjRec::foot() const { return readS32(at("s88")); }
std::string ObjRec::motion() const { return cString(at("motion"), at("motion") + kNameWidth, buf_); }

// An empty name, or one with a character that isAsciiWordChar rejects, gives an empty string.
// Other names are upper-cased, so the result can differ from the stored bytes.
std::string ObjRec::aiName() const {
    const std::string text = cString(at("name2"), at("name2") + kNameWidth, buf_);
    const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), GameText::isAsciiWordChar);
    return plain ? GameText::upper(text) : std::string();
}

Bytes ObjRec::inTrig() const {
    const auto size = static_cast<std::int64_t>(buf_.size());
    const std::int64_t from = std::clamp<std::int64_t>(at("intrig"), 0, size);
    const std::int64_t to = std::clamp<std::int64_t>(from + std::int64_t(readLE(at("L"), 2)), from, size);
    return Bytes(buf_.begin() + from, buf_.begin() + to);
}

std::vector<std::string> ObjRec::viewCams() const {
    std::vector<std::string> out;
    const std::int64_t count = std::int64_t(readLE(at("ncams"), 2));
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t from = at("cams") + 9 * i;
        out.push_back(cString(from, from + 9, buf_));
    }
    return out;
}

std::vector<std::pair<std::int64_t, std::int64_t>> ObjRec::avoid() const {
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    const std::int64_t count = std::int64_t(readLE(at("navoid"), 2));
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t from = at("avoid") + 4 * i;
        out.emplace_back(std::int64_t(readLE(from, 2)), std::int64_t(readLE(from + 2, 2)));
    }
    return out;
}

void ObjRec::setEnemy(std::int64_t value) { putField("enemy", value, 2); }
void ObjRec::setMotionTask(std::int64_t value) { putField("motion_task", value, 2); }
void ObjRec::setAITask(std::int64_t value) { putField("ai_task", value, 2); }
void ObjRec::setAIOff(std::int64_t value) { putField("u229", value, 2); }
void ObjRec::setHookTask(std::int64_t value) { putField("play", value, 2); }
// Writes four bytes although teeter() reads one; in little-endian order the 1 lands in that first
// byte.
void ObjRec::setTeeter(bool value) { putField("b146", value ? 1 : 0, 4); }
void ObjRec::setZCap(std::int64_t value) { putField("b14e", value, 4); }
void ObjRec::setFoot(std::int64_t value) { putField("s88", value, 4); }
void ObjRec::setMotion(const std::string& value) { putName("motion", value); }
void ObjRec::setAIName(const std::string& value) { putName("name2", value); }

// The stored length decides where the later fields lie, so a value of another length is ignored
// rather than allowed to shift them.
void ObjRec::setInTrig(ByteView value) {
    if (!t_.count("intrig") || std::int64_t(value.size()) != std::int64_t(readLE(at("L"), 2))) return;
    patchBytes(buf_, at("intrig"), value);
}

// Entries past the eighth are dropped and unused slots are zeroed, so no old pairs linger behind
// the new count. With two entries the count becomes 2 and slots 2 to 7 are cleared.
void ObjRec::setAvoid(const std::vector<std::pair<std::int64_t, std::int64_t>>& entries) {
    if (!t_.count("avoid")) return;
    const std::size_t count = std::min<std::size_t>(entries.size(), maxAvoid);
    putField("navoid", std::int64_t(count), 2);
    for (std::size_t i = 0; i < maxAvoid; ++i) {
        const auto [waypoint, radius] = i < count ? entries[i] : std::pair<std::int64_t, std::int64_t>{0, 0};
        patchLE(buf_, at("avoid") + 4 * std::int64_t(i), waypoint, 2);
        patchLE(buf_, at("avoid") + 4 * std::int64_t(i) + 2, radius, 2);
    }
}

} // namespace tarnveil
