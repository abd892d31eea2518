#include "core/screens/MonitorScreen.hpp"

#include <gtest/gtest.h>

#include "core/render/HiResFrame.hpp"
#include "core/render/HiResPack.hpp"
#include "tests/core/screens/MonitorFixture.hpp"
#include "tests/support/HDPackWriter.hpp"
#include "tests/support/PixelAt.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;
using State = MonitorScreen::State;

namespace {

// A w × h frame of one colour whose left `hole` columns are masked out.
CAMFrame artWithHole(std::int64_t w, std::int64_t h, std::uint8_t colour, std::int64_t hole) {
    CAMFrame f = CAMWriter::solid(w, h, colour);
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < hole; ++x) f.mask[static_cast<std::size_t>(y * w + x)] = 0;
    return f;
}

// TERM (with or without its background) plus: gauge PWRG of frames 1…3 narrowing from the same left edge (colours 31, 32, 33 and a frame 4),
// scale bar BARS (one 37-wide frame, colour 71), viewport CAMV (0, 120, 160 × 60), picture GLOX (colour 91).
struct Drawn {
    std::unique_ptr<TempGameFolder> folder;
    std::unique_ptr<MonitorScreen> screen;
    Framebuffer fb;

    explicit Drawn(bool withBackground = false) {
        folder = monitorGame([&](GameBuilder& g) {
            MonitorWriter m = termScreen(withBackground);
            m.raw("PWRG", {CAMWriter::solid(1, 1, 0), CAMWriter::solid(30, 4, 31, -200, -10),
                           CAMWriter::solid(20, 4, 32, -200, -10), CAMWriter::solid(10, 4, 33, -200, -10),
                           CAMWriter::solid(40, 4, 34, -200, -10)})
                .raw("BARS", {CAMWriter::solid(1, 1, 0), CAMWriter::solid(37, 3, 71, -200, -20)})
                .element("CAMV", 0, 120, 160, 60, 2, 80)
                .element("GLOX", 200, 150, 10, 10, 2, 90);
            g.monitors.push_back(m);
            g.pointers["POINTER"] = MonitorWriter::pointer(4);
            g.monitorTexts["E"] = {{"LOG", "[] aa"}};
        });
        screen = std::make_unique<MonitorScreen>("TERM", folder->folder());
    }
    MonitorScreen* operator->() { return screen.get(); }
    void render(const Framebuffer* underlay = nullptr) { screen->render(fb, underlay); }
};

} // namespace

TEST(MonitorScreenRenderTest, EmptyScreenShowsColourZeroInItsPalette) {
    Drawn d;
    d->pointerFrame = 0;
    d.fb.pixels.fill(99);
    d.render();
    for (std::uint8_t p : d.fb.pixels) ASSERT_EQ(p, 0);
    EXPECT_TRUE(std::equal(d.fb.palette.begin(), d.fb.palette.end(), d->palette.begin()));
}

TEST(MonitorScreenRenderTest, UnderlayShowsInGreyShades) {
    Drawn d;
    d->pointerFrame = 0;
    Framebuffer under;
    const std::vector<std::pair<std::array<std::uint8_t, 3>, std::uint8_t>> cases = {
        {{255, 255, 255}, 145}, {{0, 0, 0}, 128}, {{0, 128, 20}, 137}, {{12, 0, 0}, 128}, {{13, 0, 0}, 129}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        for (int c = 0; c < 3; ++c) under.palette[3 * (i + 1) + c] = cases[i].first[c];
        under.pixels[i] = static_cast<std::uint8_t>(i + 1);
    }
    d.render(&under);
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(d.fb.pixels[i], cases[i].second) << i;
}

TEST(MonitorScreenRenderTest, ButtonsShowTheFrameOfTheirState) {
    Drawn d(true);
    struct Case {
        State state;
        std::uint8_t yes, no; // YESB has 6 frames (colours 11…15), NOOB 3 (21, 22)
    };
    for (const Case& c : std::vector<Case>{{State::normal, 11, 21},
                                           {State::highlight, 12, 22},
                                           {State::selectedHighlight, 14, 22},
                                           {State::disabled, 15, 21},
                                           {State::invisible, 1, 1}}) {
        d->defineButton("YESB", "", 0, 0);
        d->defineButton("NOOB", "", 0, 0);
        d->element("YESB")->state = c.state;
        d->element("NOOB")->state = c.state;
        d.render();
        EXPECT_EQ(pixelAt(d.fb, 21, 31), c.yes) << int(c.state);
        EXPECT_EQ(pixelAt(d.fb, 101, 31), c.no) << int(c.state);
        EXPECT_EQ(pixelAt(d.fb, 5, 5), 1); // the background
    }
}

