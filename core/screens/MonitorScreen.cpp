/*
 * Loads a screen's picture archive and finds the element under a point. The loading constructor
 * takes the palette and background from the archive and turns the remaining images into elements,
 * kept by name in `elements` and by position in `order`. The point searches walk `order`
 * backwards, so of two overlapping elements the later one wins. A missing screen archive throws,
 * while the pointer, read last from an archive of its own, may fail without stopping the load.
 */
#include "core/screens/MonitorScreen.hpp"

#include <algorithm>
#include <filesystem>

#include "core/data/GameText.hpp"

namespace tarnveil {

namespace {

// Frames 1… wider than one pixel outline an element; frame 0 never does.
template <typename F>
void forShapeFrames(const std::vector<CAMFrame>& frames, F f) {
    for (std::size_t i = 1; i < frames.size(); ++i)
        if (frames[i].width > 1) f(frames[i]);
}

} // namespace

// The position comes from the first shape frame alone, the size from the largest width and height
// among them. Hot spots are stored negated: a hotX of -40 puts the element at x = 40. Without a
// shape frame all four stay 0.
MonitorScreen::Element::Element(const std::string& entryName, std::vector<CAMFrame> entryFrames)
    : name(GameText::upper(entryName)), frames(std::move(entryFrames)) {
    kind = name.size() > 3 ? name[3] : '?';
    const CAMFrame* first = nullptr;
    forShapeFrames(frames, [&](const CAMFrame& f) {
        if (!first) {
            first = &f;
            x = -f.hotX;
            y = -f.hotY;
        }
        width = std::max(width, f.width);
        height = std::max(height, f.height);
    });
    // Pixels 0 to 4 become the colours by state and pixel 5 the font number. A smaller shape
    // leaves `style` unset, and users of it must check for that.
    if (first && (kind == 'L' || kind == 'T') && first->pixels.size() >= 7)
        style = Style{{first->pixels.begin(), first->pixels.begin() + 5}, first->pixels[5]};
}

// Tests the shape frames one by one at their own hot spots, so a point inside the x/y/width/height
// box can still miss. Right and bottom edges are exclusive.
bool MonitorScreen::Element::hitTest(std::int64_t px, std::int64_t py) const {
    bool hit = false;
    forShapeFrames(frames, [&](const CAMFrame& f) {
        hit = hit || (-f.hotX <= px && px < -f.hotX + f.width && -f.hotY <= py && py < -f.hotY + f.height);
    });
    return hit;
}

// The range check keeps the cast to the enumerators 0 to 5; the caller picks the fallback.
std::optional<MonitorScreen::State> MonitorScreen::Element::stateFromRaw(std::int64_t raw) {
    if (raw < 0 || raw > 5) return std::nullopt;
    return static_cast<State>(raw);
}

MonitorScreen::MonitorScreen() : palette(768, 0), game(std::filesystem::path{}) {}

MonitorScreen::MonitorScreen(const std::string& screenName, GameFolder folder)
    : name(GameText::upper(screenName)), game(std::move(folder)) {
    const std::string path = "MONITORS/" + name + ".CAM";
    const auto found = game.resolve(path);
    if (!found) throw FormatError(path + " not found in " + game.url().string());
    const CAMFile cam(readWholeFile(*found));
    palette = cam.palette;
    palette.resize(768, 0); // a short palette entry leaves the missing colours black

    bool haveBackground = false;
    for (const FlexEntry& entry : cam.images) {
        std::vector<CAMFrame> frames = cam.frames(entry);
        // An entry named like the screen but without frames is dropped, and a later one of that
        // name can still become the background. Once there is one, further entries of that name
        // become ordinary elements.
        if (!haveBackground && GameText::equalsIgnoringCase(entry.name, name)) {
            if (!frames.empty()) {
                background = std::move(frames.front());
                haveBackground = true;
            }
            continue;
        }
        auto made = std::make_shared<Element>(entry.name, std::move(frames));
        order.push_back(made->name);
        // A repeated name replaces the earlier element, so both of its places in `order` lead to
        // the last definition.
        elements[made->name] = std::move(made);
    }
    greyRamp = findGreyRamp(palette);
    loadPointer("");
}

std::shared_ptr<MonitorScreen::Element> MonitorScreen::element(const std::string& elementName) const {
    const auto it = elements.find(GameText::upper(elementName));
    return it == elements.end() ? nullptr : it->second;
}

// Letters after the fourth play no part: a button OPTB2 finds the label OPTL.
std::shared_ptr<MonitorScreen::Element> MonitorScreen::companion(const Element& of) const {
    const auto it = elements.find(of.name.substr(0, 3) + "L");
    return it == elements.end() ? nullptr : it->second;
}

std::shared_ptr<MonitorScreen::Element> MonitorScreen::buttonAt(std::int64_t x, std::int64_t y) const {
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const auto found = elements.find(*it);
        if (found == elements.end()) continue;
        const Element& e = *found->second;
        if (e.kind == 'B' && e.active && e.state != State::disabled && e.hitTest(x, y)) return found->second;
    }
    return nullptr;
}

