#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/screens/MonitorScreen.hpp"
#include "demo/GameBuilder.hpp"

namespace tarnveil::fixtures {

// The small game with the monitor files a test adds.
inline std::unique_ptr<TempGameFolder> monitorGame(const std::function<void(GameBuilder&)>& change) {
    GameBuilder g = GameBuilder::smallGame();
    change(g);
    return g.build();
}

// The screen TERM: background colour 1 (unless left out); button YESB (6 frames, colours 11…15) at (20, 30, 40 × 20) with label
// YESL (colours 40…44, font 1); button NOOB (3 frames, colours 21, 22) at (100, 30, 40 × 20) with label NOOL
// (colours 50…54); list LSTT (colours 60…64, font 1) at (20, 80, 120 × 40).
inline MonitorWriter termScreen(bool withBackground = true) {
    MonitorWriter term("TERM");
    if (withBackground) term.background(1);
    term.button("YESB", 20, 30, 40, 20, 6, 10)
        .styled("YESL", 20, 30, 40, 20, {40, 41, 42, 43, 44}, 1)
        .button("NOOB", 100, 30, 40, 20, 3, 20)
        .styled("NOOL", 100, 30, 40, 20, {50, 51, 52, 53, 54}, 1)
        .styled("LSTT", 20, 80, 120, 40, {60, 61, 62, 63, 64}, 1);
    return term;
}

// What a drawing asked of the glyph drawer, in order.
struct DrawnGlyph {
    std::int64_t x = 0, y = 0;
    std::uint8_t colour = 0;
    std::int64_t width = 0;
    bool operator==(const DrawnGlyph&) const = default;
};

struct GlyphRecorder {
    std::vector<DrawnGlyph> drawn;
    MonitorScreen::GlyphDrawer drawer() {
        return [this](const CaptionFont::Glyph& g, std::int64_t x, std::int64_t y, std::uint8_t colour) {
            drawn.push_back({x, y, colour, g.width});
        };
    }
};

} // namespace tarnveil::fixtures
