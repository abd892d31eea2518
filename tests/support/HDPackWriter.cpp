/*
 * Makes frame files and pack folders for tests. The bytes are first put together in memory, then
 * written below a root folder, and a frame can also be given straight to an open pack.
 */
#include "tests/support/HDPackWriter.hpp"

#include <fstream>
#include <stdexcept>

#include "core/render/HiResPack.hpp"

namespace tarnveil::fixtures {

Bytes frameFile(std::string_view magic, ByteView payload, std::int64_t size) {
    Bytes file(magic.begin(), magic.end());
    // Fills the header up to eight bytes, so the payload starts at offset 8 whatever the length of
    // a shorter tag.
    file.resize(8, 0);
    file.insert(file.end(), payload.begin(), payload.end());
    if (payload.empty()) file.push_back(0);
    // Comes last so that the size counts the header too: 4 leaves just a four-byte tag, and 0 an
    // empty file.
    if (size >= 0) file.resize(static_cast<std::size_t>(size), 0);
    return file;
}

Bytes currentFrameFile() { return frameFile("TVX3"); }
Bytes olderFrameFile() { return frameFile("TVX2"); }

namespace {

std::filesystem::path writeBytes(const std::filesystem::path& path, ByteView bytes) {
    // A key may contain folder names, and opening the stream does not create them.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
    return path;
}

} // namespace

std::filesystem::path HDPackWriter::writeFrame(const std::string& key, ByteView file) {
    return writeBytes(root_ / (key + ".frm"), file);
}

std::filesystem::path HDPackWriter::writeComplete(const std::string& text) {
    return writeBytes(root_ / "complete", byteView(text));
}

void holdArt(HiResPack& pack, const std::string& key, const CAMFrame& frame) {
    // The file goes under the pack's own root, so disk and memory hold the same key.
    HDPackWriter(pack.root()).writeFrame(key, currentFrameFile());
    pack.remember(key, frame);
}

} // namespace tarnveil::fixtures
