/*
 * Serialises a tree of IFF chunks depth first: each container builds its children into its own
 * body, so a size is known before the header in front of it is written.
 */
#include "demo/IFFWriter.hpp"

#include "demo/ByteWriter.hpp"

namespace tarnveil::fixtures {

IFFChunk IFFChunk::plain(std::string id, Bytes data) { return {std::move(id), {}, std::move(data), {}}; }

IFFChunk IFFChunk::form(std::string type, std::vector<IFFChunk> children) {
    return container("FORM", std::move(type), std::move(children));
}

IFFChunk IFFChunk::container(std::string id, std::string type, std::vector<IFFChunk> children) {
    return {std::move(id), std::move(type), {}, std::move(children)};
}

Bytes IFFChunk::build() const {
    ByteWriter body;
    const bool isContainer = id == "FORM" || id == "CAT " || id == "LIST";
    if (isContainer) {
        body.fixed(type, 4);
        // Each child arrives with its header and pad byte, so both count towards this container's
        // size.
        for (const IFFChunk& c : children) body.bytes(c.build());
    } else {
        body.bytes(data);
    }
    ByteWriter out;
    out.fixed(id, 4).u32be(static_cast<std::uint32_t>(body.size())).bytes(body.data());
    // The pad is left out of the size field: 3 data bytes give size 3 but 12 bytes in all.
    if (body.size() % 2) out.u8(0);
    return out.take();
}

} // namespace tarnveil::fixtures
