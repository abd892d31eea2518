/*
 * Counts the guards alive on a world's recorder and writes an event line when a call finds that
 * count at 0.
 */
#include "core/world/RecordedCall.hpp"

#include "core/world/SessionRecorder.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

RecorderDepth::RecorderDepth(const World& world) : recorder_(world.recorder) {
    if (!recorder_) return;
    outermost_ = recorder_->depth == 0;
    ++recorder_->depth;
}

RecorderDepth::~RecorderDepth() {
    if (recorder_) --recorder_->depth;
}

RecordedCall::RecordedCall(const World& world, const char* event, std::optional<std::vector<std::int64_t>> a,
                           std::optional<std::string> s)
    : RecorderDepth(world) {
    // Without a recorder outermost_ stays false, so recorder_ is set here.
    if (outermost_) recorder_->event(world, event, std::move(a), std::move(s));
}

} // namespace tarnveil
