// Taking a level's scripts in and letting go of the old ones.
#include <algorithm>
#include <set>

#include "core/data/GameText.hpp"
#include "core/script/ScriptVM.hpp"

namespace tarnveil {

// Scripts load in the library's order, which matters because the first block of a given name wins.
// A script the library lacks is warned about and skipped, so the result may be shorter than the
// level's list.
std::vector<std::shared_ptr<ScriptFile>> ScriptVM::loadLevel(const std::string& level, const ScriptLibrary& library) {
    std::vector<std::shared_ptr<ScriptFile>> loaded;
    for (const std::string& name : library.levelScripts(level)) {
        const auto it = library.byName().find(GameText::lower(name));
        if (it == library.byName().end()) {
            warn(name + ": not found in <scripts>");
            continue;
        }
        loaded.push_back(load(it->second));
    }
    return loaded;
}

// Processes, globals and object records stay as they are; only what was loaded from scripts is
// dropped.
void ScriptVM::unloadScripts() {
    blocks.clear();
    files.clear();
    codes.clear();
    duplicates.clear();
}

std::int64_t ScriptVM::killLevelOwned(const std::shared_ptr<ScriptProcess>& caller, std::optional<std::int64_t> keep) {
    std::vector<std::shared_ptr<ScriptProcess>> spared;
    // The caller and those in its chain survive; without a caller only `keep` can spare a process.
    if (caller) spared = callerChain(caller);
    std::int64_t count = 0;
    for (const auto& p : procs.ordered()) {
        if (std::find(spared.begin(), spared.end(), p) != spared.end()) continue;
        if (keep && *keep == p->handle) continue;
        // Waiters are dropped here directly, without going through finish().
        p->done = true;
        p->waiters.clear();
        procs.remove(p->handle);
        ++count;
    }
    return count;
}

// Judges by the files loaded now, so it belongs after the new level's scripts are in; before that,
// the caller's own file would count as gone.
void ScriptVM::endUnloaded(const std::shared_ptr<ScriptProcess>& caller) {
    if (!caller) return;
    std::set<std::string> loaded;
    for (const auto& file : files) loaded.insert(GameText::upper(file->name));
    for (const auto& p : callerChain(caller)) {
        if (p->owner != "level" || !p->block) continue;
        const auto file = p->block->file.lock();
        if (!file || loaded.count(GameText::upper(file->name))) continue;
        // The caller is only marked as ended and stays in the table, while others in its chain are
        // removed at once.
        if (p == caller) {
            p->ended = true;
        } else {
            p->done = true;
            p->waiters.clear();
            procs.remove(p->handle);
        }
    }
}

} // namespace tarnveil
