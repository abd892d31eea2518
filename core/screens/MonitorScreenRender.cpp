/*
 * Draws a monitor screen as palette indices, either at 320×200 or enlarged by the art pack's
 * scale. Both render methods build the picture from back to front: greyed underlay, background,
 * camera viewport, element frames, labels, text lists, pointer. Later layers cover or blend with
 * what is already there, so the order of the passes decides what is seen. Text reaches the target
 * through a drawing callback, so both sizes share one layout, and drawViewport supplies the camera
 * picture to both.
 */
#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <vector>

#include "core/render/HDArt.hpp"
#include "core/render/HiResFrame.hpp"
#include "core/render/HiResPack.hpp"
#include "core/screens/MonitorScreen.hpp"

namespace tarnveil {

namespace {

// The underlay's brightness in the screen's grey ramp at 128…145, one value per underlay colour.
std::array<std::uint8_t, 256> underlayShades(const Framebuffer& underlay) {
    std::array<std::uint8_t, 256> shades{};
    for (std::size_t i = 0; i < 256; ++i) {
        const int m = std::max({underlay.palette[3 * i], underlay.palette[3 * i + 1], underlay.palette[3 * i + 2]});
        const int level = (63 * m + 254) / 255; // rounded up to the 6-bit level
        // The product is taken before the division, since level / 32 alone could only be 0 or 1. A
        // channel maximum of 128 gives level 32 and shade 137; 255 gives level 63, 567 / 32 = 17
        // and shade 145.
        shades[i] = static_cast<std::uint8_t>(128 + 9 * level / 32);
    }
    return shades;
}

// Calls f on every active element, in definition order.
template <typename F>
void forActive(const MonitorScreen& screen, F f) {
    for (const std::string& n : screen.order) {
        const auto it = screen.elements.find(n);
        if (it != screen.elements.end() && it->second->active) f(*it->second);
    }
}

// The frame a button shows in its state, or none.
std::optional<std::size_t> buttonFrame(const MonitorScreen::Element& e) {
    using State = MonitorScreen::State;
    if (e.state == State::invisible) return std::nullopt;
    const auto count = static_cast<std::int64_t>(e.frames.size());
    // A disabled button uses frame 5 if it has one, else frame 1. Other states use their own
    // number, held to the last frame: state value 4 with three frames gives frame 2.
    const std::int64_t index =
        e.state == State::disabled ? (count > 5 ? 5 : 1) : std::min<std::int64_t>(static_cast<int>(e.state), count - 1);
    // Frame 0 is never shown for a button, so one with a single frame draws nothing in any state.
    if (index < 1 || index >= count) return std::nullopt;
    return static_cast<std::size_t>(index);
}

// The written value for every (source, underneath) pair of a translucent frame, by the 320×200 blit's rule:
// colour 255 leaves the pixel, colours 1…223 over the grey ramp 128…159 are lifted toward its top.
const std::array<std::uint8_t, 256 * 256>& translucentResult() {
    static const std::array<std::uint8_t, 256 * 256> table = [] {
        const Framebuffer::BlendTable& blend = Framebuffer::blendTable();
        std::array<std::uint8_t, 256 * 256> t{};
        for (unsigned src = 0; src < 256; ++src)
            for (unsigned dst = 0; dst < 256; ++dst) {
                unsigned v = src;
                if (src == 255)
                    v = dst;
                else if (dst >= 128 && dst <= 159 && src >= 1 && src <= 223)
                    v = (src & ~31u) + blend[src & 31][dst - 128];
                // The source colour is the high byte of the index and the pixel underneath the low
                // byte, as blitFrameHD looks it up. Source 70 over pixel 130 keeps the start of
                // its block of 32, which is 64, and adds blend[6][2].
                t[src << 8 | dst] = static_cast<std::uint8_t>(v);
            }
        return t;
    }();
    return table;
}

} // namespace

// Draws only the leftmost columns of a frame, cut off and not stretched, at the place its hotspot
// gives. A column count beyond the frame's width is held to that width.
void MonitorScreen::drawScaled(const CAMFrame& frame, std::int64_t columns, Framebuffer& into) const {
    const std::int64_t w = frame.width, h = frame.height;
    const auto total = static_cast<std::size_t>(std::max<std::int64_t>(w, 0) * std::max<std::int64_t>(h, 0));
    if (w <= 0 || h <= 0 || frame.pixels.size() < total || frame.mask.size() < total) return;
    const std::int64_t left = -frame.hotX, top = -frame.hotY;
    // Clipping is done in frame coordinates. With hotX = 10, left is -10 and drawing starts at
    // column 10; with hotX = -10, left is 10 and it stops before column 310.
    const std::int64_t c0 = std::max<std::int64_t>(0, -left);
    const std::int64_t c1 = std::min({columns, w, Framebuffer::width - left});
    const std::int64_t r0 = std::max<std::int64_t>(0, -top), r1 = std::min(h, Framebuffer::height - top);
    for (std::int64_t r = r0; r < r1; ++r)
        for (std::int64_t c = c0; c < c1; ++c) {
            const auto at = static_cast<std::size_t>(r * w + c);
            if (frame.mask[at]) into.pixels[static_cast<std::size_t>((top + r) * Framebuffer::width + left + c)] = frame.pixels[at];
        }
}

// The underlay must be a different frame from the target, whose palette is overwritten and whose
// pixels are cleared before the underlay is read.
void MonitorScreen::render(Framebuffer& into, const Framebuffer* underlay) {
    std::copy_n(palette.begin(), std::min<std::size_t>(palette.size(), into.palette.size()), into.palette.begin());
    into.clear(0);
    if (underlay) {
        const auto shades = underlayShades(*underlay);
        for (std::size_t i = 0; i < Framebuffer::pixelCount; ++i) into.pixels[i] = shades[underlay->pixels[i]];
    }
    if (background) into.blit(*background, 0, 0);

    const auto visit = [this](auto f) { forActive(*this, f); };

    // The viewport comes before the element frames so that they can lie over it. The result is not
    // needed here: where drawViewport returns false it has written nothing, and the background
    // stays.
    if (viewport) {
        visit([&](const Element& e) {
            if (e.kind == 'V' && e.name == viewport->element) drawViewport(viewport->camera, e, into);
        });
    }

    visit([&](const Element& e) {
        const auto count = static_cast<std::int64_t>(e.frames.size());
        const auto frameAt = [&e](std::int64_t i) -> const CAMFrame& { return e.frames[static_cast<std::size_t>(i)]; };
        switch (e.kind) {
        case 'V':
        case 'L': return;
        case 'B':
            if (const auto index = buttonFrame(e)) into.blit(e.frames[*index], 0, 0);
            return;
        case 'S':
            for (const auto& [k, percent] : e.scale) {
                if (k < 0 || k >= count) continue;
                const CAMFrame& f = frameAt(k);
                // The share is rounded down: 50 percent of a frame 37 wide is 18 columns.
                const std::int64_t columns = percent * f.width / 100;
                if (columns >= 1) drawScaled(f, columns, into);
            }
            return;
        default: break;
        }
        if (e.gauge) {
            // A gauge stacks its frames, so position 3 draws frames 1, 2 and 3 over one another,
            // and a position past the end stops at the last frame.
            for (std::int64_t i = 1; i <= std::min(e.frame, count - 1); ++i) into.blit(frameAt(i), 0, 0);
        } else if (e.frame > 0 && e.frame < count) {
            if (translucentKinds.count(e.kind))
                into.blitTranslucent(frameAt(e.frame), 0, 0);
            else
                into.blit(frameAt(e.frame), 0, 0);
        }
    });

    const GlyphDrawer draw = [&into](const CaptionFont::Glyph& g, std::int64_t x, std::int64_t y, std::uint8_t colour) {
        drawGlyph(into, g, x, y, colour);
    };
    // Text has passes of its own after all the frames, so the frame of a later element cannot
    // cover an earlier label.
    visit([&](const Element& e) {
        if (e.kind == 'L' && !e.text.empty() && e.state != State::invisible) drawLabel(e.text, e, draw);
    });
    visit([&](const Element& e) {
        if (e.kind == 'T' && !e.entries.empty()) drawTextList(e, draw);
    });

    if (pointerFrame > 0 && pointerFrame < static_cast<std::int64_t>(pointerFrames.size()))
        into.blit(pointerFrames[static_cast<std::size_t>(pointerFrame)], pointer.x - 122, pointer.y - 13);
}

std::string MonitorScreen::hdKey(const std::string& entry, std::int64_t index) const {
    return HDArt::monitorKey(name, entry, index);
}

// Lays one of the element's frames at the scale of the target. clipWidth counts enlarged pixels,
// so callers multiply frame columns by the scale first.
void MonitorScreen::blitFrameHD(const Element& e, std::int64_t index, std::int64_t clipWidth, HiResFrame& into) const {
    if (!into.holdsItsPixels() || index < 0 || index >= static_cast<std::int64_t>(e.frames.size())) return;
    const CAMFrame& f = e.frames[static_cast<std::size_t>(index)];
    if (!f.wellFormed()) return;
    const std::int64_t s = into.scale;
    // Blending reads what the target already holds, so whatever should show through must be laid
    // before this frame.
    const std::uint8_t* blend = translucentKinds.count(e.kind) ? translucentResult().data() : nullptr;
    into.layEnlarged(
        f, -f.hotX * s, -f.hotY * s, s, clipWidth,
        [blend](std::uint8_t* dst, const std::uint8_t* pixels, const std::uint8_t* mask, std::int64_t n) {
            if (!blend) {
                copyMaskedRow(dst, pixels, mask, n);
                return;
            }
            for (std::int64_t i = 0; i < n; ++i)
                if (mask[i]) dst[i] = blend[static_cast<unsigned>(pixels[i]) << 8 | dst[i]];
        });
}

void MonitorScreen::render(HiResFrame& into, HiResPack& pack, const Framebuffer* underlay, const HiResFrame* underlayHi) {
    into = HiResFrame(pack.scale());
    const std::int64_t s = into.scale, W = into.width();
    if (underlay) {
        const auto shades = underlayShades(*underlay);
        // The detailed underlay must have this very scale, because the loop pairs the pixels of
        // both frames by index. Its colours are translated with shades made from the palette of
        // underlay, so the two have to share one palette.
        if (underlayHi && underlayHi->scale == s && underlayHi->holdsItsPixels()) {
            for (std::size_t i = 0; i < into.pixels.size(); ++i) into.pixels[i] = shades[underlayHi->pixels[i]];
        } else {
            // Shading before enlarging translates each 320×200 pixel once instead of once for
            // every enlarged copy.
            Framebuffer shaded;
            for (std::size_t i = 0; i < Framebuffer::pixelCount; ++i) shaded.pixels[i] = shades[underlay->pixels[i]];
            into = HiResFrame::upscaled(shaded, s);
        }
    }
    if (background) into.paintSprite(*background, -background->hotX, -background->hotY, hdKey(name, 0), pack);

    if (viewport) {
        forActive(*this, [&](const Element& e) {
            if (e.kind != 'V' || e.name != viewport->element) return;
            // The camera picture is made in a scratch frame at 320×200, and only the box is
            // copied, so the rest of the scratch frame cannot wipe out the background.
            Framebuffer scratch;
            if (!drawViewport(viewport->camera, e, scratch)) return;
            const std::int64_t x0 = std::max<std::int64_t>(e.x, 0), x1 = std::min<std::int64_t>(e.x + e.width, 320);
            const std::int64_t y0 = std::max<std::int64_t>(e.y, 0), y1 = std::min<std::int64_t>(e.y + e.height, 200);
            for (std::int64_t y = y0 * s; y < y1 * s; ++y) {
                // The division has to come first: it picks the source row, which is then turned
                // into an offset. At scale 4, row 10 reads source row 2.
                const std::uint8_t* src = scratch.pixels.data() + y / s * Framebuffer::width;
                std::uint8_t* dst = into.pixels.data() + y * W;
                for (std::int64_t x = x0 * s; x < x1 * s; ++x) dst[x] = src[x / s];
            }
        });
    }

    constexpr std::int64_t unlimited = std::numeric_limits<std::int64_t>::max();
    forActive(*this, [&](const Element& e) {
        const auto count = static_cast<std::int64_t>(e.frames.size());
        switch (e.kind) {
        case 'V':
        case 'L': return;
        case 'B':
            if (const auto index = buttonFrame(e)) blitFrameHD(e, static_cast<std::int64_t>(*index), unlimited, into);
            return;
        case 'S':
            for (const auto& [k, percent] : e.scale) {
                if (k < 0 || k >= count) continue;
                const std::int64_t columns = percent * e.frames[static_cast<std::size_t>(k)].width / 100;
                // Columns are rounded at frame size and then scaled, so the cut falls on the same
                // frame column as at 320×200: 18 columns become 72 at scale 4.
                if (columns >= 1) blitFrameHD(e, k, columns * s, into);
            }
            return;
        default: break;
        }
        if (e.gauge) {
            for (std::int64_t i = 1; i <= std::min(e.frame, count - 1); ++i) blitFrameHD(e, i, unlimited, into);
        } else if (e.frame > 0 && e.frame < count) {
            blitFrameHD(e, e.frame, unlimited, into);
        }
    });

    const GlyphDrawer draw = [&into](const CaptionFont::Glyph& g, std::int64_t x, std::int64_t y, std::uint8_t colour) {
        into.drawGlyph(g.rows, x, y, colour);
    };
    forActive(*this, [&](const Element& e) {
        if (e.kind == 'L' && !e.text.empty() && e.state != State::invisible) drawLabel(e.text, e, draw);
    });
    forActive(*this, [&](const Element& e) {
        if (e.kind == 'T' && !e.entries.empty()) drawTextList(e, draw);
    });

    if (pointerFrame > 0 && pointerFrame < static_cast<std::int64_t>(pointerFrames.size())) {
        const CAMFrame& f = pointerFrames[static_cast<std::size_t>(pointerFrame)];
        // The hotspot is already taken off the position here, while the blit in the 320×200 render
        // is given the position without that step.
        into.paintSprite(f, pointer.x - 122 - f.hotX, pointer.y - 13 - f.hotY,
                         HDArt::monitorKey(pointerCAM, pointerEntry, pointerFrame), pack);
    }
}

// Greys the camera's picture and stretches it to the box of the view. On false the target is
// untouched: there is no picture source, no grey ramp, no picture, or no part of the box on the
// screen.
bool MonitorScreen::drawViewport(const std::string& camera, const Element& view, Framebuffer& into) {
    if (!viewportFrame || greyRamp.empty()) return false;
    const std::optional<Framebuffer> picture = viewportFrame(camera);
    if (!picture) return false;
    const std::int64_t x0 = std::max<std::int64_t>(view.x, 0), x1 = std::min<std::int64_t>(view.x + view.width, 320);
    const std::int64_t y0 = std::max<std::int64_t>(view.y, 0), y1 = std::min<std::int64_t>(view.y + view.height, 200);
    // Passing this test also means that the width and height are above 0, which the divisions
    // below rely on.
    if (x0 >= x1 || y0 >= y1) return false;

    // Each source colour is shaded once; the box then only looks up.
    std::array<std::uint8_t, 256> shade{};
    for (std::size_t i = 0; i < 256; ++i) shade[i] = greyShade(picture->palette, static_cast<std::uint8_t>(i));
    // Columns are measured from the box's own left edge, not the clipped one, so a box partly off
    // the screen is cut and not squeezed. In a box 160 wide, offset 10 reads column 20.
    std::array<std::int64_t, 320> sourceColumn{};
    for (std::int64_t px = x0; px < x1; ++px)
        sourceColumn[static_cast<std::size_t>(px)] = std::min<std::int64_t>((px - view.x) * 320 / view.width, 319);
    for (std::int64_t py = y0; py < y1; ++py) {
        const std::int64_t sy = std::min<std::int64_t>((py - view.y) * 200 / view.height, 199);
        const std::uint8_t* src = picture->pixels.data() + sy * Framebuffer::width;
        std::uint8_t* dst = into.pixels.data() + py * Framebuffer::width;
        for (std::int64_t px = x0; px < x1; ++px) dst[px] = shade[src[sourceColumn[static_cast<std::size_t>(px)]]];
    }
    return true;
}

} // namespace tarnveil
