#include "demo/DemoGame.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/CaptionFont.hpp"
#include "core/data/GameFolder.hpp"
#include "demo/MusicFlxWriter.hpp"
#include "demo/SaveGameBuilder.hpp"
#include "demo/XMIDIWriter.hpp"

namespace tarnveil::fixtures {

namespace {

using Triple = LevelFileWriter::Triple;
using V3 = std::array<double, 3>;

// Palette indices of the rooms' ramps, each 16 entries from dark to light.
constexpr int kFloorA = 1, kFloorB = 17, kWall = 33, kSkirting = 49, kDoor = 65, kCeiling = 81, kPillar = 97;
constexpr int kRampLength = 16;
// Figure colours sit at the bases of the shading ramps, so flat polygons keep them.
constexpr int kSkin = 112, kHair = 122, kPlayerTunic = 128, kPlayerLegs = 160, kWalkerTunic = 192,
              kWalkerLegs = 208;
constexpr int kCaption = 117;                            // the caption colour
constexpr int kCreditsText = 249, kCreditsHeading = 200; // the colours the credits are drawn in

struct Rgb {
    double r, g, b; // 0..1
};

// The look of one room: the colours of its ramps.
struct RoomStyle {
    Rgb floorA, floorB, wall, skirting, door, ceiling, pillar;
};

const RoomStyle kHallStyle{{0.78, 0.70, 0.55}, {0.55, 0.45, 0.33}, {0.80, 0.74, 0.62}, {0.35, 0.24, 0.16},
                           {0.55, 0.32, 0.15}, {0.45, 0.50, 0.60}, {0.62, 0.62, 0.66}};
const RoomStyle kCellarStyle{{0.45, 0.60, 0.45}, {0.30, 0.42, 0.30}, {0.55, 0.70, 0.75}, {0.20, 0.28, 0.32},
                             {0.50, 0.30, 0.20}, {0.30, 0.35, 0.45}, {0.62, 0.62, 0.66}};

std::uint8_t level6(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v * 63.0), 0L, 63L)); }

// Palette entry `at` in `colour` scaled by `k`.
void putColour(Bytes& palette, int at, Rgb colour, double k = 1.0) {
    palette[3 * at] = level6(colour.r * k);
    palette[3 * at + 1] = level6(colour.g * k);
    palette[3 * at + 2] = level6(colour.b * k);
}

void ramp(Bytes& palette, int start, int count, Rgb colour) {
    for (int i = 0; i < count; ++i) putColour(palette, start + i, colour, 0.25 + 0.75 * (i + 1) / count);
}

Bytes roomPalette(const RoomStyle& s) {
    Bytes palette(768, 0);
    ramp(palette, kFloorA, kRampLength, s.floorA);
    ramp(palette, kFloorB, kRampLength, s.floorB);
    ramp(palette, kWall, kRampLength, s.wall);
    ramp(palette, kSkirting, kRampLength, s.skirting);
    ramp(palette, kDoor, kRampLength, s.door);
    ramp(palette, kCeiling, kRampLength, s.ceiling);
    ramp(palette, kPillar, kRampLength, s.pillar);
    ramp(palette, kSkin, 10, {0.95, 0.75, 0.60});
    ramp(palette, kHair, 6, {0.30, 0.20, 0.10});
    ramp(palette, kPlayerTunic, 32, {0.25, 0.45, 0.95});
    ramp(palette, kPlayerLegs, 32, {0.25, 0.25, 0.35});
    ramp(palette, kWalkerTunic, 16, {0.90, 0.25, 0.20});
    ramp(palette, kWalkerLegs, 16, {0.35, 0.30, 0.20});
    for (int c = 0; c < 3; ++c) palette[3 * kCaption + c] = 63;
    // The credits' lines are drawn over the room in these two colours. Figures are drawn flat in the base
    // colours of their ramps, so the heading colour may take a place inside the walker's.
    for (int c = 0; c < 3; ++c) palette[3 * kCreditsText + c] = 60;
    palette[3 * kCreditsHeading] = 63;
    palette[3 * kCreditsHeading + 1] = 46;
    palette[3 * kCreditsHeading + 2] = 12;
    for (int c = 0; c < 3; ++c) palette[3 * 15 + c] = 63;
    return palette;
}

// A level camera placed at `pos` looking at `at`, its rows in fixed point as the level file keeps them.
struct DemoCamera {
    std::string name;
    Triple pos;
    std::array<std::int32_t, 9> rotation;

    DemoCamera(std::string n, Triple p, V3 at) : name(std::move(n)), pos(p) {
        V3 f{at[0] - p[0], at[1] - p[1], at[2] - p[2]};
        const double fl = std::hypot(f[0], f[1], f[2]);
        for (double& v : f) v /= fl;
        V3 r{f[1], -f[0], 0};
        const double rl = std::hypot(r[0], r[1]);
        for (double& v : r) v /= rl;
        const V3 u{r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]};
        for (int k = 0; k < 3; ++k) {
            rotation[k] = static_cast<std::int32_t>(std::lround(r[k] * 256));
            rotation[3 + k] = static_cast<std::int32_t>(std::lround(f[k] * 256));
            rotation[6 + k] = static_cast<std::int32_t>(std::lround(u[k] * 256));
        }
    }
    V3 row(int k) const { return {rotation[3 * k] / 256.0, rotation[3 * k + 1] / 256.0, rotation[3 * k + 2] / 256.0}; }
    // The direction through the middle of a screen pixel, the inverse of the engine's projection.
    V3 ray(int x, int y) const {
        const double sx = (x + 0.5 - 160.0) / 204.5, sy = (100.0 - (y + 0.5)) / 170.3485;
        const V3 r = row(0), f = row(1), u = row(2);
        return {r[0] * sx + f[0] + u[0] * sy, r[1] * sx + f[1] + u[1] * sy, r[2] * sx + f[2] + u[2] * sy};
    }
    double depth(V3 p) const {
        const V3 f = row(1);
        return f[0] * (p[0] - pos[0]) + f[1] * (p[1] - pos[1]) + f[2] * (p[2] - pos[2]);
    }
    LevelFileWriter::CameraRecord record() const {
        LevelFileWriter::CameraRecord c;
        c.name = name;
        c.pos = pos;
        c.rotation = rotation;
        return c;
    }
};

