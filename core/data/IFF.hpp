#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/data/Bytes.hpp"

namespace tarnveil {

struct IFFNode {
    std::string id;
    std::optional<std::string> type;             // containers only
    std::int64_t offset = 0;                     // first content byte (after the type for containers)
    std::int64_t size = 0;                       // content length (negative for a container smaller than its type)
    std::optional<std::vector<IFFNode>> children; // containers only

    bool isContainer() const { return children.has_value(); }
    // First direct child with this id, if any.
    const IFFNode* child(const std::string& id) const;
};

namespace IFF {

// Containers nest no deeper than this; a deeper file is refused rather than recursed into.
constexpr int kMaxDepth = 48;

// Children are walked up to their container's declared end even where it runs past the container's own
// parent, so overlapping containers could revisit the same bytes at every level. Chunks of a well-formed
// tree never overlap and take 8 bytes or more each; a walk finding many times that many stops instead.
constexpr std::int64_t kNodesPerEightBytes = 4;
constexpr std::int64_t kSpareNodes = 16;
// The most nodes a parse of this many bytes may produce before it fails with "IFF chunk tree too large".
std::int64_t maxNodes(std::int64_t bytes);

bool isContainerId(const std::string& id);
// The chunks between `from` and `to` (the buffer's end when absent), in file order.
std::vector<IFFNode> parse(ByteView data, std::int64_t from = 0, std::optional<std::int64_t> to = std::nullopt);

} // namespace IFF
} // namespace tarnveil
