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
    if (inserted) order.push_back(process->handle);
}

void ProcessTable::remove(std::int64_t handle) {
    if (map.erase(handle) == 0) return;
    order.erase(std::remove(order.begin(), order.end(), handle), order.end());
}

} // namespace tarnveil
