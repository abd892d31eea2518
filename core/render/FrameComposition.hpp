#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/data/CAMFile.hpp"
#include "core/screens/SubtitleEvent.hpp"

namespace tarnveil {

struct Framebuffer;
class GameFolder;
class World;

// A room picture shown full screen instead of the scene.
struct PictureFrame {
    std::array<std::uint8_t, 768> palette{};
    std::string key; // "rooms/<PICTURE>/<ENTRY>.0", where high-resolution art keeps it
    CAMFrame frame;
};

// The game picture as shown under a screen, first that applies: a shown picture, the open monitor screen, the
// cut-scene or the current camera's scene, the latter two under the subtitle band.
void composeFrame(World& world, Framebuffer& into);
// The first frame of the first image of the room picture named by `shownPicture`; none on any failure.
std::optional<PictureFrame> pictureFrame(const World& world);
// Reads "ROOMS/<name>.CAM" for pictureFrame; none on any failure, silently.
std::optional<PictureFrame> readPictureFrame(const GameFolder& game, const std::string& name);
// The newest subtitle showing now (tick ≤ now < end); with subtitles off only captions show.
std::optional<SubtitleEvent> currentSubtitle(const World& world);
// The band of `currentSubtitle`, if one shows, in the resources' caption font.
void drawSubtitleBand(const World& world, Framebuffer& into);

} // namespace tarnveil
