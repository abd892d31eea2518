#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/data/CAMFile.hpp"

namespace tarnveil {

// An open high-resolution art pack: frame files under `root`, each an enlargement by `scale` of the 320×200 art
// it replaces. Answers are cached, misses included, so a lookup may run every frame; the cache only shrinks
// through the forget operations. Lookups may come from several threads.
class HiResPack {
public:
    using Frame = std::shared_ptr<const CAMFrame>;

    HiResPack(std::filesystem::path root, std::int64_t scale);

    const std::filesystem::path& root() const { return root_; }
    std::int64_t scale() const { return scale_; }

    // The frame stored under the key, or null. The file is read and decoded once per key, under the lock.
    Frame frame(const std::string& key);
    // A frame file's tag is checked and no frame is decoded from it: no pixel layout follows the header.
    static std::optional<CAMFrame> decode(ByteView data);

    // Drop the cached answers of one room (and every cached texture miss) or of one monitor screen.
    void forgetRoom(std::string_view room);
    void forgetMonitor(std::string_view monitor);

    // Test seam: puts an answer into the cache as a lookup would have.
    void remember(const std::string& key, std::optional<CAMFrame> frame);
    // How many frame files were opened for reading so far, and how many keys were asked for.
    std::int64_t fileReads() const;
    std::int64_t lookups() const;
    std::size_t cachedCount() const;
    bool isCached(const std::string& key) const;

private:
    std::filesystem::path root_;
    std::int64_t scale_;
    mutable std::mutex lock_;
    std::map<std::string, Frame, std::less<>> cache_;
    std::int64_t fileReads_ = 0;
    std::int64_t lookups_ = 0;
};

} // namespace tarnveil
