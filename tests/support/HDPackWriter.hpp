#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/data/Bytes.hpp"
#include "core/data/CAMFile.hpp"
#include "core/render/HiResPack.hpp"
#include "demo/TempGameFolder.hpp"

namespace tarnveil::fixtures {

// A frame file: the four-byte tag, four zero header bytes and the payload (one zero byte when none), cut or
// padded with zeros to `size` bytes when that is 0 or more.
Bytes frameFile(std::string_view magic, ByteView payload = {}, std::int64_t size = -1);
// A current ("TVX3") and an out-of-date ("TVX2") frame file of nine bytes.
Bytes currentFrameFile();
Bytes olderFrameFile();

// Writes pack folders: "<key>.frm" files under the root and the "complete" version file.
class HDPackWriter {
public:
    explicit HDPackWriter(std::filesystem::path root) : root_(std::move(root)) {}

    const std::filesystem::path& root() const { return root_; }
    // Writes root/<key>.frm, creating the folders of the key.
    std::filesystem::path writeFrame(const std::string& key, ByteView file);
    // Writes "complete" holding `text` ("3\n" for a finished pack).
    std::filesystem::path writeComplete(const std::string& text = "3\n");

private:
    std::filesystem::path root_;
};

// Makes the open pack hold `frame` as its art under `key`: writes the key's current frame file and gives the
// pack the frame as decoded, since this engine's decoder reads no pixels from a frame file.
void holdArt(HiResPack& pack, const std::string& key, const CAMFrame& frame);

// An open pack of this scale in a temporary folder of its own.
struct TempHiResPack {
    TempGameFolder dir{false};
    HiResPack pack;
    explicit TempHiResPack(std::int64_t scale) : pack(dir.path(), scale) {}
};

} // namespace tarnveil::fixtures
