#include "core/screens/Presentation.hpp"

#include <algorithm>
#include <cstring>

#include "core/screens/Gamma.hpp"
#include "core/script/ScriptMath.hpp"

namespace tarnveil::Presentation {

std::string captionText(std::string_view text, std::string_view language) {
    std::string_view part = text;
    std::string own(1, '/');
    own += language;
    if (const auto at = text.find(own); at != std::string_view::npos) part = text.substr(at + own.size());
    else if (const auto english = text.find("/E"); english != std::string_view::npos) part = text.substr(english + 2);
    else if (text.starts_with("/")) part = text.substr(std::min<std::size_t>(2, text.size()));
    return std::string(part.substr(0, part.find('/')));
}

namespace {

void collect(const ScriptValue& v, FlatArguments& out) {
    if (v.isInt()) out.integers.push_back(v.asInt());
    else if (v.isStr()) out.texts.push_back(v.str());
}

} // namespace

FlatArguments flattenArgs(const std::vector<ScriptValue>& args) {
    FlatArguments out;
    for (const ScriptValue& v : args) {
        if (!v.isList()) collect(v, out);
        else
            for (const ScriptValue& inner : v.items()) collect(inner, out);
    }
    return out;
}

std::array<std::uint8_t, 256> channelTable(std::int64_t offset, const std::optional<PaletteFade>& fade) {
    std::array<std::uint8_t, 256> table{};
    if (fade && fade->isBlack()) return table;
    for (std::int64_t v = 0; v < 256; ++v) {
        std::int64_t level = (63 * v + 254) / 255;
        // Products wrap like script integers: a fade factor is a script-sized number.
        if (fade) level = ScriptMath::mul(level, fade->factor()) >> 8;
        level = std::clamp<std::int64_t>(ScriptMath::add(level, offset), 0, 63);
        table[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(level * 255 / 63);
    }
    return table;
}

std::vector<std::uint8_t> palette(std::span<const std::uint8_t> base, std::int64_t gamma,
                                  std::span<const std::int64_t> cp, const std::optional<PaletteFade>& fade) {
    const std::int64_t off = Gamma::offset(gamma);
    std::array<std::array<std::uint8_t, 256>, 3> tables;
    for (std::size_t c = 0; c < 3; ++c) tables[c] = channelTable(ScriptMath::add(off, c < cp.size() ? cp[c] : 0), fade);
    std::vector<std::uint8_t> out(base.size());
    for (std::size_t i = 0; i < base.size(); ++i) out[i] = tables[i % 3][base[i]];
    return out;
}

std::vector<std::uint8_t> shiftFrame(std::span<const std::uint8_t> pixels, std::int64_t width, std::int64_t height,
                                     std::int64_t x, std::int64_t y, std::int64_t xp, std::uint8_t fill) {
    std::vector<std::uint8_t> out(pixels.begin(), pixels.end());
    if (width <= 0 || height <= 0 || pixels.size() < static_cast<std::size_t>(width * height)) return out;
    const auto row = [&](std::vector<std::uint8_t>& v, std::int64_t r) { return v.data() + r * width; };
    if (y >= height || y <= -height) {
        std::fill(out.begin(), out.begin() + width * height, fill);
        return out;
    }
    if (y > 0) std::fill(out.begin(), out.begin() + y * width, fill);
    if (y < 0) std::fill(out.begin() + (height + y) * width, out.begin() + height * width, fill);
    const std::int64_t parity = y >= 0 ? ((height - 1 - y) % 2 + 2) % 2 : (-y) % 2;
    for (std::int64_t r = std::max<std::int64_t>(0, y); r < std::min(height, height + y); ++r) {
        const std::int64_t u = r - y;
        const std::int64_t o = u % 2 == parity ? x : xp;
        const std::uint8_t* source = pixels.data() + u * width;
        if (o >= 0 && o < width) std::memcpy(row(out, r) + o, source, static_cast<std::size_t>(width - o));
        else if (o < 0 && o > -width) std::memcpy(row(out, r), source - o, static_cast<std::size_t>(width + o));
    }
    return out;
}

} // namespace tarnveil::Presentation
