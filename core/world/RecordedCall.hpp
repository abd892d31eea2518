#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarnveil {

class SessionRecorder;
class World;

// Raises the session recorder's nesting depth for as long as it lives, and lowers it again on that same
// recorder, so that a recorder installed or replaced meanwhile is never left unbalanced.
class RecorderDepth {
public:
    explicit RecorderDepth(const World& world);
    ~RecorderDepth();
    RecorderDepth(const RecorderDepth&) = delete;
    RecorderDepth& operator=(const RecorderDepth&) = delete;

protected:
    std::shared_ptr<SessionRecorder> recorder_;
    bool outermost_ = false; // the depth was 0 on entry
};

// One call of an input entry point: the outermost call of a nest is the one the recording keeps, with its
// event name, integer arguments `a` and text argument `s`; calls made from inside it are not kept again.
class RecordedCall : public RecorderDepth {
public:
    RecordedCall(const World& world, const char* event, std::optional<std::vector<std::int64_t>> a = std::nullopt,
                 std::optional<std::string> s = std::nullopt);
};

} // namespace tarnveil
