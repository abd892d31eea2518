#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/data/CAMFile.hpp"
#include "core/data/CaptionFont.hpp"
#include "core/data/Framebuffer.hpp"
#include "core/data/GameFolder.hpp"

namespace tarnveil {

class HiResPack;
struct HiResFrame;

// One in-game computer screen: a picture archive of MONITORS whose image entries are the screen's background,
// buttons, labels, text areas, gauges and viewports, with the pointer, texts and keys that work them. Scripts,
// the options dialog and the host change it through the operations below, all on the game thread.
class MonitorScreen {
public:
    struct Point {
        std::int64_t x = 0;
        std::int64_t y = 0;
        bool operator==(const Point&) const = default;
    };

    // One text of a list: its key in the text archive (upper-cased; empty for text shown in every list) and
    // the words.
    struct Entry {
        std::string key;
        std::string text;
        bool operator==(const Entry&) const = default;
    };

    // Five colours by state and a font number, read from the first pixels of a label's or text area's shape.
    struct Style {
        std::vector<std::uint8_t> colours;
        std::int64_t font = 0;
        bool operator==(const Style&) const = default;
    };

    class Element {
    public:
        enum class State : int { invisible = 0, normal = 1, highlight = 2, selected = 3, selectedHighlight = 4, disabled = 5 };

        std::string name;
        std::vector<CAMFrame> frames;
        char kind = '?';
        bool active = false;
        State state = State::normal;
        std::int64_t frame = 0;
        bool gauge = false;
        std::int64_t mode = 0; // buttons: 0 push, anything else toggle
        std::string text;
        std::optional<std::string> raw; // every language of the text, as the script gave it
        std::optional<std::string> sourceName;
        std::vector<Entry> source;
        std::vector<Entry> entries;
        std::vector<std::optional<std::int64_t>> entryTimes;
        std::vector<std::string> items; // item keys of an inventory list, beside `entries`
        std::map<std::int64_t, std::int64_t> scale; // frame index → percent of its width shown
        std::int64_t selected = 0;
        std::int64_t top = 0; // first line shown
        bool selectable = false;
        std::optional<char> shortcut;
        std::int64_t x = 0, y = 0, width = 0, height = 0;
        std::optional<Style> style;

        Element(const std::string& name, std::vector<CAMFrame> frames);

        // Whether the point lies in one of the shape frames (frames 1… wider than one pixel).
        bool hitTest(std::int64_t px, std::int64_t py) const;

        static std::optional<State> stateFromRaw(std::int64_t raw);
    };
    using State = Element::State;

    struct InventoryItem {
        std::string name;
        std::string type;
        std::string key;
    };

    struct Viewport {
        std::string element;
        std::string camera;
        bool operator==(const Viewport&) const = default;
    };

    struct PressTime {
        std::int64_t press = 14;
        std::int64_t hold = 5;
        std::int64_t release = 14;
    };

    struct Movement {
        std::int64_t maxPixelsPerSecond = 320;
        std::int64_t acceleration = 2;
    };

    // The automatic move of the pointer onto a target, in the 16-bit steps of the original pointer driver.
    struct Glide {
        Point start, target, delta, rounding;
        std::int64_t dist = 0, half = 0, t = 0, s = 0, a = 2, p = 2;
    };

    struct PollResult {
        std::optional<std::string> label;
        std::int64_t wait = 0;
        bool operator==(const PollResult&) const = default;
    };

    struct GlyphPlacement {
        const CaptionFont::Glyph* glyph = nullptr;
        std::int64_t x = 0, y = 0;
        std::uint8_t colour = 0;
    };
    // Draws one glyph's ink with its top-left at (x, y) in 320 × 200 units; the picture it draws into is the
    // caller's.
    using GlyphDrawer = std::function<void(const CaptionFont::Glyph&, std::int64_t x, std::int64_t y, std::uint8_t colour)>;

    struct Line {
        std::string text;
        State state = State::normal;
        bool operator==(const Line&) const = default;
    };

    // Key codes of `keyEvent`.
    static constexpr std::int64_t keyTab = 9;
    static constexpr std::int64_t keyBackTab = 143;
    static constexpr std::int64_t keyReturn = 13;
    static constexpr std::int64_t keyEscape = 27;
    static constexpr std::int64_t keySpace = 32;

    // The screen MONITORS/<name>.CAM; throws FormatError "<path> not found in <folder>" or the reader's error.
    MonitorScreen(const std::string& name, GameFolder game);
    // A screen without an archive: nothing to show or hit. Owners replace it with a loaded one.
    MonitorScreen();