struct Box {
    V3 lo, hi;
};

// The room's shell seen from inside: the floor, the ceiling, four walls and a door in the far (north) wall.
struct RoomShape {
    Box shell;
    double doorHalfWidth, doorHeight;
    std::optional<Box> pillar;
};

// The ray's parameter where it enters a solid box, and the axis of the face it enters through.
std::optional<std::pair<double, int>> enterBox(V3 p, V3 d, const Box& b) {
    double t0 = 0, t1 = 1e30;
    int axis = -1;
    for (int k = 0; k < 3; ++k) {
        if (d[k] == 0) {
            if (p[k] < b.lo[k] || p[k] > b.hi[k]) return std::nullopt;
            continue;
        }
        double a = (b.lo[k] - p[k]) / d[k], c = (b.hi[k] - p[k]) / d[k];
        if (a > c) std::swap(a, c);
        if (a > t0) {
            t0 = a;
            axis = k;
        }
        t1 = std::min(t1, c);
        if (t0 > t1) return std::nullopt;
    }
    if (axis < 0) return std::nullopt;
    return std::pair{t0, axis};
}

// A shade step of a ramp: nearer is lighter, in steps broad enough that neighbouring pixels mostly agree.
int shade(double distance, int bias) {
    return std::clamp(static_cast<int>(15 - distance / 900) + bias, 1, kRampLength - 1);
}

std::uint8_t shellColour(const DemoCamera& cam, const RoomShape& room, V3 d) {
    const V3 p{double(cam.pos[0]), double(cam.pos[1]), double(cam.pos[2])};
    double best = 1e30;
    int face = 0;
    for (int k = 0; k < 3; ++k) {
        if (d[k] == 0) continue;
        const double t = ((d[k] > 0 ? room.shell.hi[k] : room.shell.lo[k]) - p[k]) / d[k];
        if (t > 0 && t < best) {
            best = t;
            face = d[k] > 0 ? k + 3 : k;
        }
    }
    const V3 h{p[0] + best * d[0], p[1] + best * d[1], p[2] + best * d[2]};
    const double distance = best * std::hypot(d[0], d[1], d[2]);
    if (face == 2) { // the floor: tiles of 1000
        const auto tx = static_cast<long>(std::floor(h[0] / 1000)), ty = static_cast<long>(std::floor(h[1] / 1000));
        return static_cast<std::uint8_t>(((tx + ty) & 1 ? kFloorA : kFloorB) + shade(distance, 0));
    }
    if (face == 5) return static_cast<std::uint8_t>(kCeiling + 8);
    const int bias = face == 0 ? -1 : face == 3 ? -3 : face == 4 ? 0 : -2;
    if (face == 4 && std::fabs(h[0]) <= room.doorHalfWidth && h[2] <= room.doorHeight) {
        const bool frame = std::fabs(h[0]) > room.doorHalfWidth - 80 || h[2] > room.doorHeight - 80;
        return static_cast<std::uint8_t>(kDoor + (frame ? 4 : 9 + (std::fabs(h[0]) < 40 ? -3 : 0)));
    }
    // Walls are flat: one shade per wall, as lit from one side.
    if (h[2] < 160) return static_cast<std::uint8_t>(kSkirting + 12 + bias);
    return static_cast<std::uint8_t>(kWall + 13 + bias);
}

// The room's picture through one camera: the shell as its back layer and, when the room has a pillar, the
// pillar alone as a layer at its own depth, so that figures behind it are hidden.
CAMWriter roomPicture(const DemoCamera& cam, const RoomShape& room, const RoomStyle& style) {
    CAMWriter picture;
    picture.palette = roomPalette(style);
    picture.entrySize = 21;
    CAMFrame back = CAMWriter::solid(320, 200, 0);
    CAMFrame front = CAMWriter::solid(320, 200, 0);
    std::fill(front.mask.begin(), front.mask.end(), std::uint8_t{0});
    bool anyFront = false;
    const V3 p{double(cam.pos[0]), double(cam.pos[1]), double(cam.pos[2])};
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const V3 d = cam.ray(x, y);
            const std::size_t at = static_cast<std::size_t>(y) * 320 + static_cast<std::size_t>(x);
            back.pixels[at] = shellColour(cam, room, d);
            if (!room.pillar) continue;
            if (const auto hit = enterBox(p, d, *room.pillar)) {
                const double distance = hit->first * std::hypot(d[0], d[1], d[2]);
                front.pixels[at] = static_cast<std::uint8_t>(kPillar + shade(distance, hit->second == 0 ? -4 : 0));
                front.mask[at] = 1;
                anyFront = true;
            }
        }
    picture.add({back}, "BACK", 1'000'000);
    if (anyFront) {
        const Box& b = *room.pillar;
        const V3 centre{(b.lo[0] + b.hi[0]) / 2, (b.lo[1] + b.hi[1]) / 2, (b.lo[2] + b.hi[2]) / 2};
        picture.add({front}, "PILLAR", static_cast<std::int32_t>(cam.depth(centre)));
    }
    return picture;
}