TEST(MonitorScreenRenderTest, ScalesGaugesPicturesAndLabels) {
    Drawn d;
    d->pointerFrame = 0;
    d->setScale("BARS", 50, 1);
    d->setScale("BARS", 80, 7); // no such frame
    d->setGauge("PWRG", 3);
    d->setFrame("GLOX", 1);
    d->setFrame("YESL", 1); // a label never draws its frames
    d.render();
    for (std::int64_t x = 200; x < 240; ++x) EXPECT_EQ(pixelAt(d.fb, x, 21), x < 218 ? 71 : 0) << x;
    for (std::int64_t x = 200; x < 242; ++x)
        EXPECT_EQ(pixelAt(d.fb, x, 11), x < 210 ? 33 : x < 220 ? 32 : x < 230 ? 31 : 0) << x;
    EXPECT_EQ(pixelAt(d.fb, 205, 155), 91);
    EXPECT_EQ(pixelAt(d.fb, 20, 30), 0); // where the label's style frame would show its colours
    EXPECT_EQ(pixelAt(d.fb, 21, 30), 0);

    d->setScale("BARS", 0, 1);
    d->setScale("BARS", 2, 1); // 2 % of 37 is no whole column
    d.render();
    EXPECT_EQ(pixelAt(d.fb, 200, 21), 0);

    d->defineText("YESL", "Hi", 0);
    d.render();
    // Font 1: glyphs 4 × 6 of ink 15; "Hi" is 8 wide, centred: x 20 + 16, baseline 30 + (20 + 8) / 2 - 1 = 43.
    EXPECT_EQ(pixelAt(d.fb, 36, 37), 40);
    EXPECT_EQ(pixelAt(d.fb, 43, 42), 40);
    EXPECT_EQ(pixelAt(d.fb, 35, 37), 0);
    EXPECT_EQ(pixelAt(d.fb, 36, 43), 0);
    d->element("YESL")->state = State::invisible;
    d.render();
    EXPECT_EQ(pixelAt(d.fb, 36, 37), 0);
}

TEST(MonitorScreenRenderTest, TranslucentKindsBlendOverTheGreyRamp) {
    Drawn d;
    d->pointerFrame = 0;
    d->setFrame("GLOX", 1);
    Framebuffer under; // all colour 0, which shades to grey 128 under the screen
    d.render(&under);
    EXPECT_EQ(pixelAt(d.fb, 205, 155), 91);
    d->translucentKinds = {'X'};
    d.render(&under);
    EXPECT_EQ(pixelAt(d.fb, 205, 155), (91 & 0xE0) + Framebuffer::blendTable()[91 & 31][0]);
    EXPECT_EQ(pixelAt(d.fb, 195, 155), 128);
}

TEST(MonitorScreenRenderTest, ListsAndThePointerDrawLast) {
    Drawn d(true);
    d->defineList("LSTT", "LOG");
    d->pointer = {22, 82};
    d->pointerFrame = 2;
    d.render();
    // "aa" from (20, 80): glyph tops at 80 + 6 - 6; the pointer's frame 2 (colour 202) lies over its corner.
    EXPECT_EQ(pixelAt(d.fb, 20, 80), 60);
    EXPECT_EQ(pixelAt(d.fb, 22, 82), 202);
    EXPECT_EQ(pixelAt(d.fb, 23, 83), 202);
    EXPECT_EQ(pixelAt(d.fb, 24, 84), 60);
    for (std::int64_t hidden : {0, 4, -1}) {
        d->pointerFrame = hidden;
        d.render();
        EXPECT_EQ(pixelAt(d.fb, 22, 82), 60) << hidden;
    }
}

