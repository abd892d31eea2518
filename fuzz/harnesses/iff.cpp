/*
 * Parses the input into a tree of IFF nodes and checks the tree's size against the limit
 * IFF::maxNodes gives for that input length.
 */
#include "core/data/FormatError.hpp"
#include "core/data/IFF.hpp"
#include "fuzz/Harness.hpp"
#include "fuzz/Seeds.hpp"
#include "demo/IFFWriter.hpp"

using namespace tarnveil;

namespace iff_harness {

namespace {

// Counts the nodes of this level and, through recursion, of all levels below; a container holding
// two plain chunks counts as 3.
std::size_t count(const std::vector<IFFNode>& nodes) {
    std::size_t n = nodes.size();
    for (const IFFNode& node : nodes)
        if (node.children) n += count(*node.children);
    return n;
}

bool run(ByteView input) {
    try {
        const auto nodes = IFF::parse(input);
        // Abort is not an exception, so a broken limit cannot pass for rejected input in the catch
        // below.
        if (static_cast<std::int64_t>(count(nodes)) > IFF::maxNodes(static_cast<std::int64_t>(input.size()))) std::abort();
    } catch (const FormatError&) {
        return false;
    }
    return true;
}

std::vector<Bytes> seeds() {
    using fixtures::IFFChunk;
    // Covers nesting, chunks of odd length and a container without children.
    std::vector<Bytes> out{IFFChunk::form("TEST", {IFFChunk::plain("VERS", {1, 2, 3}),
                                                   IFFChunk::container("CAT ", "KIDS", {IFFChunk::plain("ODD1", {7})}),
                                                   IFFChunk::container("LIST", "MORE", {})})
                               .build()};
    for (const Bytes& level : fuzz::seedFiles("INITGAME", "IFF")) out.push_back(level);
    return out;
}

} // namespace

TARNVEIL_FUZZ_HARNESS("iff", run, seeds);

} // namespace iff_harness
