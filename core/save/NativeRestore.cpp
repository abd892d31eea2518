/*
 * Brings a saved game back as a new GameSession. restoreSaved unpacks the file, checks its
 * members, writes them to a fresh folder and restores from there; only when that has worked does
 * the fresh folder replace the slot's earlier one. restoreNative builds the session for the saved
 * level, then lays variables, log lists and camera over it before restoreWorld brings back
 * figures, items and tasks. A failure leaves as an exception, and the caller gets no half-restored
 * session.
 */
#include "core/save/NativeRestore.hpp"

#include <algorithm>
#include <iterator>
#include <set>
#include <system_error>

#include "core/data/GameFolder.hpp"
#include "core/data/GameText.hpp"
#include "core/save/Im1.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/GameSession.hpp"
#include "core/world/World.hpp"

namespace fs = std::filesystem;

namespace tarnveil {

namespace {

// The level MISC.DAT names, upper-cased, without any ".IFF".
std::string savedLevel(const std::string& stored) {
    // Every ".IFF" is cut out, wherever it stands: "chaos.iff" gives "CHAOS".
    const std::string upper = GameText::upper(stored);
    std::string level;
    for (std::size_t at = 0; at < upper.size();) {
        if (upper.compare(at, 4, ".IFF") == 0) {
            at += 4;
        } else {
            level.push_back(upper[at++]);
        }
    }
    return level;
}

// `folder` takes the place of `place`; what stood there goes. On failure `place` is as it was.
void moveIntoPlace(const fs::path& folder, const fs::path& place) {
    // symlink_status does not follow links, so a link whose target is gone still counts as present
    // and is moved aside.
    if (!fs::exists(fs::symlink_status(place))) {
        fs::rename(folder, place);
        return;
    }
    // Renaming onto an empty folder replaces it, so the old one steps aside into a fresh folder first.
    const fs::path aside = freshFolderBeside(place);
    std::error_code failed;
    fs::rename(place, aside, failed);
    if (failed) {
        std::error_code ignored;
        // Nothing has moved yet, so only the empty folder made for the old one has to go.
        fs::remove(aside, ignored);
        throw fs::filesystem_error("cannot replace", place, failed);
    }
    fs::rename(folder, place, failed);
    if (failed) {
        std::error_code ignored;
        // Puts the old folder back; the error thrown is that of the failed replacement, whatever
        // this rename reports.
        fs::rename(aside, place, ignored);
        throw fs::filesystem_error("cannot replace", place, failed);
    }
    std::error_code ignored;
    // The new folder already stands in place, so leftovers of the old one do not fail the load.
    fs::remove_all(aside, ignored);
}

constexpr const char* kMemberFiles[] = {"MISC.DAT", "SCRIPT.DAT", "LISTS.FLX", "VARS.DEF", "SOUNDS.DEF"};

// Checked before anything is written: the folder the files would be read from is gone by the time the player
// reads the error, so it names the saved game they chose.
void checkMembersPresent(const Im1::Unpacked& unpacked, const fs::path& source) {
    for (const char* member : kMemberFiles) {
        const bool present = std::any_of(unpacked.files.begin(), unpacked.files.end(), [&](const auto& file) {
            return GameText::equalsIgnoringAsciiCase(file.first, member);
        });
        if (!present)
            throw FormatError(std::string(member) + " not found in " +
                              (source.empty() ? std::string("the saved game") : source.string()));
    }
}

// A saved game holds its five files and one copy per level. Copies of levels this game folder lacks (another
// release's) are let through up to as many as it has levels; more members than that are no saved game of this
// game, and writing them all out would stall the load.
void checkMemberCount(const GameFolder& game, const Im1::Unpacked& unpacked) {
    // Names go in upper case, so a level listed in two letter cases counts once. With 20 levels,
    // 20 unknown members pass and the 21st makes the load fail.
    std::set<std::string> known(std::begin(kMemberFiles), std::end(kMemberFiles));
    std::size_t levels = 0;
    for (const std::string& name : game.list("INITGAME", "IFF"))
        if (known.insert(GameText::upper(name)).second) ++levels;
    std::size_t others = 0;
    for (const auto& [name, data] : unpacked.files) others += known.count(GameText::upper(name)) ? 0 : 1;
    if (others > levels)
        throw FormatError("saved game holds " + std::to_string(others) +
                          " files that are not one of its members or a level of this game (at most " +
                          std::to_string(levels) + ")");
}

} // namespace

namespace NativeRestore {

// The result points into state.levels, so it is valid only as long as the state is.
const LevelIff* currentLevelCopy(const SaveState& state, const std::string& level) {
    if (const auto exact = state.levels.find(level); exact != state.levels.end()) return &exact->second;
    for (const auto& [name, copy] : state.levels) {
        if (GameText::equalsIgnoringAsciiCase(name, level)) return &copy;
    }
    return nullptr;
}

// The order matters: restoreItems records the items it makes in names, which restoreTasks then
// reads, and restoreFigureTasks needs both the figures and the processes restored before it.
// Without a saved copy of the level, names has no records and object numbers resolve to nothing.
Resumed restoreWorld(GameSession& session, const SaveState& state) {
    World& world = *session.world;
    ScriptVM& vm = *session.vm;
    Names names;
    if (const LevelIff* copy = currentLevelCopy(state, world.level)) names.recs = copy->records();

    const auto figures = restoreFigures(session, names);
    restoreItems(session, names);
    Resumed resumed = restoreTasks(session, state, names);
    if (!figures.empty()) restoreFigureTasks(session, state, figures, resumed);
    // The higher counter wins, so handles given out before the save are not handed out again: 12
    // here and 340 saved gives 340.
    vm.nextHandle = std::max(vm.nextHandle, state.misc.nextSerial);

    const auto current = world.currentCamera();
    for (const auto& p : vm.procs.ordered()) {
        if (p->cameras.empty()) continue;
        // A process tied to cameras runs only while the current camera is among them; with no
        // current camera, all such processes are suspended. Those without cameras keep their
        // state.
        p->suspended = !current || std::find(p->cameras.begin(), p->cameras.end(), *current) == p->cameras.end();
    }
    return resumed;
}

} // namespace NativeRestore

std::shared_ptr<GameSession> GameSession::restoreNative(std::shared_ptr<GameResources> resources,
                                                        const fs::path& directory) {
    const SaveState state = SaveState::load(directory);
    const std::string level = savedLevel(state.misc.level);
    const std::optional<std::string> camera =
        state.misc.camera.empty() ? std::nullopt : std::optional<std::string>(state.misc.camera);

    auto session = std::make_shared<GameSession>(resources, level, camera, directory);
    session->autoDifficulty = true;
    World& world = *session->world;
    ScriptVM& vm = *session->vm;

    // Maps the upper-case name to the interpreter's own spelling, so saved variables match in any
    // letter case. A saved variable the interpreter does not have is skipped, not added.
    std::map<std::string, std::string> globalNames;
    for (const auto& [name, value] : vm.globals) globalNames[GameText::upper(name)] = name;
    for (const DefItem& item : state.vars.items) {
        const auto found = globalNames.find(GameText::upper(item.name));
        if (found != globalNames.end()) vm.globals[found->second] = ScriptValue(item.value);
    }

    // Keys and stamps are stored apart but stay parallel: the stamp at index i belongs to the key
    // at index i. Lists the save does not name keep what the new session gave them.
    for (const LogList& list : state.lists.lists()) {
        std::vector<std::string> keys;
        std::vector<std::int64_t> stamps;
        for (const LogItem& item : list.items) {
            keys.push_back(item.key);
            stamps.push_back(item.stamp);
        }
        world.logEntries.setValue(std::move(keys), list.name);
        world.logEntryTimes[list.name] = std::move(stamps);
    }

    world.scriptAuto = state.misc.autoCamera != 0;
    if (camera) {
        const std::string upper = GameText::upper(*camera);
        world.loadedCam = upper;
        world.camera = upper;
        // The room is the first three characters of the camera name, so "ABC12" gives "ABC".
        world.loadedRoom = upper.substr(0, 3);
    }

    // Has to follow the camera assignment, because restoreWorld suspends processes by the current
    // camera.
    world.resumed = NativeRestore::restoreWorld(*session, state);
    session->origin = directory;
    world.ambientPending = true;
    return session;
}

std::shared_ptr<GameSession> GameSession::fromNativeState(std::shared_ptr<GameResources> resources,
                                                          const fs::path& directory) {
    return restoreNative(std::move(resources), directory);
}

std::shared_ptr<GameSession> GameSession::restoreSaved(std::shared_ptr<GameResources> resources, ByteView im1,
                                                       const fs::path& folder, const fs::path& source) {
    // The fresh folder is created beside the target, so the parent has to exist first.
    if (!folder.parent_path().empty()) fs::create_directories(folder.parent_path());
    Im1::Unpacked unpacked = Im1::unpack(im1);
    checkMembersPresent(unpacked, source);
    checkMemberCount(resources->game(), unpacked);
    const fs::path fresh = freshFolderBeside(folder);
    std::shared_ptr<GameSession> session;
    try {
        Im1::writeMembers(std::move(unpacked), fresh);
        session = restoreNative(std::move(resources), fresh);
        // Comes after the restore, so a saved game that fails to load leaves the slot's earlier
        // folder as it was.
        moveIntoPlace(fresh, folder);
    } catch (...) {
        std::error_code ignored;
        // Clean-up errors are ignored so that the caller sees the failure that caused them.
        fs::remove_all(fresh, ignored);
        throw;
    }
    // The session was built from the fresh folder, whose path is gone after the move; both paths
    // have to name the final folder, or a later save would look for its base in the wrong place.
    session->world->stateDirectory = folder;
    session->origin = folder;
    return session;
}

} // namespace tarnveil