// A standing figure built of boxes: legs, tunic, arms and a head, about 900 high, facing -y at heading 0.
void addBlock(EORWriter& mesh, std::vector<int>& links, V3 lo, V3 hi, int colour, int limb) {
    const int base = static_cast<int>(mesh.verts.size());
    for (int i = 0; i < 8; ++i) {
        mesh.verts.push_back({static_cast<std::int32_t>(i & 1 ? hi[0] : lo[0]),
                              static_cast<std::int32_t>(i & 2 ? hi[1] : lo[1]),
                              static_cast<std::int32_t>(i & 4 ? hi[2] : lo[2])});
        links.push_back(limb);
    }
    static const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (const auto& f : faces)
        mesh.quads.push_back({1, colour, {base + f[0], base + f[1], base + f[2], base + f[3]}});
}

FigureWriter demoFigureType(const std::string& type, int tunic, int legs) {
    FigureWriter f = GameBuilder::figureType(type);
    f.mesh = EORWriter{};
    f.links.clear();
    addBlock(f.mesh, f.links, {-110, -50, 0}, {-20, 50, 420}, legs, 0);
    addBlock(f.mesh, f.links, {20, -50, 0}, {110, 50, 420}, legs, 0);
    addBlock(f.mesh, f.links, {-130, -70, 420}, {130, 70, 760}, tunic, 0);
    addBlock(f.mesh, f.links, {-190, -40, 450}, {-130, 40, 740}, tunic, 0);
    addBlock(f.mesh, f.links, {130, -40, 450}, {190, 40, 740}, tunic, 0);
    addBlock(f.mesh, f.links, {-70, -70, 770}, {70, 70, 920}, kSkin, 1);
    addBlock(f.mesh, f.links, {-75, -10, 880}, {75, 75, 940}, kHair, 1);
    // Walking forward is -y at heading 0; the root offsets carry the figure, the loop's wrap included.
    auto& motions = f.motionFiles.front().second;
    const auto walk = [](const std::string& name, int step) {
        MotionWriter w;
        w.motion.name = name;
        w.motion.frameTime = 2;
        for (int i = 0; i < 4; ++i)
            w.motion.frames.push_back({{0, step * (i + 1), 0}, {0, 0, 0}, {{0, 0, 0}, {0, 0, 0}}});
        return w;
    };
    for (MotionWriter& m : motions)
        if (m.motion.name == "WALK") m = walk("WALK", -60);
    motions.push_back(walk("WALK_BACK", 40));
    return f;
}

// A short tune for both devices: a melody over a bass line, two instruments, eight bars of four beats.
Bytes demoMusic() {
    static const int melody[] = {64, 67, 69, 67, 64, 62, 60, 62, 64, 64, 62, 62, 64, 67, 69, 72,
                                 71, 69, 67, 64, 62, 64, 67, 69, 67, 64, 62, 60, 62, 64, 60, 60};
    static const int bass[] = {48, 43, 45, 41, 48, 43, 41, 43};
    const auto song = [&](std::uint8_t lead, std::uint8_t low) {
        XMIDIWriter w;
        // Each channel sets its volume at the start: the player's music volume scales those values, so a song
        // that sent none would play at one loudness whatever the setting.
        w.program(1, lead).program(2, low).controller(1, 7, 110).controller(2, 7, 100);
        for (int beat = 0; beat < 32; ++beat) {
            if (beat % 4 == 0) w.note(2, static_cast<std::uint8_t>(bass[beat / 4]), 90, 220);
            w.note(1, static_cast<std::uint8_t>(melody[beat]), 100, 50);
            w.delay(60);
        }
        return w;
    };
    const Bytes generalMIDI = song(73, 32).file(); // flute over acoustic bass
    const Bytes adlib = song(0, 1).form(Bytes{2, 0, 0, 0, 1, 0}).build();
    MusicFlxWriter flx;
    std::string table;
    for (int i = 0; i < 49; ++i) {
        flx.entries[i] = generalMIDI;
        flx.entries[128 + i] = adlib;
        table += "song" + std::to_string(i) + ".xmi x 1000 0\n";
    }
    flx.entries[261] = Bytes(table.begin(), table.end());
    flx.timbre(0, 0, AdLibTimbreRecord{}.build());
    AdLibTimbreRecord pluck;
    pluck.modulator = {0x01, 0x18, 0xF4, 0x46, 0x00};
    pluck.feedbackConnection = 0x06;
    pluck.carrier = {0x01, 0x00, 0xF4, 0x46, 0x00};
    flx.timbre(1, 0, pluck.build());
    return flx.build();
}

// A door's creak and thud: a falling tone, then a short low knock.
std::vector<std::int8_t> doorSound() {
    std::vector<std::int8_t> pcm(4400);
    double phase = 0;
    for (std::size_t i = 0; i < pcm.size(); ++i) {
        const double t = static_cast<double>(i) / 11025.0;
        const bool knock = i >= 3300;
        phase += 2 * 3.141592653589793 * (knock ? 70.0 : 420.0 - 600.0 * t) / 11025.0;
        const double envelope = knock ? 1.0 - static_cast<double>(i - 3300) / 1100.0 : 0.6;
        pcm[i] = static_cast<std::int8_t>(std::lround(100 * envelope * (std::sin(phase) > 0 ? 1 : -1) * 0.5 +
                                                      60 * envelope * std::sin(3 * phase)));
    }
    return pcm;
}

