/*
 * Keeps live processes in a map for lookup and their handles in a separate order list, so walks
 * follow registration order; removal only marks a handle as stale, and a later compaction drops
 * the marked ones in one pass.
 */
#include "core/script/ScriptProcess.hpp"

#include <algorithm>

namespace tarnveil {

std::vector<std::shared_ptr<ScriptProcess>> ProcessTable::ordered() const {
    std::vector<std::shared_ptr<ScriptProcess>> out;
    out.reserve(order.size());
    for (const std::int64_t handle : order) {
        const auto it = map.find(handle);
        if (it != map.end()) out.push_back(it->second);
    }
    return out;
}

void ProcessTable::add(const std::shared_ptr<ScriptProcess>& process) {
    const auto [it, inserted] = map.insert_or_assign(process->handle, process);
    (void)it;
    if (!inserted) return;
    // A handle that comes back (a saved process adopted again) joins the end, not its old place.
    if (removed_.count(process->handle)) compact();
    order.push_back(process->handle);
}

void ProcessTable::remove(std::int64_t handle) {
    if (map.erase(handle) == 0) return;
    removed_.insert(handle);
    // With ten handles listed, five removals leave the list alone; the sixth makes 12 > 10 and
    // triggers the pass.
    if (removed_.size() * 2 > order.size()) compact();
}

void ProcessTable::compact() {
    order.erase(std::remove_if(order.begin(), order.end(), [&](std::int64_t h) { return removed_.count(h) != 0; }),
                order.end());
    removed_.clear();
}

} // namespace tarnveil
