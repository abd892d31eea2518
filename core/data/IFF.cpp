/*
 * Turns the bytes of an IFF file into a tree of IFFNode. parse sets the limit and the node
 * allowance, and parseLevel walks the chunks of one level and calls itself for containers. Nodes
 * hold offsets and sizes rather than content, so the caller's buffer is still needed to read it.
 */
#include "core/data/IFF.hpp"

#include <algorithm>

namespace tarnveil {

const IFFNode* IFFNode::child(const std::string& wanted) const {
    if (!children) return nullptr;
    for (const IFFNode& c : *children)
        if (c.id == wanted) return &c;
    return nullptr;
}

namespace IFF {

bool isContainerId(const std::string& id) { return id == "FORM" || id == "CAT " || id == "LIST"; }

namespace {

// Clamped to the buffer, so a field cut by its end comes back shorter than count.
std::string chars(ByteView data, std::int64_t from, std::int64_t count) {
    const auto size = static_cast<std::int64_t>(data.size());
    const std::int64_t lo = std::clamp<std::int64_t>(from, 0, size);
    const std::int64_t hi = std::clamp<std::int64_t>(from + count, lo, size);
    return std::string(data.begin() + lo, data.begin() + hi);
}

struct Walk {
    ByteView data;
    std::int64_t nodesLeft = 0;
};

std::vector<IFFNode> parseLevel(Walk& walk, std::int64_t pos, std::int64_t limit, int depth) {
    if (depth > kMaxDepth) throw FormatError("IFF containers nested deeper than " + std::to_string(kMaxDepth));
    const ByteView data = walk.data;
    std::vector<IFFNode> nodes;
    const auto bufferSize = static_cast<std::int64_t>(data.size());
    while (pos + 8 <= limit) {
        // The allowance is shared by all levels through walk, so it bounds the whole tree and not
        // one container.
        if (--walk.nodesLeft < 0) throw FormatError("IFF chunk tree too large");
        IFFNode node;
        node.id = chars(data, pos, 4);
        const std::int64_t size = readU32BE(pos + 4, data);
        if (isContainerId(node.id)) {
            node.type = chars(data, pos + 8, 4);
            node.offset = pos + 12;
            node.size = size - 4;
            node.children = parseLevel(walk, pos + 12, std::min(bufferSize, pos + 8 + size), depth + 1);
        } else {
            node.offset = pos + 8;
            node.size = size;
        }
        nodes.push_back(std::move(node));
        // An odd size is followed by one pad byte: 5 content bytes take 8 + 5 + 1 = 14. The
        // declared size sets the step for a container too, wherever its children ended.
        pos += 8 + size + (size % 2);
    }
    return nodes;
}

} // namespace

// 800 bytes allow 4 * 100 + 16 = 416 nodes.
std::int64_t maxNodes(std::int64_t bytes) { return kNodesPerEightBytes * (std::max<std::int64_t>(bytes, 0) / 8) + kSpareNodes; }

std::vector<IFFNode> parse(ByteView data, std::int64_t from, std::optional<std::int64_t> to) {
    const std::int64_t limit = to.value_or(static_cast<std::int64_t>(data.size()));
    const std::int64_t end = std::min(limit, static_cast<std::int64_t>(data.size()));
    Walk walk{data, maxNodes(end - from)};
    return parseLevel(walk, from, limit, 0);
}

} // namespace IFF
} // namespace tarnveil
