/*
 * Turns a frame into a saved game's grey picture, packs it with the member files and writes the
 * result to disk.
 */
#include "core/save/SaveWrite.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/data/CAMFile.hpp"
#include "core/data/Framebuffer.hpp"
#include "core/save/Im1.hpp"

namespace fs = std::filesystem;

namespace tarnveil::SaveWrite {

Bytes thumbnail(const Framebuffer& frame) {
    // The grey level depends on the palette index only: work it out once per colour.
    std::array<std::uint8_t, 256> grey{};
    // Weights red, green and blue into one brightness and scales it to 32 steps from 128 up. Black
    // gives 128, white 159, and a grey of 128 gives 15.56, rounded to 16, so 144. The limits at
    // both ends keep the result within 128 to 159.
    for (std::size_t p = 0; p < grey.size(); ++p) {
        const double r = frame.palette[3 * p];
        const double g = frame.palette[3 * p + 1];
        const double b = frame.palette[3 * p + 2];
        const double s = b * 0.114 + (g * 0.587 + r * 0.299);
        const double v = std::min(std::nearbyint(s / 255.0 * 31.0), 31.0);
        grey[p] = static_cast<std::uint8_t>(128 + (v <= 0.0 ? 0 : static_cast<int>(v)));
    }
    Bytes pixels(Framebuffer::pixelCount);
    // Writes one output per input without a bound, so frame.pixels must not hold more than
    // pixelCount bytes.
    std::transform(frame.pixels.begin(), frame.pixels.end(), pixels.begin(),
                   [&](std::uint8_t p) { return grey[p]; });
    return CAMImage::encodeFrame(Framebuffer::width, Framebuffer::height, pixels, 0, 0, true, std::nullopt, 4);
}

Bytes packIM1(const std::map<std::string, Bytes>& files, const Framebuffer& frame) {
    return Im1::pack(files, thumbnail(frame));
}

void writeIM1(const fs::path& url, const std::map<std::string, Bytes>& files, const Framebuffer& frame) {
    if (url.has_parent_path()) fs::create_directories(url.parent_path());
    writeFileAtomically(url, packIM1(files, frame));
}

} // namespace tarnveil::SaveWrite
