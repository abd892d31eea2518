#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/data/Bytes.hpp"

// Names and files of high-resolution art packs: a pack folder holds one frame file per key.
namespace tarnveil::HDArt {

// 32-bit FNV-1a of the bytes; the empty array gives the offset basis 0x811c9dc5.
std::uint32_t key(ByteView bytes);

// "rooms/<ROOM>/<SPRITE>.<n>": a room sprite frame, or frame 0 of a picture shown full screen.
std::string roomKey(std::string_view room, std::string_view sprite, std::int64_t frame);
// "monitors/<MONITOR>/<ENTRY>.<n>"; a monitor's background is the entry named like the monitor, frame 0.
std::string monitorKey(std::string_view monitor, std::string_view entry, std::int64_t frame);
// "tex/" + key of the texture's pixel bytes as eight lower-case hexadecimal digits.
std::string textureKey(ByteView texturePixels);

// A frame file starts with one of these tags; "TVX2" files are out of date for the builder.
inline constexpr std::string_view currentMagic = "TVX3";
inline constexpr std::string_view olderMagic = "TVX2";
inline constexpr std::size_t frameHeaderSize = 8;
inline constexpr std::size_t minimumFrameFileSize = 9;
inline constexpr std::string_view frameFileExtension = ".frm";
// The pack's version file and the version a finished build writes into it.
inline constexpr std::string_view completeFileName = "complete";
inline constexpr int packVersion = 3;

enum class FrameFileKind { current, older };

// The tag of a frame file: none for fewer than nine bytes or another tag. Nothing after the header is read.
std::optional<FrameFileKind> frameFileKind(ByteView data);

// root/<key>.frm. Keys are made of names from the game's files: one with an empty, "." or ".." part (or a
// NUL byte) could name a file outside the pack, so it has no file.
std::optional<std::filesystem::path> frameFilePath(const std::filesystem::path& root, std::string_view key);

} // namespace tarnveil::HDArt
