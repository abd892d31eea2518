/*
 * Picks out of the music archive the timbre records that its songs name. The directory is checked
 * first, then the songs are scanned for the keys they list, and only records found in both sets
 * are copied. A key that a song wants but the directory lacks is left out without an error, so
 * users of the bank must expect a failed lookup.
 */
#include "core/audio/AdLibBank.hpp"

#include <set>
#include <string>

#include "core/data/Flex.hpp"
#include "core/data/IFF.hpp"

namespace tarnveil {

namespace {

constexpr std::size_t kTimbreEntry = 259;
constexpr std::size_t kMinEntries = 262;
constexpr std::int64_t kCopyFactor = 64;

void collectTimbreKeys(ByteView song, const std::vector<IFFNode>& nodes, std::set<int>& wanted) {
    for (const IFFNode& node : nodes) {
        if (node.children) {
            collectTimbreKeys(song, *node.children, wanted);
            continue;
        }
        if (node.id != "TIMB") continue;
        // The chunk holds a 16-bit count followed by that many 16-bit keys; the set drops repeats
        // across songs.
        const int count = readU16LE(node.offset, song);
        for (int i = 0; i < count; ++i) wanted.insert(readU16LE(node.offset + 2 + 2 * i, song));
    }
}

} // namespace

AdLibBank AdLibBank::load(const GameFolder& game) { return fromData(game.read("MUSIC/MUSIC.FLX")); }

AdLibBank AdLibBank::fromData(Bytes data) {
    const Flex flex(std::move(data));
    const auto& entries = flex.entries();
    if (entries.size() < kMinEntries) throw FormatError("MUSIC.FLX is missing its AdLib timbres");

    // The directory entry is clamped to the archive like every other entry; offsets past it fail below.
    const ByteView dir = flex.view(entries[kTimbreEntry]);
    const auto dirSize = static_cast<std::int64_t>(dir.size());
    struct Span {
        std::int64_t offset;
        std::int64_t length;
    };
    std::map<int, Span> all;
    for (std::int64_t at = 0; at + 6 <= dirSize; at += 6) {
        const int program = dir[at];
        const int bank = dir[at + 1];
        // A program and bank of 0xFF both end the directory early; a tail shorter than six bytes
        // is ignored.
        if (program == 0xFF && bank == 0xFF) break;
        const std::int64_t offset = readU32LE(at + 2, dir);
        // The length word itself must lie inside the entry before it can be read.
        if (offset + 2 > dirSize) throw FormatError("bad AdLib timbre offset " + std::to_string(offset));
        const std::int64_t length = readU16LE(offset, dir);
        if (length < 14 || offset + length > dirSize)
            throw FormatError("bad AdLib timbre length " + std::to_string(length));
        // Program 5 in bank 1 gives 5 | 256 = 261, the same number the songs' little-endian words
        // yield, so both sets compare directly.
        const int key = program | bank << 8;
        // When a key repeats, the first directory entry wins.
        all.try_emplace(key, Span{offset, length});
    }

    std::set<int> wanted;
    auto scanSong = [&](std::size_t index) {
        if (index >= entries.size() || entries[index].size == 0) return;
        const ByteView song = flex.view(entries[index]);
        collectTimbreKeys(song, IFF::parse(song), wanted);
    };
    for (std::size_t i = 128; i <= 176; ++i) scanSong(i);
    scanSong(260);

    // Many keys may point at one record; each key gets its own copy, so a small archive must not be able to
    // ask for gigabytes of copies.
    const std::int64_t budget = kCopyFactor * static_cast<std::int64_t>(flex.data().size());
    std::int64_t copied = 0;
    AdLibBank bank;
    for (const auto& [key, span] : all) {
        if (!wanted.contains(key)) continue;
        // Counted before the copy is made, so the limit stops the allocation that would cross it.
        copied += span.length;
        if (copied > budget) throw FormatError("AdLib timbres need more bytes than MUSIC.FLX can hold");
        bank.timbres.emplace(key, Bytes(dir.begin() + span.offset, dir.begin() + span.offset + span.length));
    }
    return bank;
}

} // namespace tarnveil