    // --- Model and loading
    std::string name;
    Bytes palette; // 768 bytes
    std::optional<CAMFrame> background;
    std::map<std::string, std::shared_ptr<Element>> elements;
    std::vector<std::string> order; // definition order; a repeated name stands twice
    GameFolder game;
    std::map<std::int64_t, CaptionFont> fonts;
    std::vector<CAMFrame> pointerFrames;
    std::string pointerEntry;
    std::string pointerCAM = "POINTER";
    Point pointer{160, 100};
    std::int64_t pointerFrame = 1; // 0 hides the pointer
    std::int64_t pointerState = 0; // 0 idle, 1 pressing, 2 holding, -1 releasing
    std::int64_t pointerStart = 0;
    std::int64_t pointerInterval = 0;
    std::int64_t pointerClock = 0;
    bool releasePending = false;
    std::function<bool()> pressAction;
    std::function<bool()> releaseAction;
    PressTime pointerPressTime;
    Movement pointerMovement;
    bool inputEnabled = true;
    std::optional<Point> mouseWarp;
    std::optional<std::string> hovered;
    std::optional<Glide> glide;
    bool gliding = false;
    std::optional<std::string> focus;
    bool mouseMoved = false;
    std::optional<std::string> shortcut;
    std::set<std::int64_t> keysDown;
    std::int64_t heldKey = 0; // 28 Return or Space holding a press, 1 Escape
    std::function<std::vector<std::string>()> buttonsProvider;
    std::function<void()> hoverOverride;
    std::optional<std::string> captured;
    std::string pressed;
    std::string released;
    std::int64_t repeatState = 0;
    bool clickPending = false;
    std::string highlightPending;
    std::optional<std::map<std::string, std::string>> texts;
    std::function<std::optional<std::string>(const std::string&)> resolveVariable;
    std::function<std::string(std::int64_t)> formatTime;
    std::function<std::string()> currentTime;
    std::optional<Viewport> viewport;
    std::function<std::optional<Framebuffer>(const std::string&)> viewportFrame;
    std::set<char> translucentKinds;
    std::vector<std::uint8_t> greyRamp;
    bool readableText = false;
    std::optional<std::uint8_t> shadowColour; // computed on first use
    std::map<std::uint8_t, std::uint8_t> brighterColours;

    std::shared_ptr<Element> element(const std::string& name) const;
    // The label of a button: the first three letters of its name and "L".
    std::shared_ptr<Element> companion(const Element& of) const;
    std::shared_ptr<Element> buttonAt(std::int64_t x, std::int64_t y) const;
    std::shared_ptr<Element> selectableTextAt(std::int64_t x, std::int64_t y) const;
    void loadPointer(const std::string& name);
    // The indices of the palette's grey runs of 16 or more, the last 32 of them.
    static std::vector<std::uint8_t> findGreyRamp(std::span<const std::uint8_t> palette);

    // --- Texts, lists and element definitions
    const std::string& language() const { return language_; }
    // A new language re-reads the text archive and every text and list in it.
    void setLanguage(const std::string& code);

    void hideAll();
    void setGauge(const std::string& name, std::int64_t value);
    void setFrame(const std::string& name, std::int64_t value);
    void defineText(const std::string& name, const std::string& raw, std::int64_t state);
    void defineButton(const std::string& name, const std::string& raw, std::int64_t state, std::int64_t mode);
    void defineList(const std::string& name, const std::string& sourceKey, const std::vector<std::string>& keys,
                    const std::vector<std::int64_t>& times);
    void defineList(const std::string& name, const std::string& sourceKey);
    void makeInventory(const std::string& name, const std::vector<InventoryItem>& items);
    void addEntry(const std::string& name, const std::string& key);
    void removeEntry(const std::string& name, const std::string& key);
    void scrollList(const std::string& name, std::int64_t code);
    void setScale(const std::string& name, std::int64_t percent, std::int64_t frameIndex);
    void defineViewport(const std::string& name, const std::string& camera);
    void setVariableResolver(std::function<std::optional<std::string>(const std::string&)> resolve,
                             std::function<std::string(std::int64_t)> formatTime,
                             std::function<std::string()> currentTime);
    std::optional<std::string> selectedItem(const std::string& name) const;
    std::int64_t selectedIndex(const std::string& name) const;
    void renameItem(const std::string& oldKey, const std::string& newKey);
    std::optional<std::string> lookupText(const std::string& key);
    static std::vector<Entry> parseEntries(const std::string& source);
    // The part of a text written for the screen's language (the first non-empty piece after its marker).
    std::string chooseVariant(const std::string& raw) const;
    // A script's state number: 0 normal, n ≥ 1 the state n − 1 (6 and above disabled), below 0 invisible.
    static State scriptState(std::int64_t number);
    void reloadTexts();

