/*
 * Plays a cut-scene animation frame by frame and works out the clock that stops while a show is
 * frozen. FlicPlayer decodes forwards through step; seek starts again with a fresh decoder and
 * replays up to the target, and drawFrame copies the last decoded frame into a Framebuffer.
 */
#include "core/data/ShowState.hpp"

#include <algorithm>

#include "core/data/FormatError.hpp"
#include "core/data/Framebuffer.hpp"
#include "core/data/GameText.hpp"

namespace tarnveil {

FlicPlayer::FlicPlayer(const std::string& showName, std::shared_ptr<const Bytes> bytes)
    : name(GameText::upper(showName)), data(std::move(bytes)), decoder(std::make_shared<FlicDecoder>(data)) {}

void FlicPlayer::step() {
    try {
        if (auto next = decoder->nextFrame()) frame = std::move(*next);
    } catch (const FormatError&) {
        // The picture keeps the last good frame; timing and limits still count the step.
    }
    ++index;
}

void FlicPlayer::seek(std::int64_t to) {
    std::shared_ptr<FlicDecoder> fresh;
    try {
        fresh = std::make_shared<FlicDecoder>(data);
    } catch (const FormatError&) {
        return;
    }
    decoder = std::move(fresh);
    index = 0;
    // Takes one step per frame up to the target. With to at 0 nothing is decoded, and frame keeps
    // the old picture until the next step.
    for (std::int64_t i = 0; i < to; ++i) step();
}

void FlicPlayer::drawFrame(Framebuffer& into) const {
    into.pixels.fill(0);
    if (!frame) {
        into.palette.fill(0);
        return;
    }
    for (std::size_t i = 0; i < into.palette.size(); ++i) {
        const std::uint32_t v = i < frame->palette.size() ? frame->palette[i] : 0;
        // v / 4 drops the low two bits and the multiplication scales 0-63 back to 0-255: 255 gives
        // 63 and then 255, 128 gives 32 and then 129.
        into.palette[i] = static_cast<std::uint8_t>(((v / 4) * 4244475u) >> 20);
    }
    const std::int64_t width = decoder->width();
    const std::int64_t rows = std::min<std::int64_t>(decoder->height(), Framebuffer::height);
    const std::int64_t columns = std::min<std::int64_t>(width, Framebuffer::width);
    for (std::int64_t y = 0; y < rows; ++y) {
        const std::int64_t from = y * width;
        if (from + columns > static_cast<std::int64_t>(frame->pixels.size())) break;
        std::copy_n(frame->pixels.begin() + from, columns, into.pixels.begin() + y * Framebuffer::width);
    }
}

// With frozenSince at 100 and frozenTicks at 30 the result is 70, whatever vmTick is.
std::int64_t ShowState::worldClock(std::int64_t vmTick) const { return frozenSince.value_or(vmTick) - frozenTicks; }

} // namespace tarnveil
