#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "core/data/CaptionFont.hpp"
#include "core/data/Framebuffer.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/GameSession.hpp"
#include "core/world/World.hpp"
#include "demo/DemoGame.hpp"
#include "host/SettingsScreen.hpp"
#include "tests/support/SettingsHostFake.hpp"

using namespace tarnveil;

namespace demo_lettering_test {

namespace {

// The ink of one letter: its rows from its top inked row to its bottom one, '#' inked.
using Shape = std::vector<std::string>;

// The letters of a line of text as drawn: runs of columns with ink, apart from each other by columns without.
std::vector<Shape> lettersIn(const std::function<bool(int, int)>& ink, int x0, int x1, int y0, int y1) {
    std::vector<Shape> letters;
    int x = x0;
    while (x < x1) {
        const auto inked = [&](int column) {
            for (int y = y0; y < y1; ++y)
                if (ink(column, y)) return true;
            return false;
        };
        if (!inked(x)) {
            ++x;
            continue;
        }
        const int left = x;
        while (x < x1 && inked(x)) ++x;
        Shape rows;
        for (int y = y0; y < y1; ++y) {
            std::string row;
            for (int c = left; c < x; ++c) row += ink(c, y) ? '#' : '.';
            if (row.find('#') != std::string::npos || !rows.empty()) rows.push_back(row);
        }
        while (rows.back().find('#') == std::string::npos) rows.pop_back();
        letters.push_back(rows);
    }
    return letters;
}

bool filledBox(const Shape& shape) {
    for (const std::string& row : shape)
        if (row.find('.') != std::string::npos) return false;
    return true;
}

// Each letter of the text has a shape of its own: the same letter the same shape, another letter another,
// none a filled box.
void expectLettersOf(const std::string& text, const std::vector<Shape>& letters) {
    std::string drawn;
    for (const char c : text)
        if (c != ' ') drawn += c;
    ASSERT_EQ(letters.size(), drawn.size()) << "one run of ink per character of " << text;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        if (std::isalpha(static_cast<unsigned char>(drawn[i]))) {
            EXPECT_FALSE(filledBox(letters[i])) << drawn[i];
        }
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_EQ(letters[i] == letters[j], drawn[i] == drawn[j]) << drawn[j] << " and " << drawn[i];
    }
}

} // namespace

TEST(DemoLetteringTest, TheCaptionIsWrittenInLettersOfTheirOwnShape) {
    const auto game = fixtures::demoGame().build();
    const auto session = GameSession::newGame(std::make_shared<GameResources>(game->folder()));
    for (int i = 0; i < 5; ++i) session->tick();
    const World& world = *session->world;
    ASSERT_FALSE(world.subtitleLog.empty());
    Framebuffer frame;
    session->world->renderPresentation(frame);

    const int colour = static_cast<int>(world.subtitleLog.front().colour & 0xFF);
    const auto ink = [&](int x, int y) {
        return frame.pixels[static_cast<std::size_t>(y * 320 + x)] == colour;
    };
    // The caption's band at the bottom of the picture.
    expectLettersOf(world.subtitleLog.front().text, lettersIn(ink, 0, 320, 160, 200));
}

TEST(DemoLetteringTest, ASettingsOverlayRowIsWrittenInLettersOfTheirOwnShape) {
    const auto game = fixtures::demoGame().build();
    const CaptionFont font(game->folder().read(SettingsScreen::fontFile));
    SettingsScreen screen(std::make_shared<fixtures::CountingSettingsHost>(), {});
    screen.open();
    std::vector<std::uint8_t> frame(SettingsScreen::frameBytes, 0);
    screen.render(frame, font);

    const auto is = [&](int x, int y, SettingsScreen::Colour c) {
        const std::uint8_t* p = frame.data() + (y * 320 + x) * 4;
        return SettingsScreen::Colour{p[0], p[1], p[2]} == c;
    };
    // The first row is the chosen one: its words are bright on the bar, which tells where the row is.
    int top = 0;
    while (top < 200 && !is(10, top, SettingsScreen::barColour)) ++top;
    int bottom = top;
    while (bottom < 200 && is(10, bottom, SettingsScreen::barColour)) ++bottom;
    ASSERT_LT(top, bottom);
    const auto ink = [&](int x, int y) { return is(x, y, SettingsScreen::brightText); };
    // Its name, left of the value at the row's end.
    expectLettersOf(SettingsScreen::mainRows[0], lettersIn(ink, 12, 200, top, bottom));
}

} // namespace demo_lettering_test