    // --- Pointer and control events
    void pointerMove(std::int64_t x, std::int64_t y);
    bool mouseDown();
    void mouseUp();
    void rightClick();
    void keyRelease(std::int64_t scan);
    void key(const std::string& name);
    void update();
    PollResult poll();
    void setFrameAndState(const std::string& name, std::int64_t value);
    void startGlide(std::int64_t x, std::int64_t y);

    // --- Text and colours
    const CaptionFont* font(std::int64_t number);
    static std::int64_t textWidth(const std::string& text, const std::vector<CaptionFont::Glyph>& glyphs);
    static std::int64_t spacedTextWidth(const std::string& text, const std::vector<CaptionFont::Glyph>& glyphs,
                                        std::int64_t spacing);
    static std::vector<std::string> wordWrap(const std::string& text, const std::vector<CaptionFont::Glyph>& glyphs,
                                             std::int64_t maxWidth, std::int64_t spacing);
    std::string expandVariables(const std::string& text, std::optional<std::int64_t> time) const;
    std::vector<Line> listLines(const Element& list, const std::vector<CaptionFont::Glyph>& glyphs,
                                std::int64_t spacing) const;
    void drawLabel(const std::string& text, const Element& label, const GlyphDrawer& draw);
    void drawTextList(const Element& list, const GlyphDrawer& draw);
    void drawGlyphs(const std::vector<GlyphPlacement>& placements, const GlyphDrawer& draw);
    static void drawGlyph(Framebuffer& into, const CaptionFont::Glyph& glyph, std::int64_t x, std::int64_t y,
                          std::uint8_t colour);
    std::uint8_t greyShade(std::span<const std::uint8_t> palette, std::uint8_t index) const;
    static std::uint8_t darkestColour(std::span<const std::uint8_t> palette);
    // A brighter palette entry of about the same hue, for readable text; the colour itself when none is.
    static std::uint8_t brighterColour(std::uint8_t colour, std::span<const std::uint8_t> palette);

    // --- Drawing
    void render(Framebuffer& into, const Framebuffer* underlay = nullptr);
    // The screen made anew at the pack's scale: over the underlay in greys (its high-resolution twin when that
    // has the pack's scale, else the 320×200 one enlarged), the background and the pointer from the pack when it
    // holds them at exactly the scale, everything else enlarged from the screen's own art.
    void render(HiResFrame& into, HiResPack& pack, const Framebuffer* underlay, const HiResFrame* underlayHi);
    bool drawViewport(const std::string& camera, const Element& view, Framebuffer& into);
    // The pack key of one of the screen's pictures: "monitors/<screen>/<entry>.<index>".
    std::string hdKey(const std::string& entry, std::int64_t index) const;
    // One frame of the element enlarged to the frame's scale at its hot spot, its first `clipWidth` enlarged
    // columns only, through its mask, blended as the 320×200 translucent blit when the element's kind asks.
    void blitFrameHD(const Element& element, std::int64_t index, std::int64_t clipWidth, HiResFrame& into) const;

    // --- Keyboard
    static std::optional<std::int64_t> keyCode(std::int64_t scan, bool shift);
    bool keyEvent(std::int64_t code, std::optional<std::int64_t> scan, bool force);
    std::string cycleFocus(const std::vector<std::string>& list, std::int64_t step) const;

private:
    std::string language_ = "E";

    void copyStateToLabel(const Element& button);
    void releaseHeldKey();
    void updateHover();
    void unhighlight(const std::string& name);
    bool press();
    void startRelease();
    void pressButton(const std::string& name);
    bool defaultPressAction();
    bool defaultReleaseAction();
    bool runPressAction();
    bool runReleaseAction();
    std::int64_t phaseInterval(std::int64_t time) const;
    void stepGlide(std::int64_t n);
    void afterGlideStep();
    void stepRelease();

    std::vector<std::string> focusableButtons() const;
    std::vector<std::string> focusOrder();
    void moveFocus(const std::string& name);
    Point centreOf(const std::optional<std::string>& name) const;
    std::string nearestInDirection(int direction, const std::vector<std::string>& list) const;
    bool shortcutKey(const std::string& s);

    // The lines of the list's first entries, stopping once `limit` lines are laid out.
    std::vector<Line> listLinesUpTo(const Element& list, const std::vector<CaptionFont::Glyph>& glyphs,
                                    std::int64_t spacing, std::size_t limit) const;
    std::optional<std::uint8_t> styleColour(const Style& style, State state) const;
    void placeText(const std::string& text, std::int64_t x, std::int64_t y, std::int64_t spacing,
                   const std::vector<CaptionFont::Glyph>& glyphs, std::uint8_t colour,
                   std::vector<GlyphPlacement>& out) const;
    void drawScaled(const CAMFrame& frame, std::int64_t columns, Framebuffer& into) const;
};

} // namespace tarnveil
