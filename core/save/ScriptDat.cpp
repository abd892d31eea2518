/*
 * Converts between the entries of a SaveFlex container and typed fields, by a fixed layout:
 * entries 0 to 7 hold the ident, the kernel and the tables, and slot j has its records A and B at
 * 10 + 2j and 11 + 2j. parse checks the container's shape and hands it to fromFlex, which keeps
 * only slots whose record A is not empty. encode goes the other way, building new entries and
 * taking just the header from the container that was read.
 */
#include "core/save/ScriptDat.hpp"

#include <array>

#include "core/save/SaveBytes.hpp"

namespace tarnveil {

namespace {

// Byte offsets of 16-bit fields inside the kernel record.
constexpr std::array<std::pair<const char*, std::int64_t>, 6> kKernelFields{{
    {"slot_count", 14},
    {"live_tasks", 16},
    {"scan_cursor", 18},
    {"pit_divisor", 58},
    {"tick_accum", 60},
    {"active_list_count", 66},
}};

[[noreturn]] void badGeometry() { throw FormatError("unexpected SCRIPT.DAT geometry"); }

// Reads up to byte 2 * count, so the fixed counts used below, 32, 100 and 200, need entries of 64,
// 200 and 400 bytes.
std::vector<std::uint16_t> words(ByteView entry, std::int64_t count) {
    std::vector<std::uint16_t> out;
    out.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) out.push_back(readU16LE(2 * i, entry));
    return out;
}

Bytes packWords(const std::vector<std::uint16_t>& values) {
    Bytes out;
    out.reserve(2 * values.size());
    for (std::uint16_t v : values) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return out;
}

} // namespace

// Stricter than fromFlex: it wants exactly 210 entries and records without tails, while fromFlex
// only refuses fewer entries.
ScriptDat ScriptDat::parse(ByteView bytes, const ClassNames* classNames) {
    SaveFlex flex = SaveFlex::parse(bytes);
    if (flex.esz != 8 || flex.entries.size() != entryCount) badGeometry();
    return fromFlex(std::move(flex), classNames);
}

ScriptDat ScriptDat::fromFlex(SaveFlex flex, const ClassNames* classNames) {
    if (flex.entries.size() < entryCount) badGeometry();
    const auto& e = flex.entries;
    ScriptDat s;
    s.ident = cString(0, static_cast<std::int64_t>(e[0].data.size()), e[0].data);
    s.kernel = e[1].data;
    s.activeList = words(e[2].data, static_cast<std::int64_t>(e[2].data.size() / 2));
    s.sizes = words(e[3].data, nSlots);
    s.bitmap = e[4].data;
    s.idFlags = e[5].data;
    s.classCounts = words(e[6].data, 32);
    const std::vector<std::uint16_t> pointers = words(e[7].data, 2 * nSlots);
    // Each slot owns two neighbouring words: slot 3 gets words 6 and 7.
    for (int j = 0; j < nSlots; ++j) s.namePtrs.emplace_back(pointers[2 * j], pointers[2 * j + 1]);

    for (int j = 0; j < nSlots; ++j) {
        const Bytes& a = e[10 + 2 * j].data;
        // The size table must agree with the real length of record A for free slots too, where
        // both are 0. Slot 5, for example, is checked against entry 20.
        if (a.size() != s.sizes[j])
            throw FormatError("slot " + std::to_string(j) + ": size table " + std::to_string(s.sizes[j]) +
                              " != object " + std::to_string(a.size()));
        if (a.empty()) continue;
        Slot slot{j, a, e[11 + 2 * j].data, std::nullopt};
        if (classNames) slot.className = classNames->name(s.namePtrs[j].first);
        s.slots.push_back(std::move(slot));
    }
    // Moved only now, because e refers to the entries inside flex and the loop above still reads
    // them.
    s.flex = std::move(flex);
    return s;
}

Bytes ScriptDat::encode() const {
    std::vector<SaveFlexEntry> entries(entryCount);
    entries[0].data = latin1Bytes(ident);
    // ident is held without its ending zero, so it is added back here.
    entries[0].data.push_back(0);
    entries[1].data = kernel;
    entries[2].data = packWords(activeList);

    // The table is computed from the slots, not taken from sizes, so a change to a slot's record A
    // needs no matching edit there. The length has to fit in 16 bits.
    std::vector<std::uint16_t> table(nSlots, 0);
    for (int j = 0; j < nSlots; ++j)
        if (const Slot* s = slot(j)) table[j] = static_cast<std::uint16_t>(s->a.size());
    entries[3].data = packWords(table);
    entries[4].data = bitmap;
    entries[5].data = idFlags;
    entries[6].data = packWords(classCounts);
    std::vector<std::uint16_t> pointers;
    for (const auto& [first, second] : namePtrs) {
        pointers.push_back(first);
        pointers.push_back(second);
    }
    entries[7].data = packWords(pointers);
    std::vector<bool> taken(nSlots, false);
    for (const Slot& s : slots) {
        // Must come before the entry numbers are computed: index -1 would land on entries 8 and 9,
        // and index 100 on entry 210, past the end.
        if (s.index < 0 || s.index >= nSlots)
            throw FormatError("slot " + std::to_string(s.index) + " outside the 100 kernel slots");
        // Without this the later slot would silently replace the records of the earlier one.
        if (taken[static_cast<std::size_t>(s.index)])
            throw FormatError("slot " + std::to_string(s.index) + " given twice");
        taken[static_cast<std::size_t>(s.index)] = true;
        entries[static_cast<std::size_t>(10 + 2 * s.index)].data = s.a;
        entries[static_cast<std::size_t>(11 + 2 * s.index)].data = s.b;
    }

    // order stays unset, so the data are written in index order.
    SaveFlex out;
    out.hdr = flex.hdr;
    out.esz = 8;
    out.entries = std::move(entries);
    return out.encode();
}

// Searches by index because slots holds only the used ones, so position and slot number differ; a
// free slot gives null.
const Slot* ScriptDat::slot(std::int64_t j) const {
    for (const Slot& s : slots)
        if (s.index == j) return &s;
    return nullptr;
}

Slot* ScriptDat::slot(std::int64_t j) {
    // The cast is sound because this overload is called only on an object that is not const.
    return const_cast<Slot*>(static_cast<const ScriptDat&>(*this).slot(j));
}

std::map<std::string, std::int64_t> ScriptDat::kernelFields() const {
    std::map<std::string, std::int64_t> out;
    for (const auto& [name, offset] : kKernelFields)
        out[name] = static_cast<std::int64_t>(readLEOrZero(kernel, offset, 2));
    return out;
}

// "Defines=1f Id=abc" gives 31 and "abc". The result is empty when the prefix or the marker is
// missing, when no digit stands between them, or when a character there is not hexadecimal.
std::optional<std::pair<std::int64_t, std::string>> ScriptDat::defines() const {
    static const std::string prefix = "Defines=", marker = " Id=";
    if (ident.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    const auto id = ident.find(marker, prefix.size());
    if (id == std::string::npos || id == prefix.size()) return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t at = prefix.size(); at < id; ++at) {
        const char c = ident[at];
        const int digit = c >= '0' && c <= '9' ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        // Tested before the shift: a value of at most INT64_MAX / 16 can take one more digit and
        // still fit the signed result.
        if (digit < 0 || value > (std::uint64_t(INT64_MAX) >> 4)) return std::nullopt;
        value = value << 4 | std::uint64_t(digit);
    }
    return std::make_pair(static_cast<std::int64_t>(value), ident.substr(id + marker.size()));
}

} // namespace tarnveil