// --- The options dialog ---

// Palette indices of the dialog's screen, ramps of 32 from dark to light. The greys at 128 are where the
// engine shades the game picture under the dialog.
constexpr int kFace = 32, kPanel = 64, kGold = 96, kGrey = 128, kGreen = 160, kRed = 192;
constexpr int kWhite = 224, kMuted = 225, kInk = 226;

Bytes optionsPalette() {
    Bytes palette(768, 0);
    const auto ramp32 = [&](int start, Rgb colour) {
        for (int i = 0; i < 32; ++i) putColour(palette, start + i, colour, 0.12 + 0.88 * i / 31.0);
    };
    ramp32(kFace, {0.42, 0.58, 0.92});
    ramp32(kPanel, {0.34, 0.36, 0.62});
    ramp32(kGold, {1.00, 0.84, 0.42});
    for (int i = 0; i < 32; ++i)
        for (int c = 0; c < 3; ++c) palette[3 * (kGrey + i) + c] = static_cast<std::uint8_t>(2 * i);
    ramp32(kGreen, {0.40, 1.00, 0.45});
    ramp32(kRed, {1.00, 0.38, 0.30});
    putColour(palette, kWhite, {1.0, 1.0, 1.0});
    putColour(palette, kMuted, {0.55, 0.58, 0.70});
    putColour(palette, kInk, {0.10, 0.10, 0.20});
    return palette;
}

// A transparent picture covering x … x + w − 1, y … y + h − 1 of the screen, painted in screen
// coordinates.
struct Sheet {
    CAMFrame frame;

    Sheet(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
        const auto size = static_cast<std::size_t>(w * h);
        frame = {w, h, -x, -y, Bytes(size, 0), Bytes(size, 0)};
    }

    void dot(std::int64_t x, std::int64_t y, int colour) {
        x += frame.hotX, y += frame.hotY;
        if (x < 0 || y < 0 || x >= frame.width || y >= frame.height) return;
        const auto at = static_cast<std::size_t>(y * frame.width + x);
        frame.pixels[at] = static_cast<std::uint8_t>(colour);
        frame.mask[at] = 1;
    }
    void fill(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, int colour) {
        for (std::int64_t r = y; r < y + h; ++r)
            for (std::int64_t c = x; c < x + w; ++c) dot(c, r, colour);
    }
    void outline(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, int colour) {
        fill(x, y, w, 1, colour);
        fill(x, y + h - 1, w, 1, colour);
        fill(x, y, 1, h, colour);
        fill(x + w - 1, y, 1, h, colour);
    }
    // Text on a baseline, its left edge at x.
    void letters(const CaptionFont& font, std::string_view text, std::int64_t x, std::int64_t baseline,
                 int colour) {
        for (const char c : text) {
            const CaptionFont::Glyph* g = font.glyph(static_cast<unsigned char>(c));
            if (!g) continue;
            for (std::int64_t r = 0; r < g->height; ++r)
                for (std::int64_t k = 0; k < g->width; ++k)
                    if (g->rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)] != 0)
                        dot(x - g->xOrigin + k, baseline - g->baseline + r, colour);
            x += g->width + 1;
        }
    }
};

const CaptionFont& largeLetters() {
    static const CaptionFont font(FNTWriter::typeface(FNTWriter::Typeface::large).build());
    return font;
}

// The dialog's frame: a panel with a title bar and a shadow cast on the game behind it.
constexpr std::int64_t kPanelX = 40, kPanelY = 22, kPanelW = 240, kPanelH = 160;

CAMFrame dialogPanel() {
    Sheet s(kPanelX, kPanelY, kPanelW + 4, kPanelH + 4);
    s.fill(kPanelX + 4, kPanelY + 4, kPanelW, kPanelH, 0);
    s.fill(kPanelX, kPanelY, kPanelW, kPanelH, kPanel + 9);
    s.fill(kPanelX + 1, kPanelY + 1, kPanelW - 2, 15, kPanel + 15);
    s.fill(kPanelX + 1, kPanelY + 16, kPanelW - 2, 1, kGold + 12);
    s.outline(kPanelX + 1, kPanelY + 17, kPanelW - 2, kPanelH - 18, kPanel + 5);
    s.outline(kPanelX, kPanelY, kPanelW, kPanelH, kGold + 20);
    // The title, with a shadow.
    const std::string title = "Tarnveil";
    const CaptionFont& font = largeLetters();
    s.letters(font, title, kPanelX + (kPanelW - font.textWidth(title) + 1) / 2 + 1, kPanelY + 13, 0);
    s.letters(font, title, kPanelX + (kPanelW - font.textWidth(title) + 1) / 2, kPanelY + 12, kGold + 30);
    return s.frame;
}

// What a button shows besides its label, which the engine draws from the text table.
enum class Face { plain, toggle, subtitles, plus, minus, left, right, digit };

struct DialogButton {
    std::string name;
    std::int64_t x, y, w, h;
    Face face = Face::plain;
    bool labelled = true;
};

