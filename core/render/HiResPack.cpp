/*
 * Answers requests for art frames by string key from one map behind one mutex, going to the disk
 * only for a key the map does not hold. A null answer is stored like any other, so a key without a
 * frame costs no further file access until it is forgotten. Callers share ownership of a frame, so
 * forgetting a key never frees pixels still in use.
 */
#include "core/render/HiResPack.hpp"

#include <system_error>

#include "core/data/GameFolder.hpp"
#include "core/render/HDArt.hpp"

namespace tarnveil {

namespace {

// Changes only a to z, whatever the locale; other bytes pass through.
std::string asciiUpper(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

} // namespace

HiResPack::HiResPack(std::filesystem::path root, std::int64_t scale) : root_(std::move(root)), scale_(scale) {}

HiResPack::Frame HiResPack::frame(const std::string& key) {
    std::lock_guard guard(lock_);
    ++lookups_;
    if (const auto found = cache_.find(key); found != cache_.end()) return found->second;
    Frame result;
    if (const auto path = HDArt::frameFilePath(root_, key)) {
        // Counted before the read, so a file that fails to read counts too.
        ++fileReads_;
        std::optional<Bytes> data;
        // A failed read leaves data empty and ends as a cached null instead of reaching the
        // painter.
        try {
            data = readWholeFile(*path);
        } catch (const std::exception&) {
        }
        if (data)
            if (auto decoded = decode(*data)) result = std::make_shared<const CAMFrame>(std::move(*decoded));
    }
    cache_.emplace(key, result);
    return result;
}

std::optional<CAMFrame> HiResPack::decode(ByteView data) {
    if (!HDArt::frameFileKind(data)) return std::nullopt;
    // The eight header bytes are all this system reads.
    return std::nullopt;
}

void HiResPack::forgetRoom(std::string_view room) {
    // The closing slash keeps room A1 from also dropping the keys of A10.
    const std::string prefix = "rooms/" + asciiUpper(room) + "/";
    std::lock_guard guard(lock_);
    std::erase_if(cache_, [&](const auto& entry) {
        const std::string& key = entry.first;
        return key.starts_with(prefix) || (key.starts_with("tex/") && !entry.second);
    });
}

void HiResPack::forgetMonitor(std::string_view monitor) {
    const std::string prefix = "monitors/" + asciiUpper(monitor) + "/";
    std::lock_guard guard(lock_);
    std::erase_if(cache_, [&](const auto& entry) { return entry.first.starts_with(prefix); });
}

void HiResPack::remember(const std::string& key, std::optional<CAMFrame> frame) {
    std::lock_guard guard(lock_);
    // Replaces an answer already cached and leaves both counters alone.
    cache_.insert_or_assign(key, frame ? std::make_shared<const CAMFrame>(std::move(*frame)) : Frame());
}

std::int64_t HiResPack::fileReads() const {
    std::lock_guard guard(lock_);
    return fileReads_;
}

std::int64_t HiResPack::lookups() const {
    std::lock_guard guard(lock_);
    return lookups_;
}

std::size_t HiResPack::cachedCount() const {
    std::lock_guard guard(lock_);
    return cache_.size();
}

bool HiResPack::isCached(const std::string& key) const {
    std::lock_guard guard(lock_);
    return cache_.contains(key);
}

} // namespace tarnveil
