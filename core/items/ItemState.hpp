#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/data/Bytes.hpp"
#include "core/render/EORMesh.hpp"

namespace tarnveil {

// The World's item bookkeeping: pick-up targets, motion events, cue progress and the item-mesh cache.
class ItemState {
public:
    struct MotionEvent {
        std::int64_t after = 0;
        std::int64_t code = 0;
        bool operator==(const MotionEvent&) const = default;
    };
    struct CueProgress {
        std::int64_t id = 0;
        std::int64_t pos = 0;
        std::int64_t last = 0;
        bool operator==(const CueProgress&) const = default;
    };

    std::map<std::string, std::string> pickTargets; // figure name to item key
    std::map<std::string, std::map<std::string, std::vector<MotionEvent>>> events; // type, motion
    std::map<std::string, std::map<std::string, Bytes>> eventLists;                  // type, motion
    std::map<std::string, CueProgress> cueSeen;                                      // figure name
    std::map<std::string, std::shared_ptr<const EORMesh>> meshes; // item type as written; null: none
};

} // namespace tarnveil
