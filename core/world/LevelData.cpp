/*
 * Turns the flat object list of a level file into the lookup tables of LevelData. LevelData::build
 * moves the list into place and walks it once per kind of table, reading fields at fixed offsets
 * of the raw record. The trailer of a FIGR record has a variable length and is therefore read from
 * its end: trailerCams finds how many camera names it holds, and trailerAIName needs that count to
 * find its own field. Duplicate names are settled by the way each table is filled, so the order of
 * the passes matters.
 */
#include "core/world/LevelData.hpp"

#include <algorithm>

#include "core/data/GameText.hpp"

namespace tarnveil {

namespace {

// A record byte that a short record does not hold reads as 0.
std::int64_t byteAt(const Bytes& raw, std::size_t offset) { return offset < raw.size() ? raw[offset] : 0; }

Vec3 toDoubles(const std::array<std::int64_t, 3>& p) {
    return {static_cast<double>(p[0]), static_cast<double>(p[1]), static_cast<double>(p[2])};
}

bool isPlainName(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), GameText::isAsciiWordChar);
}

// The second corner, or the position again for an object without one.
std::array<std::int64_t, 3> otherCorner(const LevelObject& o) { return o.pos2.value_or(o.pos); }

std::optional<ObjRec> decodeRecord(const std::string& tag, const Bytes& raw) {
    try {
        return ObjRec(tag, raw);
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

} // namespace

// Tries each count k from 0 to 30: the k names of 9 bytes would end 79 bytes before the record's
// end, with the count itself in the two bytes before them. For 300 bytes and k = 2 the names start
// at 300 - 79 - 18 = 203 and the count at 201 must read 2.
std::optional<std::vector<std::string>> trailerCams(ByteView record) {
    const auto n = static_cast<std::int64_t>(record.size());
    std::vector<std::vector<std::string>> readings;
    for (std::int64_t k = 0; k <= 30; ++k) {
        const std::int64_t p = n - 79 - 9 * k;
        if (p < 2 || readU16LE(p - 2, record) != k) continue;
        std::vector<std::string> names;
        bool valid = true;
        for (std::int64_t i = 0; i < k && valid; ++i) {
            std::string name = cString(p + 9 * i, p + 9 * i + 9, record);
            valid = isPlainName(name);
            names.push_back(GameText::upper(name));
        }
        if (valid) readings.push_back(std::move(names));
    }
    // Zero bytes can pass for a count of 0, so a single reading with names wins over the empty
    // one. Two readings with names cannot be told apart and give none.
    const auto withNames =
        std::count_if(readings.begin(), readings.end(), [](const auto& r) { return !r.empty(); });
    if (withNames == 1) return *std::find_if(readings.begin(), readings.end(), [](const auto& r) { return !r.empty(); });
    if (readings.size() == 1) return readings.front();
    return std::nullopt;
}

// The 25-byte name lies before the camera list, so its start moves with the number of cameras: 300
// bytes and 2 cameras put it at 300 - 110 - 18 = 172.
std::optional<std::string> trailerAIName(ByteView record) {
    const auto cams = trailerCams(record);
    if (!cams) return std::nullopt;
    const std::int64_t start = static_cast<std::int64_t>(record.size()) - 110 - 9 * static_cast<std::int64_t>(cams->size());
    if (start < 0) return std::nullopt;
    std::string name = cString(start, start + 25, record);
    if (!isPlainName(name)) return std::nullopt;
    return GameText::upper(name);
}

// Sits right behind the camera names, at a fixed distance from the end, so it can be read even
// when trailerCams finds nothing.
std::int64_t trailerAIOff(ByteView record) {
    const auto n = static_cast<std::int64_t>(record.size());
    if (n < 79) return 0;
    return readI16LE(n - 79, record);
}

LevelData LevelData::build(std::vector<LevelObject> objects) {
    LevelData d;
    d.objs = std::move(objects);

    for (const LevelObject& o : d.objs) {
        if (o.tag != "PHYS") continue;
        const auto a = toDoubles(o.pos);
        const auto b = toDoubles(otherCorner(o));
        Phys box;
        box.name = GameText::upper(o.name);
        for (int k = 0; k < 3; ++k) {
            box.lo[k] = std::min(a[k], b[k]);
            box.hi[k] = std::max(a[k], b[k]);
        }
        box.state = o.raw.empty() ? 0 : o.raw.back();
        box.raw = o.raw;
        d.phys.push_back(std::move(box));
    }

    for (const LevelObject& o : d.objs) {
        if (o.tag != "IMAG") continue;
        const auto b = otherCorner(o);
        Trigger t;
        t.name = GameText::upper(o.name);
        for (int k = 0; k < 3; ++k) {
            t.lo[k] = std::min(o.pos[k], b[k]);
            t.hi[k] = std::max(o.pos[k], b[k]);
        }
        t.once = (byteAt(o.raw, 21) & 1) != 0;
        t.camera = GameText::upper(cString(45, 54, o.raw));
        d.triggers.push_back(std::move(t));
    }

    for (const LevelObject& o : d.objs) {
        auto camera = Camera::fromObject(o);
        if (!camera) continue;
        std::string key = GameText::upper(o.name);
        // Must be checked before the insertion: a repeated name replaces the camera but keeps its
        // first place in the order.
        if (!d.cameras.count(key)) d.cameraOrder.push_back(key);
        d.cameras.insert_or_assign(std::move(key), std::move(*camera));
    }

    for (const LevelObject& o : d.objs) {
        if (o.tag == "WAYP") d.waypoints.emplace(GameText::upper(o.name), toDoubles(o.pos));
    }
    // Waypoints go in before the other objects, and emplace keeps the first entry, so a waypoint
    // wins over a differently tagged object of the same name.
    for (const LevelObject& o : d.objs) {
        if (o.tag == "WAYP") d.points.emplace(GameText::upper(o.name), toDoubles(o.pos));
    }
    for (const LevelObject& o : d.objs) {
        if (o.tag != "WAYP") d.points.emplace(GameText::upper(o.name), toDoubles(o.pos));
    }

    for (const LevelObject& o : d.objs) {
        if (o.tag != "FIGR") continue;
        const std::string instance = GameText::upper(cString(33, 42, o.raw));
        // The three tables are filled independently, so a later record of the same instance can
        // still supply a decoded record or locals that the first one lacked.
        if (!d.figDefs.count(instance)) {
            FigureDef def;
            def.type = GameText::upper(o.name);
            def.pos = toDoubles(o.pos);
            def.cams = trailerCams(o.raw);
            def.flags = byteAt(o.raw, 21);
            def.aiName = trailerAIName(o.raw);
            def.aiOff = trailerAIOff(o.raw);
            d.figDefs.emplace(instance, std::move(def));
            d.figDefOrder.push_back(instance);
        }
        if (!d.figRecs.count(instance)) {
            if (auto rec = decodeRecord("FIGR", o.raw)) d.figRecs.emplace(instance, std::move(*rec));
        }
        // Ten 32-bit values from offset 106 need 106 + 4 × 10 = 146 bytes.
        if (!d.recordLocals.count(instance) && o.raw.size() >= 146) {
            std::vector<ScriptValue> locals;
            for (std::int64_t i = 0; i < 10; ++i) locals.emplace_back(readI32LE(106 + 4 * i, o.raw));
            d.recordLocals.emplace(instance, std::move(locals));
        }
    }

    // Each object gets an entry, in file order, because scripts and saves count by position;
    // skipping one would shift the numbers after it. Without a decoded figure record the list
    // stays empty.
    if (!d.figRecs.empty()) {
        for (const LevelObject& o : d.objs) {
            std::string name;
            if (ObjRec::isDecodedTag(o.tag) && decodeRecord(o.tag, o.raw)) name = cString(33, 58, o.raw);
            if (name.empty()) name = o.name;
            d.objIds.emplace_back(o.tag, GameText::upper(name));
        }
    }
    return d;
}

std::optional<std::string> LevelData::objectName(std::int64_t i) const {
    if (i < 1 || i > static_cast<std::int64_t>(objIds.size())) return std::nullopt;
    return objIds[static_cast<std::size_t>(i - 1)].second;
}

std::optional<std::string> LevelData::objectTag(std::int64_t i) const {
    if (i < 1 || i > static_cast<std::int64_t>(objIds.size())) return std::nullopt;
    return objIds[static_cast<std::size_t>(i - 1)].first;
}

} // namespace tarnveil
