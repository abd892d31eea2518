/*
 * Assembles screen, pointer and text archives from solid-colour frames and plain strings. The
 * screen methods append entries to one CAMWriter and return the writer for chaining, so entries
 * keep the order of the calls until `build` serialises them. The options screen is derived from a
 * single button list: a button's place in that list fixes its box, and its label reuses the same
 * box.
 */
#include "demo/MonitorWriter.hpp"

#include <algorithm>

#include "demo/FlexWriter.hpp"

namespace tarnveil::fixtures {

namespace {

constexpr std::uint32_t kNamedEntry = 20; // directory entries with 12-character names

CAMFrame box(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, std::uint8_t colour) {
    // A frame carries its place as negated offsets, so callers can pass plain screen coordinates.
    return CAMWriter::solid(w, h, colour, -x, -y);
}

} // namespace

MonitorWriter::MonitorWriter(std::string screenName) : name(std::move(screenName)) {
    cam.palette = defaultPalette();
    cam.entrySize = kNamedEntry;
}

Bytes MonitorWriter::defaultPalette() {
    Bytes pal(768);
    for (std::size_t i = 0; i < 256; ++i) {
        // Outside the ramp no entry is grey: red and green differ by 6i + 1, which is odd and so
        // never a multiple of 64. Entry 100, for instance, is (36, 61, 22).
        std::uint8_t r = i % 64, g = (i * 7 + 1) % 64, b = (i * 13 + 2) % 64;
        // The ramp climbs in steps of 2, so entry 130 is (4, 4, 4) and entry 159 is (62, 62, 62).
        if (i >= 128 && i < 160) r = g = b = static_cast<std::uint8_t>(2 * (i - 128));
        pal[3 * i] = r;
        pal[3 * i + 1] = g;
        pal[3 * i + 2] = b;
    }
    return pal;
}

MonitorWriter& MonitorWriter::background(std::uint8_t colour) {
    cam.add({CAMWriter::solid(320, 200, colour)}, name);
    return *this;
}

MonitorWriter& MonitorWriter::element(const std::string& elementName, std::int64_t x, std::int64_t y, std::int64_t w,
                                      std::int64_t h, std::size_t frames, std::uint8_t colour) {
    std::vector<CAMFrame> list;
    // With 4 frames and colour 10, the placeholder is 10 and the boxes are 11, 12 and 13. The sum
    // is cut to a byte, so it wraps past 255.
    for (std::size_t k = 0; k < frames; ++k)
        list.push_back(k == 0 ? CAMWriter::solid(1, 1, colour) : box(x, y, w, h, static_cast<std::uint8_t>(colour + k)));
    cam.add(list, elementName);
    return *this;
}

MonitorWriter& MonitorWriter::button(const std::string& elementName, std::int64_t x, std::int64_t y, std::int64_t w,
                                     std::int64_t h, std::size_t frames, std::uint8_t colour) {
    return element(elementName, x, y, w, h, frames, colour);
}

CAMFrame MonitorWriter::styleFrame(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
                                   const std::vector<std::uint8_t>& colours, std::uint8_t font) {
    CAMFrame f = box(x, y, w, h, 0);
    std::vector<std::uint8_t> head = colours;
    head.push_back(font);
    // The font follows directly after the colours, at pixel 5 when there are five of them. A box
    // with fewer pixels than values loses the last ones, the font first.
    for (std::size_t i = 0; i < head.size() && i < f.pixels.size(); ++i) f.pixels[i] = head[i];
    return f;
}

MonitorWriter& MonitorWriter::styled(const std::string& elementName, std::int64_t x, std::int64_t y, std::int64_t w,
                                     std::int64_t h, const std::vector<std::uint8_t>& colours, std::uint8_t font) {
    // The leading 1×1 frame keeps the styled shape at frame 1, the same place as in `element`.
    cam.add({CAMWriter::solid(1, 1, 0), styleFrame(x, y, w, h, colours, font)}, elementName);
    return *this;
}

MonitorWriter& MonitorWriter::raw(const std::string& elementName, const std::vector<CAMFrame>& frames) {
    cam.add(frames, elementName);
    return *this;
}

Bytes MonitorWriter::build() const { return cam.build(); }

Bytes MonitorWriter::pointer(std::size_t frames, const std::string& entryName) {
    CAMWriter w;
    w.palette = defaultPalette();
    w.entrySize = kNamedEntry;
    std::vector<CAMFrame> list;
    for (std::size_t k = 0; k < frames; ++k)
        list.push_back(CAMWriter::solid(2, 2, static_cast<std::uint8_t>(200 + k), -122, -13));
    w.add(list, entryName);
    return w.build();
}

Bytes MonitorWriter::texts(const std::vector<std::pair<std::string, std::string>>& entries) {
    FlexWriter flex;
    flex.entrySize = kNamedEntry;
    // The text goes in byte for byte, with no terminator added here.
    for (const auto& [key, text] : entries) flex.add(Bytes(text.begin(), text.end()), key);
    return flex.build();
}

const std::vector<std::string>& MonitorWriter::optionsButtons() {
    // The order matters: optionsBox turns a name's position into its grid cell, so inserting a
    // name moves every button after it.
    static const std::vector<std::string> names{
        "EXTX", "CRDX", "LODX", "AUDX", "GMAX", "SAVX", "RETX", "EZYX", "MEDX", "HRDX", "SFXX", "SFPX", "SFMX",
        "MSCX", "MSPX", "MSMX", "SBTX", "AOKX", "ACAX", "GMPX", "GMMX", "YESX", "NOOX", "LOKX", "LCAX", "LNWX",
        "LLFX", "LRTX", "SE1X", "SE2X", "SE3X", "SE4X", "SE5X", "SE6X", "SE7X", "SE8X", "SE9X", "DETX",
    };
    return names;
}

std::array<std::int64_t, 4> MonitorWriter::optionsBox(const std::string& button) {
    const auto& names = optionsButtons();
    const auto at = static_cast<std::int64_t>(std::find(names.begin(), names.end(), button) - names.begin());
    // AOKX is at position 17, so column 1 and row 2 put it at (44, 96). A name that is not in the
    // list gets position 38, the cell after the last button, at (244, 168), and no error.
    return {4 + 40 * (at % 8), 24 + 36 * (at / 8), 20, 12};
}

MonitorWriter MonitorWriter::optionsScreen() {
    static const std::vector<std::string> labelled{"EXTX", "CRDX", "LODX", "AUDX", "GMAX", "SAVX", "RETX",
                                                   "EZYX", "MEDX", "HRDX", "SFXX", "MSCX", "AOKX", "ACAX",
                                                   "YESX", "NOOX", "LOKX", "LCAX", "LNWX"};
    MonitorWriter opts("OPTS");
    opts.background(1).element("FRMA", 2, 16, 316, 182, 2, 100);
    for (const std::string& name : optionsButtons()) {
        const auto [x, y, w, h] = optionsBox(name);
        opts.button(name, x, y, w, h, 6, 10);
        // Only buttons in `labelled` get a label entry, added right after the button: EXTX is
        // followed by EXTL.
        if (std::find(labelled.begin(), labelled.end(), name) != labelled.end())
            opts.styled(name.substr(0, 3) + "L", x, y, w, h, {240, 241, 242, 243, 244}, 1);
    }
    // The base colours keep the boxes apart: the gauges use 161 to 171, 181 to 191 and 201 to 211,
    // QSTY 121 and SELG 61 to 75, clear of the buttons' 11 to 15 and the frame's 101. Adding
    // frames or moving a base can make two elements share a colour.
    opts.element("SFXQ", 10, 190, 60, 4, 12, 160)
        .element("MSCQ", 80, 190, 60, 4, 12, 180)
        .element("GMAQ", 150, 190, 60, 4, 12, 200)
        .element("QSTY", 100, 150, 120, 20, 2, 120)
        .styled("QSTL", 100, 150, 120, 20, {245, 246, 247, 248, 249}, 1)
        .element("SELG", 250, 150, 8, 8, 16, 60);
    return opts;
}

} // namespace tarnveil::fixtures