TEST(MonitorScreenRenderTest, ViewportShowsTheCameraPictureInGreys) {
    Drawn d;
    d->pointerFrame = 0;
    d->defineViewport("CAMV", "cam1");
    Framebuffer picture;
    for (int c = 0; c < 3; ++c) {
        picture.palette[3 + c] = 255; // colour 1 white, colour 0 black
    }
    for (std::int64_t y = 0; y < 200; ++y)
        for (std::int64_t x = 0; x < 320; ++x) picture.pixels[static_cast<std::size_t>(y * 320 + x)] = (x % 2 == 0) ? 1 : 0;
    std::vector<std::string> asked;
    d->viewportFrame = [&](const std::string& camera) -> std::optional<Framebuffer> {
        asked.push_back(camera);
        return picture;
    };
    d.render();
    EXPECT_EQ(asked, (std::vector<std::string>{"CAM1"}));
    // 160 wide: every second source column, all of them white.
    for (std::int64_t y = 120; y < 180; y += 7)
        for (std::int64_t x = 0; x < 160; ++x) ASSERT_EQ(pixelAt(d.fb, x, y), 159) << x << "," << y;
    EXPECT_EQ(pixelAt(d.fb, 160, 130), 0);
    EXPECT_EQ(pixelAt(d.fb, 10, 119), 0);

    d->viewportFrame = [](const std::string&) -> std::optional<Framebuffer> { return std::nullopt; };
    d.render();
    EXPECT_EQ(pixelAt(d.fb, 10, 130), 0);
    d->viewportFrame = nullptr;
    d.render();
    EXPECT_EQ(pixelAt(d.fb, 10, 130), 0);
    d->greyRamp.clear();
    d->viewportFrame = [&](const std::string&) -> std::optional<Framebuffer> { return picture; };
    EXPECT_FALSE(d->drawViewport("CAM1", *d->element("CAMV"), d.fb));
    d->element("CAMV")->x = 400; // outside the picture
    d->greyRamp = {1, 2};
    EXPECT_FALSE(d->drawViewport("CAM1", *d->element("CAMV"), d.fb));
}

TEST(MonitorScreenRenderTest, ViewportRowsAndColumnsScaleToTheBox) {
    Drawn d;
    d->pointerFrame = 0;
    d->defineViewport("CAMV", "CAM1");
    d->greyRamp.clear();
    for (int i = 0; i < 32; ++i) d->greyRamp.push_back(static_cast<std::uint8_t>(100 + i));
    Framebuffer picture;
    for (int i = 0; i < 32; ++i)
        for (int c = 0; c < 3; ++c) picture.palette[3 * i + c] = static_cast<std::uint8_t>(i * 255 / 31);
    // Source colour = (column / 10) mod 32 on even rows, 0 on odd ones.
    for (std::int64_t y = 0; y < 200; ++y)
        for (std::int64_t x = 0; x < 320; ++x)
            picture.pixels[static_cast<std::size_t>(y * 320 + x)] = y % 2 ? 0 : static_cast<std::uint8_t>((x / 10) % 32);
    d->viewportFrame = [&](const std::string&) -> std::optional<Framebuffer> { return picture; };
    d.render();
    // Box 160 × 60 at (0, 120): source column 2 × px, source row (py - 120) × 200 / 60.
    for (std::int64_t py : {120, 121, 122, 179})
        for (std::int64_t px : {0, 4, 5, 77, 159}) {
            const std::int64_t sy = (py - 120) * 200 / 60, sx = px * 2;
            const std::int64_t colour = sy % 2 ? 0 : (sx / 10) % 32;
            EXPECT_EQ(pixelAt(d.fb, px, py), 100 + colour) << px << "," << py;
        }
}

