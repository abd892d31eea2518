#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/data/Bytes.hpp"
#include "core/data/CAMFile.hpp"
#include "demo/CAMWriter.hpp"

namespace tarnveil::fixtures {

// Builds the files of MONITORS: a screen archive (palette, background and element entries whose frames outline
// each element), pointer archives and text archives.
//
// Element frames: frame 0 is a 1×1 placeholder that is never part of a shape; frame k ≥ 1 is a solid box at the
// element's place in colour `colour + k`, so a test tells by colour which frame was drawn.
struct MonitorWriter {
    std::string name;
    CAMWriter cam;

    // A screen archive with the default palette: colours 128…159 form a grey ramp (6-bit levels 0, 2, … 62),
    // every other colour is coloured.
    explicit MonitorWriter(std::string screenName);
    static Bytes defaultPalette();

    // A full-screen background entry named like the screen, all `colour`.
    MonitorWriter& background(std::uint8_t colour);
    // An element of `frames` frames (the placeholder included), each frame k ≥ 1 a w × h box at (x, y).
    MonitorWriter& element(const std::string& elementName, std::int64_t x, std::int64_t y, std::int64_t w,
                           std::int64_t h, std::size_t frames, std::uint8_t colour);
    // A button of `frames` frames; from 6 on it has its own disabled frame (5). Its label is a `styled` entry
    // named with its first three letters and "L".
    MonitorWriter& button(const std::string& elementName, std::int64_t x, std::int64_t y, std::int64_t w,
                          std::int64_t h, std::size_t frames = 6, std::uint8_t colour = 10);
    // A label or text area: one shape frame whose first pixels are the five state colours and the font number.
    MonitorWriter& styled(const std::string& elementName, std::int64_t x, std::int64_t y, std::int64_t w,
                          std::int64_t h, const std::vector<std::uint8_t>& colours, std::uint8_t font);
    // An entry with these frames as they are.
    MonitorWriter& raw(const std::string& elementName, const std::vector<CAMFrame>& frames);
    Bytes build() const;

    // A frame whose first pixels are the given values and the rest zero, all opaque.
    static CAMFrame styleFrame(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
                               const std::vector<std::uint8_t>& colours, std::uint8_t font);
    // A pointer archive of one entry of `frames` frames, frame k a 2 × 2 box in colour 200 + k whose top-left
    // lands on the pointer position.
    static Bytes pointer(std::size_t frames, const std::string& entryName = "ARROW");
    // A text archive: one named entry per (key, text).
    static Bytes texts(const std::vector<std::pair<std::string, std::string>>& entries);

    // The options dialog's screen OPTS. Its buttons (optionsButtons(), 6 frames, colours 11…15) lie in a grid of
    // 8 columns of 40 and rows of 36 from y 20, each a 20 × 12 box at (4 + 40 column, 24 + 36 row) in list
    // order; a button with a text has a label (its first three letters and "L", colours 240…244, font 1) on it.
    // Besides: the frame FRMA, the gauges SFXQ, MSCQ, GMAQ (12 frames), the question box QSTY with its label
    // QSTL, and the slot mark SELG (16 frames).
    static MonitorWriter optionsScreen();
    static const std::vector<std::string>& optionsButtons();
    // The box of a button of optionsScreen(): x, y, width, height.
    static std::array<std::int64_t, 4> optionsBox(const std::string& button);
};

} // namespace tarnveil::fixtures