// Unlike `buttonAt`, this tests the whole bounding box, so gaps between shape frames count as
// text.
std::shared_ptr<MonitorScreen::Element> MonitorScreen::selectableTextAt(std::int64_t x, std::int64_t y) const {
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const auto found = elements.find(*it);
        if (found == elements.end()) continue;
        const Element& e = *found->second;
        if (e.kind == 'T' && e.active && e.selectable && e.x <= x && x < e.x + e.width && e.y <= y &&
            y < e.y + e.height)
            return found->second;
    }
    return nullptr;
}

void MonitorScreen::loadPointer(const std::string& pointerName) {
    std::string archive = pointerName.empty() ? "POINTER" : GameText::upper(pointerName);
    if (archive.size() >= 4 && archive.compare(archive.size() - 4, 4, ".CAM") == 0) archive.resize(archive.size() - 4);
    pointerCAM = archive;
    // Clearing before the read means that each early return below leaves no frames of the previous
    // pointer. `pointerCAM` keeps the requested name even then.
    pointerFrames.clear();
    pointerEntry.clear();

    // A pointer that cannot be read leaves the screen without one; scripts go on either way.
    std::optional<CAMFile> cam;
    try {
        const auto found = game.resolve("MONITORS/" + archive + ".CAM");
        if (!found) return;
        cam.emplace(readWholeFile(*found));
    } catch (const FormatError&) {
        return;
    } catch (const std::filesystem::filesystem_error&) {
        return;
    }
    if (cam->images.empty()) return;
    pointerEntry = GameText::upper(cam->images.front().name);
    try {
        pointerFrames = cam->frames(cam->images.front());
    } catch (const FormatError&) {
        pointerFrames.clear();
    }
}

// Collects runs of neighbouring entries whose three components are equal, and drops runs shorter
// than 16. An all-black palette is one run of 256, of which indices 224 to 255 remain.
std::vector<std::uint8_t> MonitorScreen::findGreyRamp(std::span<const std::uint8_t> pal) {
    std::vector<std::uint8_t> ramp;
    std::vector<std::uint8_t> run;
    const auto endRun = [&] {
        if (run.size() >= 16) ramp.insert(ramp.end(), run.begin(), run.end());
        run.clear();
    };
    for (std::size_t i = 0; i < 256; ++i) {
        // The bounds test comes first, so entries past the end of a short palette count as not
        // grey.
        const bool grey = 3 * i + 2 < pal.size() && pal[3 * i] == pal[3 * i + 1] && pal[3 * i + 1] == pal[3 * i + 2];
        if (grey)
            run.push_back(static_cast<std::uint8_t>(i));
        else
            endRun();
    }
    // Closes a run that reaches index 255, which no later entry would end.
    endRun();
    if (ramp.size() > 32) ramp.erase(ramp.begin(), ramp.end() - 32);
    return ramp;
}

} // namespace tarnveil
