/*
 * Converts between a set of named member files and the bytes of one saved-game container. Packing
 * builds a SaveFlex with entry 0 set aside for the picture and the members behind it in name
 * order, then encodes it. Unpacking parses the container, turns the entries behind the first into
 * members and checks them all before a file is written. Both ways handle an index record through
 * `tail`, the part behind its first 8 bytes, so record offsets are 8 lower there.
 */
#include "core/save/Im1.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/data/GameFolder.hpp"
#include "core/save/SaveBytes.hpp"

namespace fs = std::filesystem;

namespace tarnveil::Im1 {

const std::string comment = "Tarnveil ver f1.01 savegame (C) 1994, 1995 Halvek Studios Inc.";

namespace {

// 4 + 4 + 4 + 1 bytes come before the name. In `tail` that makes the original size start at 0, the
// flag at 4 and the name at 5.
constexpr std::int64_t kNameStart = 13; // in the index record: offset, size, original size, flag

// A slash or one of the two dot names would lead out of the folder the name is joined to. An empty
// name passes; unpack drops those itself.
bool isPlainFileName(const std::string& name) {
    return name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Whole through a temporary renamed over the old file, like every file we write, but not flushed: flushing each
// member on its own made a load wait on the disk once per member.
void writeMember(const fs::path& path, ByteView bytes) {
    // The temporary lies in the target's own folder, since rename cannot cross file systems.
    // "A.DAT" gives ".A.DAT.XXXXXX".
    std::string leaf = ".";
    leaf += path.filename().string();
    leaf += ".XXXXXX";
    std::string pattern = (path.parent_path() / leaf).string();
    // mkstemp replaces the X's in `pattern` itself, so from here on it holds the real name that
    // unlink and rename need.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) throw fs::filesystem_error("cannot create a temporary file for", path, std::error_code(errno, std::generic_category()));
    // Always throws. The caller passes errno by value because close and unlink may overwrite it;
    // `open` is false once close has been tried, so that the descriptor is not closed twice.
    auto fail = [&](const char* what, int error, bool open) {
        if (open) ::close(fd);
        ::unlink(pattern.c_str());
        throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
    };
    // mkstemp makes the file readable by its owner only, and the rename would carry that mode over
    // to the member.
    if (::fchmod(fd, 0644) != 0) fail("cannot set the mode of", errno, true);
    // write may take fewer bytes than asked, so the rest is offered again. A result of 0 counts as
    // an I/O error, or the loop might never end. An empty member skips the loop and becomes an
    // empty file.
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("cannot write", n < 0 ? errno : EIO, true);
        done += static_cast<std::size_t>(n);
    }
    // close can report a write error that came late, so the old file is replaced only after it
    // succeeds.
    if (::close(fd) != 0) fail("cannot close", errno, false);
    if (::rename(pattern.c_str(), path.c_str()) != 0) fail("cannot rename a temporary file to", errno, false);
}

} // namespace

Bytes pack(const std::map<std::string, Bytes>& files, const Bytes& thumbnail) {
    std::size_t longest = 0;
    for (const auto& [name, data] : files) longest = std::max(longest, name.size());
    // 13 bytes before the name, the longest name and a closing NUL: a longest name of 12 gives
    // records of 26 bytes, 18 of them in `tail`.
    const auto esz = static_cast<std::int64_t>(14 + longest);

    // std::map keeps the names in character-code order, which is the order of the index.
    std::vector<SaveFlexEntry> entries;
    entries.reserve(files.size() + 1);
    // Entry 0 exists even without a picture, so members are always counted from 1.
    entries.push_back({});
    for (const auto& [name, data] : files) {
        SaveFlexEntry entry;
        entry.data = data;
        entry.tail = leBytes(static_cast<std::int64_t>(data.size()), 4);
        entry.tail.push_back(0);
        entry.tail.insert(entry.tail.end(), name.begin(), name.end());
        entry.tail = zeroPadded(entry.tail, esz - 8);
        entries.push_back(std::move(entry));
    }

    const bool picture = !thumbnail.empty();
    const std::string& text = picture ? comment : SaveFlex::plainComment;
    SaveFlex flex = SaveFlex::create(byteView(text), esz, std::move(entries));
    // The members' data in index order, empty ones included, so that each member lies at the same offset with
    // or without the picture behind them.
    std::vector<std::int64_t> order;
    for (std::int64_t i = 1; i <= static_cast<std::int64_t>(files.size()); ++i) order.push_back(i);
    if (picture) {
        flex.entries[0].data = thumbnail;
        order.push_back(0);
    }
    flex.order = std::move(order);
    return flex.encode();
}

Bytes packDirectory(const fs::path& directory, const Bytes& thumbnail) {
    std::map<std::string, Bytes> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        if (!entry.exists() || entry.is_directory()) continue;
        files[entry.path().filename().string()] = readWholeFile(entry.path());
    }
    return pack(files, thumbnail);
}