// Every page's controls; only one page's are shown at a time, so pages share the panel's room.
const std::vector<DialogButton>& dialogButtons() {
    static const std::vector<DialogButton> buttons = [] {
        std::vector<DialogButton> b{
            // The main page, the way back to the game on top and leaving the game apart at the bottom.
            {"RETX", 100, 46, 120, 15}, {"SAVX", 100, 64, 120, 15}, {"LODX", 100, 82, 120, 15},
            {"AUDX", 100, 100, 120, 15}, {"GMAX", 100, 118, 120, 15}, {"CRDX", 100, 136, 120, 15},
            {"EXTX", 100, 160, 120, 15},
            {"EZYX", 100, 64, 120, 15}, {"MEDX", 100, 82, 120, 15}, {"HRDX", 100, 100, 120, 15},
            // Sound: a switch, lower, the gauge, louder; then the subtitles switch.
            {"SFXX", 62, 56, 84, 15, Face::toggle}, {"SFMX", 154, 56, 15, 15, Face::minus, false},
            {"SFPX", 244, 56, 15, 15, Face::plus, false},
            {"MSCX", 62, 78, 84, 15, Face::toggle}, {"MSMX", 154, 78, 15, 15, Face::minus, false},
            {"MSPX", 244, 78, 15, 15, Face::plus, false},
            {"SBTX", 62, 100, 84, 15, Face::subtitles, false},
            {"GMMX", 106, 90, 15, 15, Face::minus, false}, {"GMPX", 199, 90, 15, 15, Face::plus, false},
            {"AOKX", 70, 158, 80, 15}, {"ACAX", 170, 158, 80, 15},
            {"YESX", 70, 124, 80, 15}, {"NOOX", 170, 124, 80, 15},
            {"LLFX", 48, 70, 16, 18, Face::left, false}, {"LRTX", 256, 70, 16, 18, Face::right, false},
            {"LOKX", 53, 158, 66, 15}, {"LNWX", 127, 158, 66, 15}, {"LCAX", 201, 158, 66, 15},
        };
        for (int slot = 1; slot <= 9; ++slot)
            b.push_back({"SE" + std::to_string(slot) + "X", 71 + 20 * (slot - 1), 70, 18, 18, Face::digit,
                         false});
        return b;
    }();
    return buttons;
}

// One state's picture of a button: 1 normal, 2 under the pointer, 3 switched on, 4 switched on under the
// pointer, 5 not available.
CAMFrame buttonPicture(const DialogButton& b, int state) {
    Sheet s(b.x, b.y, b.w, b.h);
    const bool on = state == 3 || state == 4;
    const bool hover = state == 2 || state == 4;
    if (state == 5) {
        s.fill(b.x, b.y, b.w, b.h, kPanel + 12);
        s.outline(b.x, b.y, b.w, b.h, kPanel + 6);
    } else {
        s.fill(b.x, b.y, b.w, b.h, kFace + (hover ? 19 : on ? 11 : 14));
        const int light = kFace + (hover ? 28 : 23), dark = kFace + (hover ? 12 : 6);
        s.fill(b.x + 1, b.y + 1, b.w - 2, 1, on ? dark : light);
        s.fill(b.x + 1, b.y + 1, 1, b.h - 2, on ? dark : light);
        s.fill(b.x + 1, b.y + b.h - 2, b.w - 2, 1, on ? light : dark);
        s.fill(b.x + b.w - 2, b.y + 1, 1, b.h - 2, on ? light : dark);
        s.outline(b.x, b.y, b.w, b.h, hover ? kGold + 26 : kFace + 2);
    }
    const int ink = state == 5 ? kMuted : hover ? kGold + 31 : kWhite;
    const std::int64_t cx = b.x + b.w / 2, cy = b.y + b.h / 2;
    const auto lamp = [&] {
        s.fill(b.x + 4, cy - 2, 5, 5, kInk);
        s.fill(b.x + 5, cy - 1, 3, 3, on ? kGreen + 30 : kGreen + 3);
    };
    switch (b.face) {
    case Face::plain: break;
    case Face::toggle: lamp(); break;
    case Face::subtitles: {
        lamp();
        // A speech bubble with a line of words in it.
        const std::int64_t bx = cx - 10, by = cy - 5;
        s.fill(bx + 1, by, 20, 9, ink);
        s.fill(bx, by + 1, 22, 7, ink);
        s.fill(bx + 4, by + 9, 3, 1, ink);
        s.fill(bx + 4, by + 10, 1, 1, ink);
        for (int k = 0; k < 4; ++k) s.fill(bx + 3 + 4 * k, by + 4, 3, 1, kInk);
        break;
    }
    case Face::plus: s.fill(cx - 1, cy - 4, 3, 9, ink); [[fallthrough]];
    case Face::minus: s.fill(cx - 4, cy - 1, 9, 3, ink); break;
    case Face::left:
    case Face::right:
        // A solid triangle five columns wide, its tip towards the way it moves.
        for (std::int64_t i = -4; i <= 4; ++i) {
            const std::int64_t width = 5 - std::abs(i);
            s.fill(b.face == Face::left ? cx + 3 - width : cx - 2, cy + i, width, 1, ink);
        }
        break;
    case Face::digit: {
        const std::string digit = b.name.substr(2, 1);
        const CaptionFont& font = largeLetters();
        s.letters(font, digit, cx - (font.textWidth(digit) - 1) / 2, cy + 4, ink);
        break;
    }
    }
    return s.frame;
}

