/*
 * Makes a level's object file for a saved game out of the level's own file and the exported state.
 * rebuildLevel settles which records there are: it drops killed figures, adds the player, figures
 * and items that are lacking, and numbers the result. writeLevel then writes the states into those
 * records and encodes the file. Records refer to each other by number, so writeLevel must get the
 * same list, in the same order, that the numbers were made from. LevelFolder finds and parses the
 * level files and supplies template records for new objects.
 */
#include "core/save/LevelRebuild.hpp"

#include <algorithm>
#include <cmath>

#include "core/data/GameFolder.hpp"
#include "core/data/GameText.hpp"
#include "core/save/ObjRec.hpp"
#include "core/save/SaveBytes.hpp"

namespace fs = std::filesystem;

namespace tarnveil::SaveWrite {

namespace {

// The widths include a closing NUL, so the names hold at most 8 and 24 characters. The long name
// ends at 33 + 25 = 58, the least size recordName asks for before it reads one.
constexpr std::int64_t kShortName = 0, kShortWidth = 9, kLongName = 33, kLongWidth = 25;
// The first fields adjoin: position 9 to 20, flags 21, holder 22 and 23, hand 24 to 32, then the
// long name. A write wider than its field would run into the next one.
constexpr std::int64_t kPos = 9, kFlags = 21, kHolder = 22, kHand = 24, kHandWidth = 9, kVelocity = 58,
                       kLocals = 106, kLocalCount = 10, kMatrix = 147;

bool isIff(const std::string& name) {
    return name.size() >= 4 && GameText::upper(name.substr(name.size() - 4)) == ".IFF";
}

// Sorted because a directory is read in no fixed order, and the searches below take the first
// match.
std::vector<std::string> iffNames(const fs::path& dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (isIff(name)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Only for names that passed isIff, since four characters are cut off unchecked: "castle.iff"
// gives "CASTLE".
std::string levelKey(const std::string& fileName) { return GameText::upper(fileName.substr(0, fileName.size() - 4)); }

bool isFigure(const std::string& tag) { return tag == "FIGR" || tag == "PLAY"; }
// ITEM records of another size do not have the layout the offsets above assume, so they are
// neither replaced nor used as templates.
bool isManagedItem(const LevelRecord& r) { return r.id == "ITEM" && std::int64_t(r.data.size()) == ObjRec::itemSize; }

// World coordinates and matrix elements are stored as the low 32 bits of the value rounded, halves to even.
std::int64_t rounded32(double value) {
    // An infinite or NaN value becomes 0, as casting it would be undefined. fmod keeps the low 32
    // bits and brings the value into the range of the cast: 4294967297 becomes 1, and -1 stays -1.
    double r = std::nearbyint(value);
    if (!std::isfinite(r)) return 0;
    r = std::fmod(r, 4294967296.0);
    return static_cast<std::int64_t>(r);
}

// Names are cut one short of the field so that the padding leaves at least one NUL behind them.
void rename(Bytes& record, const std::string& shortName, const std::string& longName) {
    putBytes(record, kShortName,
             zeroPadded(latin1Bytes(GameText::upper(shortName).substr(0, kShortWidth - 1)), kShortWidth));
    putBytes(record, kLongName,
             zeroPadded(latin1Bytes(GameText::upper(longName).substr(0, kLongWidth - 1)), kLongWidth));
}

// The record with its trigger byte list grown or cut to one zero byte per picture.
Bytes withTriggers(const ObjRec& rec, std::int64_t pictures) {
    const Bytes& old = rec.buf();
    const std::int64_t lAt = rec.t().at("L");
    const std::int64_t listAt = rec.t().at("intrig");
    // The old count is needed to step over the old list. With 3 old bytes and 5 pictures the list
    // grows by 2 and the fields behind it move, so offsets taken from `rec` do not fit the result
    // there.
    const std::int64_t oldCount = readU16LE(lAt, old);
    Bytes out(old.begin(), old.begin() + lAt);
    const Bytes count = leBytes(pictures, 2);
    out.insert(out.end(), count.begin(), count.end());
    out.insert(out.end(), std::size_t(pictures), 0);
    out.insert(out.end(), old.begin() + listAt + oldCount, old.end());
    return out;
}

// A new figure record made from a template: checked as the tag, triggers for this level, renamed.
Bytes figureFromTemplate(const std::string& tag, const Bytes& templ, std::int64_t pictures,
                         const std::string& type, const std::string& name) {
    Bytes out = withTriggers(ObjRec(tag, templ), pictures);
    rename(out, type, name);
    return out;
}

Bytes itemFromTemplate(const Bytes& templ, const std::string& name, const ExportedState::ItemExtra& extra) {
    // Flags, holder, hand and locals are reset so that nothing of the template item's own state
    // carries over. Position, velocity and matrix remain the template's until writeLevel puts the
    // item's state in. Locals that `extra` lacks become 0.
    Bytes out = templ;
    rename(out, extra.type, name);
    putLE(out, kFlags, 0, 1);
    putLE(out, kHolder, 0, 2);
    putBytes(out, kHand, Bytes(kHandWidth, 0));
    for (std::int64_t i = 0; i < kLocalCount; ++i)
        putLE(out, kLocals + 4 * i, i < std::int64_t(extra.locals.size()) ? extra.locals[std::size_t(i)] : 0, 4);
    return out;
}

// A given order also selects: states it does not name are passed over. Only an empty one falls
// back to all keys of the map.
template <typename Map>
std::vector<std::string> orderOf(const std::vector<std::string>& given, const Map& states) {
    if (!given.empty()) return given;
    std::vector<std::string> names;
    for (const auto& entry : states) names.push_back(entry.first); // std::map: character-code order
    return names;
}

// The form of std::equal with both ends also compares the lengths. Pad bytes do not count as a
// difference.
bool sameRecords(const std::vector<LevelRecord>& a, const std::vector<LevelRecord>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const LevelRecord& x, const LevelRecord& y) { return x.id == y.id && x.data == y.data; });
}

// Makes the level's managed items the ones in `itemStates`. An item the level already has keeps
// its record; another is built from a template if it lies free at a known position or its owner is
// in this level. Level items without a state disappear, and all other records keep their order.
void placeItems(RebuiltLevel& out, LevelFolder& levelDir, const std::optional<std::string>& player,
                const std::map<std::string, ItemState>& itemStates, const std::vector<std::string>& itemOrder,
                const ItemExtras& itemExtra) {
    // These pointers lead into out.objects, which is taken apart at the end, so `wanted` holds
    // copies of the data.
    std::map<std::string, const Bytes*> levelItems;
    const Bytes* firstItem = nullptr;
    std::set<std::string> holders;
    for (const LevelRecord& r : out.objects) {
        if (isManagedItem(r)) {
            levelItems[recordName(r.id, r.data)] = &r.data;
            if (!firstItem) firstItem = &r.data;
        }
        if (isFigure(r.id)) holders.insert(recordName(r.id, r.data));
    }
    // The player may be given as owner under this fixed name as well as under the name in the
    // record.
    if (player) holders.insert("PLAYER");
    std::optional<Bytes> templ;
    // An item of this level is preferred; the search through the other level files, which may have
    // to parse them, runs only without one.
    if (firstItem) templ = *firstItem;
    else templ = levelDir.itemTemplate();

    std::vector<std::pair<std::string, Bytes>> wanted;
    for (const std::string& name : orderOf(itemOrder, itemStates)) {
        const auto state = itemStates.find(name);
        if (state == itemStates.end()) continue;
        const std::string upper = GameText::upper(name);
        if (const auto own = levelItems.find(upper); own != levelItems.end()) {
            wanted.emplace_back(upper, *own->second);
            continue;
        }
        const auto extra = itemExtra.find(upper);
        // Without extras there is no type to give the new record, so the item is left out, as it
        // is when no template exists.
        if (extra == itemExtra.end() || !templ) continue;
        const ItemState& s = state->second;
        const bool free = !s.owner && s.pos;
        const bool held = s.owner && holders.count(GameText::upper(*s.owner));
        if (free || held) wanted.emplace_back(upper, itemFromTemplate(*templ, name, extra->second));
    }

    std::set<std::string> wantedNames;
    for (const auto& w : wanted) wantedNames.insert(w.first);
    std::vector<std::string> kept;  // K
    for (const LevelRecord& r : out.objects)
        if (isManagedItem(r)) {
            std::string name = recordName(r.id, r.data);
            if (wantedNames.count(name)) kept.push_back(std::move(name));
        }
    // Items stay in place if the wanted order is the kept ones in file order and then the new
    // ones. With A, B, C in the level and A, C, D wanted, B is dropped and D appended. If C, A, D
    // is wanted, all items are taken out and appended in that order, since position decides an
    // object's number.
    std::vector<std::string> expected = kept; // K then A
    for (const auto& w : wanted)
        if (!levelItems.count(w.first)) expected.push_back(w.first);
    std::vector<std::string> actual;
    for (const auto& w : wanted) actual.push_back(w.first);

    std::vector<LevelRecord> placed;
    std::size_t appendFrom = 0;
    if (actual == expected) {
        for (LevelRecord& r : out.objects)
            if (!isManagedItem(r) || wantedNames.count(recordName(r.id, r.data))) placed.push_back(std::move(r));
        // The kept items head `wanted` and are already placed, so only the rest is appended.
        appendFrom = kept.size();
    } else {
        for (LevelRecord& r : out.objects)
            if (!isManagedItem(r)) placed.push_back(std::move(r));
    }
    for (std::size_t i = appendFrom; i < wanted.size(); ++i)
        placed.push_back({"ITEM", std::move(wanted[i].second), std::nullopt});

    out.objects = std::move(placed);
}

} // namespace

// The fallback folder only fills gaps: a file counts as present whatever the case of its name. The
// error_code overloads let a missing fallback pass without an exception, and a fallback that is
// the same folder is ignored.
LevelFolder::LevelFolder(fs::path dir, std::optional<fs::path> fallback) : dir_(std::move(dir)) {
    names_ = iffNames(dir_);
    std::error_code ec;
    if (fallback && fs::is_directory(*fallback, ec) && !fs::equivalent(*fallback, dir_, ec)) {
        std::set<std::string> present;
        for (const std::string& name : names_) present.insert(GameText::upper(name));
        for (const std::string& name : iffNames(*fallback))
            if (present.insert(GameText::upper(name)).second) {
                fromFallback_[name] = *fallback / name;
                names_.push_back(name);
            }
        // Sorted again so that the first match follows name order across both folders.
        std::sort(names_.begin(), names_.end());
    }
}

fs::path LevelFolder::location(const std::string& fileName) const {
    const auto it = fromFallback_.find(fileName);
    return it == fromFallback_.end() ? dir_ / fileName : it->second;
}

std::optional<std::string> LevelFolder::find(const std::string& level) const {
    const std::string wanted = GameText::upper(level);
    for (const std::string& name : names_)
        if (levelKey(name) == wanted) return name;
    return std::nullopt;
}

// Each file is parsed once and then served from the cache; a parse that throws leaves no entry.
// figureTemplate keeps a pointer into one file while it parses the next, so the cache must not
// move its elements when it grows.
const LevelIff& LevelFolder::parsed(const std::string& fileName) {
    auto it = parsed_.find(fileName);
    if (it == parsed_.end()) it = parsed_.emplace(fileName, LevelIff::parse(readWholeFile(location(fileName)))).first;
    return it->second;
}

// Looks for a figure with this short name in all files in name order. Failing that, the first
// figure of any type serves, so the result is empty only if no file has a FIGR chunk.
std::optional<Bytes> LevelFolder::figureTemplate(const std::string& type) {
    const std::string wanted = GameText::upper(type);
    const Bytes* first = nullptr;
    for (const std::string& name : names_)
        for (const LevelIff::Chunk& c : parsed(name).chunks) {
            if (c.id != "FIGR") continue;
            if (GameText::upper(cString(kShortName, kShortWidth, c.data)) == wanted) return c.data;
            if (!first) first = &c.data;
        }
    if (first) return *first;
    return std::nullopt;
}

std::optional<Bytes> LevelFolder::itemTemplate() {
    for (const std::string& name : names_)
        for (const LevelIff::Chunk& c : parsed(name).chunks)
            if (c.id == "ITEM" && std::int64_t(c.data.size()) == ObjRec::itemSize) return c.data;
    return std::nullopt;
}

// The key under which records are looked up throughout, in upper case. A figure or item goes by
// its long name, and by its short name if the long one is empty or the record ends before it;
// other records use the short name.
std::string recordName(const std::string& tag, ByteView record) {
    if ((tag == "FIGR" || tag == "PLAY" || tag == "ITEM") && record.size() >= 58) {
        std::string name = cString(kLongName, kLongName + kLongWidth, record);
        if (!name.empty()) return GameText::upper(name);
    }
    return GameText::upper(cString(kShortName, kShortWidth, record));
}

// The steps build on each other: pictures are counted before figures are made, figures are
// complete before items look for holders, and numbers come last because each change to the list
// shifts them. `changed` records whether the list differs from the file's. A level that is not
// found throws FormatError.
RebuiltLevel rebuildLevel(LevelFolder& levelDir, const std::string& level, const std::set<std::string>& killed,
                          const std::optional<std::string>& player,
                          const std::map<std::string, FigureState>& figureStates,
                          const std::vector<std::string>& figureOrder, const std::optional<Bytes>& playerTemplate,
                          const std::optional<std::map<std::string, ItemState>>& itemStates,
                          const std::vector<std::string>& itemOrder, const ItemExtras& itemExtra, bool replaceItems) {
    const auto file = levelDir.find(level);
    if (!file) throw FormatError(GameText::upper(level) + ".IFF not found in " + levelDir.path().string());
    RebuiltLevel out;
    // A copy, so the cached file stays as read. Its chunks still include the killed figures; only
    // `objects` follows the changes.
    out.iff = levelDir.parsed(*file);

    std::set<std::string> gone;
    for (const std::string& name : killed) gone.insert(GameText::upper(name));
    for (const LevelIff::Chunk& c : out.iff.chunks) {
        // VERS is no object and gets no number; writeLevel takes it from `iff`.
        if (c.id == "VERS") continue;
        // Only FIGR records are dropped, so a PLAY record stays even if its name is among the
        // killed.
        if (c.id == "FIGR" && gone.count(recordName(c.id, c.data))) {
            out.changed = true;
            continue;
        }
        out.objects.push_back({c.id, c.data, c.pad});
        // New figures get one trigger byte per picture, so this count must be final before the
        // first is made.
        if (c.id == "IMAG") ++out.pictures;
    }

    const std::optional<std::string> playerUpper = player ? std::optional(GameText::upper(*player)) : std::nullopt;
    // The player is added only if the level has no PLAY record and there is a state under the
    // upper-case name, which supplies the type.
    if (player && playerTemplate) {
        const auto state = figureStates.find(*playerUpper);
        const bool hasPlay = std::any_of(out.objects.begin(), out.objects.end(),
                                         [](const LevelRecord& r) { return r.id == "PLAY"; });
        if (state != figureStates.end() && !hasPlay) {
            out.objects.push_back(
                {"PLAY", figureFromTemplate("PLAY", *playerTemplate, out.pictures, state->second.type, *player),
                 std::nullopt});
            out.changed = true;
        }
    }

    // Collected after the player was added, so that the loop below does not make a second figure
    // of that name.
    std::set<std::string> present;
    for (const LevelRecord& r : out.objects)
        if (isFigure(r.id)) present.insert(recordName(r.id, r.data));
    for (const std::string& name : orderOf(figureOrder, figureStates)) {
        auto state = figureStates.find(name);
        if (state == figureStates.end()) state = figureStates.find(GameText::upper(name));
        if (state == figureStates.end()) continue;
        const std::string upper = GameText::upper(name);
        // Without a player `playerUpper` is empty and equals no name. The player is never added as
        // a FIGR, even when no PLAY record was made.
        if (present.count(upper) || upper == playerUpper) continue;
        const auto templ = levelDir.figureTemplate(state->second.type);
        if (!templ) continue;
        out.objects.push_back(
            {"FIGR", figureFromTemplate("FIGR", *templ, out.pictures, state->second.type, name), std::nullopt});
        present.insert(upper);
        out.changed = true;
    }

    if (itemStates && replaceItems) {
        // Copied first because placeItems moves the records out of the list.
        const std::vector<LevelRecord> before = out.objects;
        placeItems(out, levelDir, player, *itemStates, itemOrder, itemExtra);
        if (!sameRecords(before, out.objects)) out.changed = true;
    }

    for (std::size_t i = 0; i < out.objects.size(); ++i) {
        const LevelRecord& r = out.objects[i];
        // Numbers start at 1, as 0 stands for no object.
        const auto number = std::int64_t(i + 1);
        // emplace keeps an existing entry, so of several records with one name the first gives the
        // number. A PLAY record can also be found by its short name.
        out.numbers.emplace(recordName(r.id, r.data), number);
        if (r.id == "PLAY") out.numbers.emplace(GameText::upper(cString(kShortName, kShortWidth, r.data)), number);
    }
    if (player) {
        const auto it = out.numbers.find(*playerUpper);
        // Assigned rather than emplaced, so the player wins over a record that happens to bear
        // this name; 0 if the player has no record.
        out.numbers["PLAYER"] = it == out.numbers.end() ? 0 : it->second;
    }
    return out;
}

// Writes each record with its state and encodes the level. Records without a state keep their
// data. `changed` comes from rebuildLevel and makes the pad bytes be laid out anew; without it
// they stay as read.
Bytes writeLevel(const LevelIff& iff, const std::vector<LevelRecord>& objects, const ObjectNumbers& numbers,
                 bool changed, const std::map<std::string, Vec3>& positions,
                 const std::map<std::string, FigureState>& figureStates,
                 const std::map<std::string, ItemState>& itemStates, const ItemExtras& itemExtra,
                 const Missiles& missiles) {
    LevelIff out;
    out.formType = iff.formType;
    out.trailer = iff.trailer;
    out.shortPad = iff.shortPad;
    for (const LevelIff::Chunk& c : iff.chunks)
        if (c.id == "VERS") {
            out.chunks.push_back(c);
            break;
        }
    // 1 with a VERS chunk in front and 0 without; the pad bytes of VERS are left alone below.
    const std::size_t firstRecord = out.chunks.size();

    for (const LevelRecord& r : objects) {
        Bytes data = r.data;
        // `positions` has keys of its own: the first 9 bytes of a figure's long name, or the
        // player's short name. "GATEKEEPERS" is looked up as "GATEKEEPE", while the states below
        // use the full name.
        const std::string key = r.id == "FIGR"   ? GameText::upper(cString(kLongName, kLongName + 9, data))
                                : r.id == "PLAY" ? GameText::upper(cString(kShortName, kShortWidth, data))
                                                 : std::string();
        // Three 4-byte coordinates from 9 on end at byte 20, so the record must have at least 21
        // bytes.
        if (!key.empty() && data.size() > 20)
            if (const auto pos = positions.find(key); pos != positions.end())
                for (int i = 0; i < 3; ++i) putLE(data, kPos + 4 * i, rounded32(pos->second[std::size_t(i)]), 4);

        const std::string name = recordName(r.id, data);
        // A figure state carries a position too and replaces the one just written, so `positions`
        // counts for figures without a state.
        if (isFigure(r.id)) {
            if (const auto state = figureStates.find(name); state != figureStates.end())
                data = writeFigureRecord(r.id, data, state->second, numbers);
        } else if (r.id == "ITEM" && std::int64_t(data.size()) == ObjRec::itemSize) {
            if (const auto state = itemStates.find(name); state != itemStates.end())
                data = writeItemRecord(data, state->second, numbers);
            // Applies to items taken over from the level as well as to new ones; locals not given
            // are written as 0.
            if (const auto extra = itemExtra.find(name); extra != itemExtra.end())
                for (std::int64_t i = 0; i < kLocalCount; ++i) {
                    const auto& locals = extra->second.locals;
                    putLE(data, kLocals + 4 * i, i < std::int64_t(locals.size()) ? locals[std::size_t(i)] : 0, 4);
                }
            // Comes after the item state, and the whole flag byte is replaced.
            if (const auto missile = missiles.find(name); missile != missiles.end()) {
                putLE(data, kFlags, missile->second.flags & 0xFF, 1);
                const auto& vel = missile->second.vel;
                for (std::size_t i = 0; i < std::min<std::size_t>(3, vel.size()); ++i)
                    putLE(data, kVelocity + 4 * std::int64_t(i), vel[i], 4);
            }
        }

        Bytes pad = r.pad ? *r.pad : (data.size() % 2 ? Bytes{0} : Bytes{});
        // A record that went from even to odd length or back no longer fits its old pad byte, so
        // the pads must be redone.
        if (data.size() % 2 != r.data.size() % 2) changed = true;
        out.chunks.push_back({r.id, std::move(data), std::move(pad)});
    }

    // After a change the former last chunk, which may lack its pad byte, can lie in the middle,
    // where an odd length would misplace the next header. So every record gets a pad by its
    // length, and only the last goes without: `shortPad` makes the FORM size count it.
    if (changed && out.chunks.size() > firstRecord) {
        for (std::size_t i = firstRecord; i < out.chunks.size(); ++i)
            out.chunks[i].pad = out.chunks[i].data.size() % 2 ? Bytes{0} : Bytes{};
        LevelIff::Chunk& last = out.chunks.back();
        out.shortPad = last.data.size() % 2 == 1;
        if (out.shortPad) last.pad.clear();
    }
    return out.encode();
}

// Optional parts of the state that are absent leave the record's own values. The camera list is
// handled first because it can change the record's length.
Bytes writeFigureRecord(const std::string& tag, ByteView record, const FigureState& state,
                        const ObjectNumbers& numbers) {
    ObjRec rec(tag, Bytes(record.begin(), record.end()));

    if (state.viewCams && tag == "FIGR") {
        std::vector<std::string> stored;
        for (const std::string& cam : rec.viewCams()) stored.push_back(GameText::upper(cam));
        // Stored names are compared in upper case, so the state's names are expected in upper
        // case. An equal list keeps its bytes untouched.
        if (stored != *state.viewCams) {
            const Bytes& old = rec.buf();
            const std::int64_t countAt = rec.t().at("ncams");
            const std::int64_t listAt = rec.t().at("cams");
            Bytes out(old.begin(), old.begin() + countAt);
            const Bytes count = leBytes(std::int64_t(state.viewCams->size()), 2);
            out.insert(out.end(), count.begin(), count.end());
            for (const std::string& cam : *state.viewCams) {
                const Bytes name = zeroPadded(latin1Bytes(cam.substr(0, 8)), 9);
                out.insert(out.end(), name.begin(), name.end());
            }
            // Each name takes 9 bytes, so going from 2 cameras to 3 moves the rest by 9. `old` is
            // the buffer inside `rec`, so `out` must be finished before `rec` is built anew, which
            // the setters below need to work on the new layout.
            out.insert(out.end(), old.begin() + listAt + 9 * std::int64_t(stored.size()), old.end());
            rec = ObjRec(tag, std::move(out));
        }
    }
    if (!state.ai.empty()) rec.setAIName(state.ai);
    rec.setPos({rounded32(state.pos[0]), rounded32(state.pos[1]), rounded32(state.pos[2])});
    if (state.vel) rec.setVelocity(*state.vel);
    rec.setHeading(state.heading);
    // Bits 0x80 and 0x20 stay as in the record and the other six come from the state: 0xA1 in the
    // record and 0x26 in the state give 0xA6.
    rec.setFlags((rec.flags() & 0xA0) | (state.flags & 0xFF & ~0xA0));
    rec.setLocals(state.locals);
    rec.setMotion(state.motion);
    // Stays 0 for no enemy, and also for one that has no record in this level.
    std::int64_t enemy = 0;
    if (!state.enemy.empty())
        if (const auto it = numbers.find(state.enemy); it != numbers.end()) enemy = it->second;
    rec.setEnemy(enemy);
    rec.setMotionTask(state.motionSlot);
    rec.setAITask(state.aiSlot);
    if (state.teeter) rec.setTeeter(*state.teeter);
    if (state.zCap) rec.setZCap(*state.zCap);
    if (state.foot) rec.setFoot(*state.foot);
    // Names without a number in this level are left out, so the list can be shorter than the
    // state's; an empty list is still set.
    if (state.avoid) {
        std::vector<std::pair<std::int64_t, std::int64_t>> entries;
        for (const Avoid& a : *state.avoid)
            if (const auto it = numbers.find(a.name); it != numbers.end()) entries.emplace_back(it->second, a.radius);
        rec.setAvoid(entries);
    }
    if (tag == "PLAY" && state.hookSlot) rec.setHookTask(*state.hookSlot);
    rec.setAIOff(state.hold);
    if (state.inTrig) rec.setInTrig(*state.inTrig);
    return rec.buf();
}

// A free item takes position and matrix from its state, each only if given. An owned one takes
// holder and hand instead, and its position is not touched.
Bytes writeItemRecord(ByteView record, const ItemState& state, const ObjectNumbers& numbers) {
    Bytes out(record.begin(), record.end());
    if (!state.owner) {
        if (state.pos)
            for (int i = 0; i < 3; ++i) putLE(out, kPos + 4 * i, rounded32((*state.pos)[std::size_t(i)]), 4);
        if (state.matrix) {
            std::vector<double> values;
            for (const auto& row : *state.matrix) values.insert(values.end(), row.begin(), row.end());
            // Matrix elements are stored in units of 1/256, so 1.0 becomes 256 and -0.5 becomes
            // -128.
            for (std::size_t i = 0; i < std::min<std::size_t>(9, values.size()); ++i)
                putLE(out, kMatrix + 4 * std::int64_t(i), rounded32(values[i] * 256), 4);
        }
        return out;
    }
    const auto holder = numbers.find(*state.owner);
    // An owner without a number in this level leaves the record as it was.
    if (holder == numbers.end()) return out;
    putLE(out, kHolder, holder->second, 2);
    // An item without a slot counts as in the inventory, which is stored as an empty hand name of
    // nine zero bytes. Other slot names are cut to 8 characters to keep the closing NUL.
    const bool inventory = !state.slot || *state.slot == "INVENTORY";
    putBytes(out, kHand, zeroPadded(inventory ? Bytes{} : latin1Bytes(state.slot->substr(0, 8)), kHandWidth));
    return out;
}

} // namespace tarnveil::SaveWrite