namespace {

// The flex entries after the picture as members; `take` moves their data out instead of copying it.
std::vector<Im1Entry> members(SaveFlex& flex, bool take) {
    // Both callers go on to use entry 0 unchecked, and size() - 1 below would wrap round on an
    // empty list.
    if (flex.entries.empty()) throw FormatError("empty .IM1");
    std::vector<Im1Entry> out;
    out.reserve(flex.entries.size() - 1);
    for (std::size_t i = 1; i < flex.entries.size(); ++i) {
        SaveFlexEntry& stored = flex.entries[i];
        Im1Entry entry;
        entry.flag = readU8(4, stored.tail);
        entry.originalSize = readU32LE(0, stored.tail);
        entry.name = cString(kNameStart - 8, static_cast<std::int64_t>(stored.tail.size()), stored.tail);
        entry.data = take ? std::move(stored.data) : stored.data;
        out.push_back(std::move(entry));
    }
    return out;
}

} // namespace

// Takes copies of the data, so `flex` stays complete beside the list. Unlike unpack it also lists
// members with a flag set or with sizes that disagree.
Listing entries(ByteView bytes) {
    Listing listing;
    listing.flex = SaveFlex::parse(bytes);
    listing.entries = members(listing.flex, false);
    listing.thumbnail = listing.flex.entries[0].data;
    return listing;
}

Unpacked unpack(ByteView bytes) {
    SaveFlex flex = SaveFlex::parse(bytes);
    std::vector<Im1Entry> entries = members(flex, true);
    Unpacked out;
    // members() leaves entry 0 alone even when it moves the others out, so the picture is still
    // there to take.
    out.thumbnail = std::move(flex.entries[0].data);
    for (Im1Entry& entry : entries) {
        // Nameless entries are passed over before the checks, so one with a flag set does not make
        // the whole file fail.
        if (entry.name.empty()) continue;
        if (entry.flag != 0) throw FormatError("compressed .IM1 member (codec 11c8:0837 not implemented)");
        const auto stored = static_cast<std::int64_t>(entry.data.size());
        if (stored != entry.originalSize)
            throw FormatError(entry.name + ": stored size " + std::to_string(stored) + " != original size " +
                              std::to_string(entry.originalSize));
        out.names.push_back(entry.name);
        // When a name occurs twice the later data wins here, while `names` lists it both times.
        out.files[entry.name] = std::move(entry.data);
    }
    return out;
}

Written unpackTo(ByteView bytes, const fs::path& folder) { return writeMembers(unpack(bytes), folder); }

Written writeMembers(Unpacked unpacked, const fs::path& folder) {
    for (const std::string& name : unpacked.names)
        if (!isPlainFileName(name)) throw FormatError(".IM1 member name \"" + name + "\" is not a plain file name");
    fs::create_directories(folder);
    for (const auto& [name, data] : unpacked.files) writeMember(folder / name, data);
    return {std::move(unpacked.names), std::move(unpacked.thumbnail)};
}

} // namespace tarnveil::Im1