// A gauge of 11 frames over a trough: frame 1 the empty trough, frames 2 to 11 its ten steps. With `greys`, a
// row of grey steps above the trough, by which the player judges the brightness being set.
std::vector<CAMFrame> gaugePictures(std::int64_t x, std::int64_t y, bool greys = false) {
    std::vector<CAMFrame> frames{Sheet(0, 0, 1, 1).frame};
    const std::int64_t above = greys ? 24 : 0;
    Sheet trough(x, y - above, 66, 11 + above);
    trough.fill(x, y, 66, 11, kInk);
    trough.outline(x, y, 66, 11, kFace + 4);
    if (greys) {
        trough.fill(x, y - above, 66, 14, kInk);
        for (int k = 0; k < 16; ++k) trough.fill(x + 1 + 4 * k, y - above + 1, 4, 12, kGrey + 2 * k + 1);
    }
    frames.push_back(trough.frame);
    for (int k = 0; k < 10; ++k) {
        Sheet step(x + 3 + 6 * k, y + 3, 5, 5);
        step.fill(x + 3 + 6 * k, y + 3, 5, 5, kGreen + 14 + k);
        frames.push_back(step.frame);
    }
    return frames;
}

MonitorWriter optionsDialog() {
    MonitorWriter opts("OPTS");
    opts.cam.palette = optionsPalette();
    const CAMFrame none = Sheet(0, 0, 1, 1).frame;
    opts.raw("FRMA", {none, dialogPanel()});

    constexpr std::int64_t qx = 52, qy = 70, qw = 216, qh = 40;
    Sheet question(qx, qy, qw, qh);
    question.fill(qx, qy, qw, qh, kPanel + 4);
    question.outline(qx, qy, qw, qh, kGold + 14);
    opts.raw("QSTY", {none, question.frame});

    const std::vector<std::uint8_t> labelColours{kWhite, kGold + 31, kWhite, kGold + 31, kMuted};
    for (const DialogButton& b : dialogButtons()) {
        std::vector<CAMFrame> frames{none};
        for (int state = 1; state <= 5; ++state) frames.push_back(buttonPicture(b, state));
        opts.raw(b.name, frames);
        if (b.labelled) opts.styled(b.name.substr(0, 3) + "L", b.x, b.y, b.w, b.h, labelColours, 2);
    }
    opts.raw("SFXQ", gaugePictures(174, 58));
    opts.raw("MSCQ", gaugePictures(174, 80));
    opts.raw("GMAQ", gaugePictures(127, 92, true));
    opts.styled("QSTL", qx, qy, qw, qh, {kWhite, kWhite, kWhite, kWhite, kWhite}, 2);

    // The chosen slot's mark under its button; frame 15, on the questions that lose a game, a warning sign.
    std::vector<CAMFrame> mark{none};
    for (int slot = 1; slot <= 9; ++slot) {
        const std::int64_t x = 71 + 20 * (slot - 1);
        Sheet bar(x, 90, 18, 3);
        bar.fill(x, 90, 18, 3, kGold + 26);
        mark.push_back(bar.frame);
    }
    while (mark.size() < 15) mark.push_back(none);
    Sheet sign(151, 46, 19, 17);
    for (int r = 0; r < 17; ++r) {
        const int half = r / 2;
        sign.fill(160 - half, 46 + r, 2 * half + 1, 1, r == 16 ? kRed + 10 : kRed + 24);
    }
    sign.fill(160, 51, 1, 6, kWhite);
    sign.fill(160, 59, 1, 2, kWhite);
    mark.push_back(sign.frame);
    opts.raw("SELG", mark);
    return opts;
}

// The dialog's pointer: an arrow whose tip is the pointer's place, resting and pressed.
Bytes dialogPointer() {
    static const char* const arrow[] = {"X", "XX", "XWX", "XWWX", "XWWWX", "XWWWWX", "XWWWWWX", "XWWWWWWX",
                                        "XWWWWXXX", "XWXWX", "XX.XWX", "....XWX", ".....XX"};
    const auto picture = [](int fill, int shift) {
        Sheet s(0, 0, 9, 15);
        for (int r = 0; r < 13; ++r)
            for (int c = 0; arrow[r][c]; ++c)
                if (arrow[r][c] != '.') s.dot(c + shift, r + shift, arrow[r][c] == 'X' ? 0 : fill);
        // The engine draws pointer frames 122 columns and 13 rows to the left of and above the pointer.
        s.frame.hotX = -122;
        s.frame.hotY = -13;
        return s.frame;
    };
    CAMWriter w;
    w.palette = optionsPalette();
    w.entrySize = 20;
    w.add({Sheet(0, 0, 1, 1).frame, picture(kWhite, 0), picture(kGold + 28, 1)}, "ARROW");
    return w.build();
}

// The dialog's words in English, German and French, as the text table holds them. Latin-1 letters are octal
// escapes, which end after three digits.
std::string dialogTexts() {
    static const char* const entries[][4] = {
        {"EXITSTR", "Quit", "Beenden", "Quitter"},
        {"CREDITSSTR", "Credits", "Mitwirkende", "G\351n\351rique"},
        {"LOADSTR", "Load", "Laden", "Charger"},
        {"AUDIOSTR", "Sound", "Ton", "Son"},
        {"GAMMACORRECTIONSTR", "Brightness", "Helligkeit", "Luminosit\351"},
        {"SAVESTR", "Save", "Speichern", "Sauver"},
        {"GAMESTR", "Back to the game", "Zur\374ck zum Spiel", "Retour au jeu"},
        {"LEVELEASYSTR", "Easy", "Leicht", "Facile"},
        {"LEVELMEDSTR", "Medium", "Mittel", "Moyen"},
        {"LEVELHARDSTR", "Hard", "Schwer", "Difficile"},
        {"SFXSTR", "Effects", "Effekte", "Effets"},
        {"MUSICSTR", "Music", "Musik", "Musique"},
        {"OKSTR", "OK", "OK", "OK"},
        {"CANCELSTR", "Cancel", "Abbrechen", "Annuler"},
        {"YESSTR", "Yes", "Ja", "Oui"},
        {"NOSTR", "No", "Nein", "Non"},
        {"NEWSTR", "New game", "Neues Spiel", "Nouveau"},
        {"QEXITTODOSSTR", "Quit the game?", "Das Spiel beenden?", "Quitter le jeu ?"},
        {"QRETURNTOGAMESTR", "Back to the game?", "Zur\374ck zum Spiel?", "Retour au jeu ?"},
        {"QLOADGAMESTR", "Load this game?", "Diesen Spielstand laden?", "Charger cette partie ?"},
        {"QNEWGAMESTR", "Start a new game?", "Ein neues Spiel beginnen?", "Commencer une partie ?"},
        {"QSAVEGAMESTR", "Save the game here?", "Hier speichern?", "Sauver la partie ici ?"},
        {"QSAVEOVERSTR", "Save over this game?", "Diesen Spielstand \374berschreiben?",
         "\311craser cette partie ?"},
    };
    std::string text = "; the words of the options dialog\r\n";
    for (const auto& e : entries)
        text += std::string("<") + e[0] + " = \"/E" + e[1] + "/G" + e[2] + "/F" + e[3] + "\">\r\n";
    return text;
}

