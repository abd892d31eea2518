/*
 * Keeps the program-wide list of harnesses and packs several files into one fuzz input.
 * Registration objects add to the list during static initialisation, before main runs. Joining and
 * splitting are inverses as long as no part contains the marker and the split asks for enough
 * parts.
 */
#include "fuzz/Harness.hpp"

#include <algorithm>

namespace tarnveil::fuzz {

std::vector<Harness>& registry() {
    // A function-local static exists from its first use, whichever source file registers first.
    static std::vector<Harness> harnesses;
    return harnesses;
}

Registration::Registration(std::string name, std::function<bool(ByteView)> run,
                           std::function<std::vector<Bytes>()> seeds) {
    registry().push_back({std::move(name), std::move(run), std::move(seeds)});
}

// The views point into the input, which must outlive them. Missing parts come back empty: "a",
// marker, "b" split for 3 gives "a", "b" and an empty view.
std::vector<ByteView> splitParts(ByteView input, std::size_t most) {
    std::vector<ByteView> parts;
    const ByteView marker = byteView(kPartMarker);
    auto begin = input.begin();
    // One place stays reserved for the remainder, so the last part keeps any further markers as
    // plain bytes.
    while (parts.size() + 1 < most) {
        const auto at = std::search(begin, input.end(), marker.begin(), marker.end());
        if (at == input.end()) break;
        parts.emplace_back(begin, at);
        begin = at + static_cast<std::ptrdiff_t>(marker.size());
    }
    parts.emplace_back(begin, input.end());
    while (parts.size() < most) parts.emplace_back();
    return parts;
}

Bytes joinParts(const std::vector<Bytes>& parts) {
    Bytes out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out.insert(out.end(), kPartMarker.begin(), kPartMarker.end());
        out.insert(out.end(), parts[i].begin(), parts[i].end());
    }
    return out;
}

} // namespace tarnveil::fuzz
