#include "core/screens/MonitorScreen.hpp"

#include <gtest/gtest.h>

#include "tests/core/screens/MonitorFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;
using Point = MonitorScreen::Point;

namespace {

// Buttons on a grid, named by place (all 20 × 20):
//   NWWB (20, 20)              NORB (100, 20)             NEEB (180, 20)
//   WESB (20, 90)              MIDB (100, 90)   RIGB (140, 90)   FARB (260, 90)
//                              SOUB (100, 160)            SEEB (180, 160)
struct Grid {
    std::unique_ptr<TempGameFolder> folder;
    std::unique_ptr<MonitorScreen> screen;

    explicit Grid(const std::vector<std::string>& defined) {
        folder = monitorGame([](GameBuilder& g) {
            MonitorWriter grid("GRID");
            grid.button("NWWB", 20, 20, 20, 20).button("NORB", 100, 20, 20, 20).button("NEEB", 180, 20, 20, 20)
                .button("WESB", 20, 90, 20, 20).button("MIDB", 100, 90, 20, 20).button("RIGB", 140, 90, 20, 20)
                .button("FARB", 260, 90, 20, 20).button("SOUB", 100, 160, 20, 20).button("SEEB", 180, 160, 20, 20);
            g.monitors.push_back(grid);
        });
        screen = std::make_unique<MonitorScreen>("GRID", folder->folder());
        for (const std::string& b : defined) screen->defineButton(b, "", 0, 0);
    }
    MonitorScreen* operator->() { return screen.get(); }
};

} // namespace

TEST(MonitorScreenKeysTest, KeyCodes) {
    const std::vector<std::tuple<std::int64_t, bool, std::optional<std::int64_t>>> cases = {
        {1, false, 27},   {15, false, 9},  {15, true, 143}, {28, true, 13},  {57, false, 32},  {16, true, 'q'},
        {25, false, 'p'}, {30, false, 'a'}, {38, false, 'l'}, {44, false, 'z'}, {50, false, 'm'}, {2, false, '1'},
        {11, false, '0'}, {71, false, 199}, {72, false, 200}, {76, false, 204}, {81, false, 209}, {74, false, std::nullopt},
        {29, false, std::nullopt}, {0, false, std::nullopt}, {-1, false, std::nullopt}, {300, false, std::nullopt}};
    for (const auto& [scan, shift, code] : cases) EXPECT_EQ(MonitorScreen::keyCode(scan, shift), code) << scan;
}

TEST(MonitorScreenKeysTest, TabCyclesTheButtonsBothWaysAndGlidesToThem) {
    Grid none({});
    EXPECT_TRUE(none->keyEvent(MonitorScreen::keyTab, 15, false));
    EXPECT_EQ(none->focus, std::nullopt);
    EXPECT_EQ(none->glide, std::nullopt);

    Grid g({"NWWB", "NORB", "NEEB"});
    g->mouseMoved = true;
    EXPECT_TRUE(g->keyEvent(MonitorScreen::keyTab, 15, false));
    EXPECT_EQ(g->focus, "NORB"); // an unset focus starts on the first button, Tab steps on
    EXPECT_FALSE(g->mouseMoved);
    EXPECT_EQ(g->glide->target, (Point{110, 30}));
    g->keyEvent(MonitorScreen::keyTab, std::nullopt, false);
    EXPECT_EQ(g->focus, "NEEB");
    g->keyEvent(MonitorScreen::keyTab, std::nullopt, false);
    EXPECT_EQ(g->focus, "NWWB");
    g->keyEvent(MonitorScreen::keyBackTab, std::nullopt, false);
    EXPECT_EQ(g->focus, "NEEB");

    g->element("NORB")->state = MonitorScreen::State::disabled;
    g->keyEvent(MonitorScreen::keyTab, std::nullopt, false);
    g->keyEvent(MonitorScreen::keyTab, std::nullopt, false);
    EXPECT_EQ(g->focus, "NEEB"); // NWWB, then past the disabled one back round

    g->buttonsProvider = [] { return std::vector<std::string>{"SOUB", "SEEB"}; };
    g->keyEvent(MonitorScreen::keyTab, std::nullopt, false);
    EXPECT_EQ(g->focus, "SEEB"); // a focus outside the provided list starts on its first, then steps
}