// The credits text of lines, "^" beginning a heading: the dialog takes a byte 2 for a heading and swallows a
// line break that directly follows another, so an empty line takes two.
// The page shows 17 lines and its scroll stops two lines short of the text's end, so the lines are laid out
// with blank ones around them: the first roll in from the foot, the last stop in full view above it.
std::string credits(const std::vector<std::string>& body) {
    constexpr std::size_t kRollIn = 16, kBelowTheLast = 4;
    std::vector<std::string> lines(kRollIn);
    lines.insert(lines.end(), body.begin(), body.end());
    lines.resize(lines.size() + kBelowTheLast);
    std::string text;
    for (const std::string& line : lines) {
        if (line.empty())
            text += "\r\n\r\n";
        else
            text += (line[0] == '^' ? "\x02" + line.substr(1) : line) + "\r\n";
    }
    return text;
}

const RoomShape kHall{{{-3000, -3000, 0}, {3000, 3000, 2500}}, 500, 1500, Box{{900, -900, 0}, {1300, -500, 2500}}};
const RoomShape kCellar{{{-3000, -3000, 0}, {3000, 3000, 2500}}, 500, 1500, std::nullopt};

} // namespace

GameBuilder demoGame() {
    GameBuilder g = GameBuilder::smallGame();
    g.captionFont = FNTWriter::typeface(FNTWriter::Typeface::large);
    g.smallFont = FNTWriter::typeface(FNTWriter::Typeface::small);
    // The dialog sets a label's glyphs side by side, so its font carries the gap between letters; labels are
    // centred on their buttons by the font's height, which the capitals' height does best.
    FNTWriter labels = FNTWriter::typeface(FNTWriter::Typeface::large, 1);
    labels.headerA = 7;
    g.files["DATA/2.FNT"] = labels.build();
    g.monitors = {optionsDialog()};
    g.pointers["POINTER"] = dialogPointer();
    g.optionTexts = dialogTexts();
    g.monitorTexts.clear();
    // The credits keep to the characters they can hold, none from 226 on: no ä, é or ü.
    g.monitorTexts["E"] = {{"CREDITS", credits({
        "^Tarnveil", "", "A demo game", "",
        "^Written by the engine itself", "Rooms traced ray by ray", "Figures built of boxes",
        "A tune in two arrangements", "Letters drawn dot by dot", "",
        "^Cast", "The player, in blue", "The walker, in red", "",
        "^Places", "The hall", "The cellar", "",
        "^Thanks", "to everyone who walks through the door", "", "",
        "Escape or the right button goes back"})}};
    g.monitorTexts["G"] = {{"CREDITS", credits({
        "^Tarnveil", "", "Ein Demospiel", "",
        "^Vom Programm selbst geschrieben", "Die Halle Strahl um Strahl", "Figuren aus Quadern",
        "Eine Melodie in zwei Fassungen", "Buchstaben Punkt um Punkt", "",
        "^Besetzung", "Die Spielfigur, in Blau", "Der Wanderer, in Rot", "",
        "^Orte", "Die Halle", "Der Keller", "",
        "^Dank", "an alle, die hereinschauen", "", "",
        "Escape oder die rechte Maustaste beendet"})}};
    g.monitorTexts["F"] = {{"CREDITS", credits({
        "^Tarnveil", "", "Un petit jeu pour essayer", "",
        "^\311crit par le programme", "Les salles, rayon par rayon", "Des personnages en blocs",
        "Un air en deux versions", "Des lettres point par point", "",
        "^Distribution", "Le joueur, en bleu", "Le promeneur, en rouge", "",
        "^Lieux", "La salle", "La cave", "",
        "^Merci", "\340 tous les visiteurs", "", "",
        "\311chap ou le bouton droit pour revenir"})}};
    g.sounds = SoundBankWriter{};
    g.sounds.add("STEP", {1, 2, 3, 4}).add("DOOR", doorSound());

    // A personal radius of 15 keeps figures 614 units apart, a little more than their hulls need; the default
    // would hold them a third of the hall apart.
    g.scripts["FIGURES.SCP"] = "{GUARD\n<EXTENT = 10 20 30>\n<PERSONAL_RADIUS = 15>\n}\n"
                               "{KAI\n<EXTENT = 12 12 40>\n<PERSONAL_RADIUS = 15>\n}\n";
    g.scripts["TITLE.SCP"] = "{TITLE_LOAD\n"
                             "MUSIC 0\n"
                             "CREATEFIGURE \"KAI\" \"HERO\" \"PLAYER\"\n"
                             "GO \"START\"\n"
                             "FACE 180\n"
                             // The host sets the player's language once the game is made: the words wait.
                             "WAIT 1\n"
                             "CAPTION \"Arrow keys walk and turn. The door leads on."
                             "/GPfeiltasten gehen und drehen.~Die T\374r f\374hrt weiter."
                             "/FLes fl\350ches font marcher et tourner.~La porte m\350ne plus loin.\"\n"
                             "WAIT 1\n"
                             "}\n"
                             "{WALKER_AI\n"
                             "GO \"EASTPOST\" \"WALK\"\n"
                             "GO \"WESTPOST\" \"WALK\"\n"
                             "}\n"
                             // The level change stops every sound but the one it is given: the door's.
                             "{DOOR\n"
                             "~0 = SOUND _DOOR\n"
                             "LOADLEVEL \"SECOND\" \"ARRIVE\" ~0\n"
                             "}\n";
    g.scripts["SECOND.SCP"] = "{SECOND_LOAD\nCAPTION \"The cellar./GDer Keller./FLa cave.\"\nWAIT 1\n}\n";

    const DemoCamera cam1("CAM1", {0, -2900, 1500}, {0, 600, 300});
    const DemoCamera cam2("CAM2", {2800, 2800, 1600}, {-900, -900, 300});
    const DemoCamera cam3("CAM3", {0, -2900, 1500}, {0, 600, 300});

    LevelFileWriter title;
    title.camera(cam1.record()).camera(cam2.record());
    title.add("PHYS", physRecord("HALL", {-3000, -3000, 0}, {3000, 3000, 2500}, 0));
    title.add("PHYS", physRecord("PILLAR", {900, -900, 0}, {1300, -500, 2500}, 1));
    title.add("IMAG", triggerRecord("DOOR", {-500, 2700, 0}, {500, 3000, 1500}, true, ""));
    // The camera zones lie apart by more than a figure's depth: a player between them touches neither and keeps
    // the view it has, so a walk across switches once and standing still never does.
    title.add("IMAG", triggerRecord("NORTH", {-3000, 350, 0}, {3000, 2699, 2500}, false, "CAM2"));
    title.add("IMAG", triggerRecord("SOUTH", {-3000, -3000, 0}, {3000, -350, 2500}, false, "CAM1"));
    title.object("WAYP", "START", {0, -1500, 0}, {0, -1500, 0});
    // The walker paces the east half, behind the pillar as CAM1 sees it and clear of the player's way north. A
    // walk to a post ends some 600 units short of it, so the posts stand that far beyond the turns.
    title.object("WAYP", "EASTPOST", {2900, 800, 0}, {2900, 800, 0});
    title.object("WAYP", "WESTPOST", {200, 800, 0}, {200, 800, 0});
    ObjRecWriter walker = ObjRecWriter::figure("GUARD", "WALKER");
    walker.pos = {800, 800, 0};
    walker.flags = 1;
    walker.locals = {40, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    walker.viewCams = {"CAM1", "CAM2"};
    walker.aiName = "WALKER";
    walker.motion = "STAND";
    title.add("FIGR", walker.build());
    g.levels["TITLE"] = title;

    LevelFileWriter second;
    second.camera(cam3.record());
    second.add("PHYS", physRecord("CELLAR", {-3000, -3000, 0}, {3000, 3000, 2500}, 0));
    second.object("WAYP", "ARRIVE", {0, 1500, 0}, {0, 1500, 0});
    g.levels["SECOND"] = second;

    g.rooms.clear();
    g.rooms["CAM1"] = roomPicture(cam1, kHall, kHallStyle);
    g.rooms["CAM2"] = roomPicture(cam2, kHall, kHallStyle);
    g.rooms["CAM3"] = roomPicture(cam3, kCellar, kCellarStyle);
    g.figures = {demoFigureType("KAI", kPlayerTunic, kPlayerLegs), demoFigureType("GUARD", kWalkerTunic, kWalkerLegs)};
    g.files["MUSIC/MUSIC.FLX"] = demoMusic();
    return g;
}

Bytes heldNoteMusic() {
    XMIDIWriter song;
    song.program(1, 0).note(1, 69, 100, 120 * 600); // AdLib plays MIDI channels 1 to 9
    const Bytes file = song.file();
    const Bytes adlib = song.form(Bytes{1, 0, 0, 0}).build();
    MusicFlxWriter flx;
    std::string table;
    for (int i = 0; i < 49; ++i) {
        flx.entries[i] = file;
        flx.entries[128 + i] = adlib;
        table += "song" + std::to_string(i) + ".xmi x 1000 0\n";
    }
    flx.entries[261] = Bytes(table.begin(), table.end());
    flx.timbre(0, 0, AdLibTimbreRecord{}.build());
    return flx.build();
}

void writeDemoGame(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    fs::path target = fs::absolute(folder).lexically_normal();
    if (!target.has_filename()) target = target.parent_path();
    if (const auto existing = GameFolder(target).gamedat())
        throw std::runtime_error(existing->string() + " already exists: write the demo game into a folder of its own");
    // The writers fill a temporary folder; the finished folder is copied to its place.
    const auto built = demoGame().build();
    fs::create_directories(target);
    fs::copy(built->path(), target, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    SaveGameBuilder::startState().write(target.parent_path() / "GAMEDAT");
}

} // namespace tarnveil::fixtures
