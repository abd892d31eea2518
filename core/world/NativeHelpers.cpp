/*
 * Turns script values into the texts that natives compare and look up, and answers small questions
 * about the world's items, sounds and warnings. The list conversions and figureForValue rest on
 * valueText, except upperStringArguments, which reads strings directly. The sound queries need an
 * attached script VM, because a listed sound counts as playing only while the VM still has a
 * process for its handle.
 */
#include "core/world/NativeHelpers.hpp"

#include <algorithm>
#include <mutex>

#include "core/data/GameText.hpp"
#include "core/script/ScriptProcess.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

std::string valueText(const ScriptValue& value) {
    if (value.isStr()) return value.str();
    if (value.isInt()) return pyStr(value);
    return pyRepr(value);
}

std::vector<std::string> argumentTexts(const std::vector<ScriptValue>& args) {
    std::vector<std::string> out;
    out.reserve(args.size());
    for (const ScriptValue& v : args) out.push_back(valueText(v));
    return out;
}

std::vector<std::string> upperArgumentTexts(const std::vector<ScriptValue>& args) {
    auto out = argumentTexts(args);
    for (std::string& s : out) s = GameText::upper(s);
    return out;
}

// Other arguments are dropped, so places shift: for (3, "a") the result is just "A", at index 0.
std::vector<std::string> upperStringArguments(const std::vector<ScriptValue>& args) {
    std::vector<std::string> out;
    for (const ScriptValue& v : args) {
        if (v.isStr()) out.push_back(GameText::upper(v.str()));
    }
    return out;
}

// The comparison is exact, so the names have to be upper-cased beforehand; with duplicates the
// first place is returned.
std::optional<std::size_t> indexOfPlayer(const std::vector<std::string>& names) {
    auto it = std::find(names.begin(), names.end(), "PLAYER");
    if (it == names.end()) return std::nullopt;
    return static_cast<std::size_t>(it - names.begin());
}

void removePlayerEntries(std::vector<std::string>& names) {
    names.erase(std::remove(names.begin(), names.end(), "PLAYER"), names.end());
}

// For -1 with positions 62 to 65, the loop counts bits 62 and 63, then the span 64 to 65 adds 2
// more, giving 4. A range whose last lies before its first counts 0.
std::int64_t countBits(std::int64_t value, std::int64_t first, std::int64_t last) {
    const auto bits = static_cast<std::uint64_t>(value);
    std::int64_t count = 0;
    // Positions from 64 on all read the sign bit; counting them one by one would take as long as the range.
    const std::int64_t from = std::max<std::int64_t>(first, 0);
    const std::int64_t low = std::min<std::int64_t>(last, 63);
    for (std::int64_t p = from; p <= low; ++p) count += static_cast<std::int64_t>((bits >> p) & 1);
    const std::int64_t start = std::max<std::int64_t>(from, 64);
    if (last >= start) {
        const std::uint64_t span = static_cast<std::uint64_t>(last) - static_cast<std::uint64_t>(start) + 1;
        // Added as unsigned because 64 low bits plus a huge span can reach 2^63, which signed
        // addition must not.
        if (value < 0) count = static_cast<std::int64_t>(static_cast<std::uint64_t>(count) + span);
    }
    return count;
}

std::shared_ptr<Item> currentItem(const World& world, const std::shared_ptr<ScriptProcess>& process) {
    static const std::string none;
    const auto* item = world.items.find(process && process->curItem ? *process->curItem : none);
    return item ? *item : nullptr;
}

bool globalIsSet(const ScriptVM& vm, const std::string& name) {
    auto it = vm.globals.find(name);
    return it != vm.globals.end() && it->second.isInt() && it->second.asInt() != 0;
}

// New texts go to the end, which PlayLog::observe relies on when it notes the warnings past the
// number it has already seen.
void World::warnOnce(const std::string& text) {
    if (std::find(warnings.begin(), warnings.end(), text) == warnings.end()) warnings.push_back(text);
}

bool World::soundIndexPlaying(std::optional<std::int64_t> index) const {
    if (!index) return false;
    auto attached = vm.lock();
    if (!attached) return false;
    return std::any_of(soundHandles.begin(), soundHandles.end(), [&](const SoundHandle& h) {
        return h.index == *index && attached->process(h.handle) != nullptr;
    });
}

// Walks from the back, so the last listed handle that still has a process wins; a finished one is
// passed over for an older one still running.
std::optional<std::int64_t> World::latestSoundHandle(std::optional<std::int64_t> index) const {
    if (!index) return std::nullopt;
    auto attached = vm.lock();
    if (!attached) return std::nullopt;
    for (auto it = soundHandles.rbegin(); it != soundHandles.rend(); ++it) {
        if (it->index == *index && attached->process(it->handle)) return it->handle;
    }
    return std::nullopt;
}

std::shared_ptr<WorldAssets> World::figureTypeAssets(const std::string& type) const {
    std::lock_guard guard(resources->lock());
    return resources->worldAssets(type);
}

// Zero, an empty text and an empty list mean no figure. Other values become a name without
// upper-casing, so the integer 7 asks for "7".
std::shared_ptr<Figure> World::figureForValue(const std::optional<ScriptValue>& value) {
    if (!value) return nullptr;
    if (value->isInt() && value->asInt() == 0) return nullptr;
    if (value->isStr() && value->str().empty()) return nullptr;
    if (value->isList() && value->items().empty()) return nullptr;
    return makeFigure(valueText(*value));
}

} // namespace tarnveil