TEST(MonitorScreenRenderTest, PassesLayerInOrder) {
    // Overlapping: viewport (0, 0, 100 × 100) under picture PICP (50, 50, 100 × 100) under button YESB
    // (80, 80, 40 × 20) under its label's text under list LSTT's text (from (90, 85)) under the pointer.
    const auto folder = monitorGame([](GameBuilder& g) {
        MonitorWriter m("PASS");
        // Defined against the passes' order: each pass still comes after the one before it.
        m.styled("LSTT", 90, 85, 60, 30, {60, 61, 62, 63, 64}, 1)
            .styled("YESL", 80, 80, 40, 20, {40, 41, 42, 43, 44}, 1)
            .element("CAMV", 0, 0, 100, 100, 2, 30)
            .element("PICP", 50, 50, 100, 100, 2, 20)
            .element("YESB", 80, 80, 40, 20, 2, 10)
            .background(1);
        g.monitors.push_back(m);
        g.pointers["POINTER"] = MonitorWriter::pointer(3);
        g.monitorTexts["E"] = {{"LOG", "[] WWWWWWWW"}};
    });
    MonitorScreen s("PASS", folder->folder());
    Framebuffer picture;
    picture.pixels.fill(0); // black: the darkest grey of the ramp
    s.viewportFrame = [&](const std::string&) -> std::optional<Framebuffer> { return picture; };
    s.defineViewport("CAMV", "CAM1");
    s.setFrame("PICP", 1);
    s.defineButton("YESB", "WWWWWWWWWW", 0, 0);
    s.defineList("LSTT", "LOG");
    s.pointer = {95, 90};
    Framebuffer fb;
    s.render(fb);
    EXPECT_EQ(pixelAt(fb, 200, 190), 1);  // background
    EXPECT_EQ(pixelAt(fb, 10, 10), 128);  // viewport over the background
    EXPECT_EQ(pixelAt(fb, 60, 60), 21);   // picture over the viewport
    EXPECT_EQ(pixelAt(fb, 81, 81), 11);   // button over the picture
    EXPECT_EQ(pixelAt(fb, 81, 88), 40);   // label text over the button (ten 4-wide glyphs from x 80, rows 87…92)
    EXPECT_EQ(pixelAt(fb, 91, 88), 60);   // list text over the label (from x 90, rows 85…90)
    EXPECT_EQ(pixelAt(fb, 95, 90), 201);  // pointer over everything
}

// With nothing in the pack the high-resolution screen is the 320×200 one enlarged, pass for pass: buttons, scale
// bars cut to their columns, gauges, translucent pictures over the underlay, labels, lists, the viewport and the
// pointer.
TEST(MonitorScreenRenderTest, HDWithAnEmptyPackIsTheScreenEnlarged) {
    Framebuffer picture; // the viewport's camera: stripes of white and black
    for (int c = 0; c < 3; ++c) picture.palette[3 + c] = 255;
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = (i % 3 == 0) ? 1 : 0;
    Framebuffer under;
    for (std::size_t i = 0; i < 768; ++i) under.palette[i] = static_cast<std::uint8_t>(i * 7);
    for (std::size_t i = 0; i < under.pixels.size(); ++i) under.pixels[i] = static_cast<std::uint8_t>(i / 97);

    const struct {
        const char* name;
        bool background;
        std::function<void(MonitorScreen&)> set;
    } cases[] = {
        {"empty", false, [](MonitorScreen& m) { m.pointerFrame = 0; }},
        {"buttons", true,
         [](MonitorScreen& m) {
             m.defineButton("YESB", "Yes", 3, 0);
             m.defineButton("NOOB", "No", 6, 0);
         }},
        {"scale and gauge", false,
         [](MonitorScreen& m) {
             m.setScale("BARS", 50, 1);
             m.setGauge("PWRG", 3);
         }},
        {"translucent picture", false,
         [](MonitorScreen& m) {
             m.setFrame("GLOX", 1);
             m.translucentKinds = {'X'};
         }},
        {"list and pointer", true,
         [](MonitorScreen& m) {
             m.defineList("LSTT", "LOG");
             m.pointer = {22, 82};
             m.pointerFrame = 2;
         }},
        {"viewport", false,
         [&](MonitorScreen& m) {
             m.defineViewport("CAMV", "CAM1");
             m.viewportFrame = [&](const std::string&) -> std::optional<Framebuffer> { return picture; };
         }},
    };
    for (const auto& c : cases) {
        Drawn d(c.background);
        c.set(*d.screen);
        for (const Framebuffer* underlay : std::initializer_list<const Framebuffer*>{nullptr, &under}) {
            d.render(underlay);
            for (std::int64_t s : {1, 2, 3}) {
                TempHiResPack p(s);
                HiResFrame hd;
                d->render(hd, p.pack, underlay, nullptr);
                EXPECT_EQ(hd, HiResFrame::upscaled(d.fb, s)) << c.name << " at " << s << (underlay ? " over" : "");
            }
        }
    }
}