TEST(MonitorScreenKeysTest, ArrowsMoveToTheNearestButtonInTheirDirections) {
    struct Case {
        std::vector<std::string> buttons;
        std::string from;
        std::int64_t code;
        std::string to;
    };
    const std::vector<std::string> all = {"NWWB", "NORB", "NEEB", "WESB", "MIDB", "RIGB", "FARB", "SOUB", "SEEB"};
    const std::vector<Case> cases = {
        {all, "MIDB", 205, "RIGB"},                                   // straight right, the nearer of two
        {{"MIDB", "SEEB", "NEEB"}, "MIDB", 205, "SEEB"},              // none straight: down-right before up-right
        {{"MIDB", "NEEB"}, "MIDB", 205, "NEEB"},                      // then up-right
        {{"WESB", "MIDB", "NWWB"}, "MIDB", 205, "NWWB"},              // nothing right at all: the next, wrapping
        {all, "MIDB", 200, "NORB"},                                   // up
        {all, "MIDB", 208, "SOUB"},                                   // down
        {all, "MIDB", 203, "WESB"},                                   // left
        {all, "MIDB", 199, "NWWB"},                                   // home: up-left
        {all, "MIDB", 209, "SEEB"},                                   // page down: down-right
        {{"NORB", "MIDB"}, "NORB", 200, "MIDB"},                      // nothing above: one step back, wrapping
        {{"MIDB", "NWWB", "NEEB"}, "MIDB", 204, "NWWB"},              // keypad centre: nearest diagonal, earlier on ties
        {{"MIDB", "NWWB", "NEEB"}, "MIDB", 'l', "NWWB"},              // L acts as the keypad centre
        {{"MIDB", "NORB", "RIGB"}, "MIDB", 'l', "NORB"},              // no diagonal: one step back in definition order
    };
    for (const Case& c : cases) {
        Grid g(c.buttons);
        g->focus = c.from;
        EXPECT_TRUE(g->keyEvent(c.code, std::nullopt, false));
        EXPECT_EQ(g->focus, c.to) << c.from << " key " << c.code;
    }
}

TEST(MonitorScreenKeysTest, OverlapIsStrict) {
    const auto folder = monitorGame([](GameBuilder& g) {
        MonitorWriter m("EDGE");
        // The focus centre is (110, 100); EDGB's box starts exactly at y 100, so it does not span that row.
        m.button("FOCB", 100, 90, 20, 20).button("EDGB", 200, 100, 20, 20).button("FARB", 300, 95, 10, 10);
        g.monitors.push_back(m);
    });
    MonitorScreen s("EDGE", folder->folder());
    for (const char* b : {"FOCB", "EDGB", "FARB"}) s.defineButton(b, "", 0, 0);
    s.focus = "FOCB";
    s.keyEvent(205, std::nullopt, false);
    EXPECT_EQ(s.focus, "FARB");
}

TEST(MonitorScreenKeysTest, EscapeLettersAndDisabledInput) {
    Grid g({"NWWB", "NORB"});
    EXPECT_FALSE(g->keyEvent(MonitorScreen::keyEscape, 1, false));
    EXPECT_EQ(g->pressed, "ESCAPE");
    EXPECT_EQ(g->heldKey, 1);
    g->keyRelease(1);

    EXPECT_FALSE(g->keyEvent('x', 45, false)); // a letter: no shortcut, only the focus settles
    EXPECT_EQ(g->focus, "NWWB");
    EXPECT_EQ(g->glide, std::nullopt);
    EXPECT_FALSE(g->keyEvent('7', 8, false));
    EXPECT_FALSE(g->keyEvent(250, std::nullopt, false));
    EXPECT_FALSE(g->keyEvent(-4, std::nullopt, false));
    EXPECT_EQ(g->shortcut, std::nullopt);

    g->inputEnabled = false;
    EXPECT_FALSE(g->keyEvent(MonitorScreen::keyTab, 15, false));
    EXPECT_TRUE(g->keysDown.count(15)); // entered even though ignored
    EXPECT_EQ(g->focus, "NWWB");
    EXPECT_TRUE(g->keyEvent(MonitorScreen::keyTab, std::nullopt, true)); // forced
    EXPECT_EQ(g->focus, "NORB");
    g->keyRelease(15);
    EXPECT_FALSE(g->keysDown.count(15));
}

TEST(MonitorScreenKeysTest, CycleFocusWrapsBothWays) {
    Grid g({});
    const std::vector<std::string> list = {"A", "B", "C"};
    EXPECT_EQ(g->cycleFocus(list, 1), "B"); // no focus counts as the first
    g->focus = "C";
    EXPECT_EQ(g->cycleFocus(list, 1), "A");
    EXPECT_EQ(g->cycleFocus(list, -4), "B");
    g->focus = "Z";
    EXPECT_EQ(g->cycleFocus(list, -1), "C");
}