// The background and the pointer come from the pack when it holds them at exactly its scale; elements are
// enlarged from the screen's own frames whatever the pack holds.
TEST(MonitorScreenRenderTest, HDBackgroundAndPointerComeFromThePackWhenTheirSizeFits) {
    Drawn d(true);
    d->defineButton("YESB", "", 0, 0); // frame 1, colour 11, at (20, 30) 40 × 20
    d->pointer = {200, 100};
    d->pointerFrame = 2; // colour 202, 2 × 2 at the pointer
    EXPECT_EQ(d->hdKey("TERM", 0), "monitors/TERM/TERM.0");

    TempHiResPack p(2);
    holdArt(p.pack, d->hdKey("TERM", 0), artWithHole(640, 400, 77, 10));
    holdArt(p.pack, "monitors/POINTER/ARROW.2", CAMWriter::solid(4, 4, 88));
    holdArt(p.pack, d->hdKey("YESB", 1), CAMWriter::solid(80, 40, 99));
    Framebuffer under;
    for (int c = 0; c < 3; ++c) under.palette[3 * 5 + c] = 255;
    under.pixels.fill(5); // white: grey 145 under the screen
    HiResFrame hd;
    d->render(hd, p.pack, &under, nullptr);
    EXPECT_EQ(pixelAt(hd, 9, 50), 145);  // the art's hole shows the underlay
    EXPECT_EQ(pixelAt(hd, 10, 50), 77);  // the pack's background
    EXPECT_EQ(pixelAt(hd, 639, 399), 77);
    EXPECT_EQ(pixelAt(hd, 40, 60), 11);  // the button, enlarged from its own frame
    EXPECT_EQ(pixelAt(hd, 119, 99), 11);
    EXPECT_EQ(pixelAt(hd, 120, 60), 77);
    for (std::int64_t y = 198; y < 206; ++y)
        for (std::int64_t x = 398; x < 406; ++x)
            EXPECT_EQ(pixelAt(hd, x, y), x >= 400 && x < 404 && y >= 200 && y < 204 ? 88 : 77) << x << "," << y;

    // Art of another size is passed over for the screen's own pictures, enlarged.
    TempHiResPack q(3);
    holdArt(q.pack, d->hdKey("TERM", 0), CAMWriter::solid(640, 400, 77));
    holdArt(q.pack, "monitors/POINTER/ARROW.2", CAMWriter::solid(4, 4, 88));
    d->render(hd, q.pack, &under, nullptr);
    d.render(&under);
    EXPECT_EQ(hd, HiResFrame::upscaled(d.fb, 3));
    EXPECT_EQ(pixelAt(hd, 0, 0), 1);
    EXPECT_EQ(pixelAt(hd, 600, 300), 202);
}

// A high-resolution underlay of the pack's scale keeps its detail, shaded through the 320×200 underlay's palette;
// one of another scale (or of broken size) gives way to the 320×200 underlay enlarged.
TEST(MonitorScreenRenderTest, HDUnderlayTwinIsShadedWhenItsScaleMatches) {
    Drawn d;
    d->pointerFrame = 0;
    Framebuffer under; // colour 1 white, 0 black; the 320×200 picture all black
    for (int c = 0; c < 3; ++c) under.palette[3 + c] = 255;
    const auto checkered = [](std::int64_t s) {
        HiResFrame f(s);
        for (std::int64_t y = 0; y < f.height(); ++y)
            for (std::int64_t x = 0; x < f.width(); ++x) f.pixels[static_cast<std::size_t>(y * f.width() + x)] = (x + y) % 2;
        return f;
    };
    TempHiResPack p(2);
    HiResFrame hd;
    const HiResFrame twin = checkered(2);
    d->render(hd, p.pack, &under, &twin);
    for (std::int64_t y : {0, 1, 250})
        for (std::int64_t x : {0, 1, 2, 639}) EXPECT_EQ(pixelAt(hd, x, y), (x + y) % 2 ? 145 : 128) << x << "," << y;

    HiResFrame broken = checkered(2);
    broken.pixels.pop_back();
    HiResFrame black(2);
    black.pixels.assign(black.pixels.size(), 128);
    for (const HiResFrame& other : {checkered(3), broken}) {
        d->render(hd, p.pack, &under, &other);
        EXPECT_EQ(hd, black) << other.scale;
    }
}
