#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "core/render/Upscaler.hpp"

namespace tarnveil::fixtures {

// A test upscaler: repeats every pixel four times each way (or answers with `reply` when set) and records the
// images it was asked to enlarge.
class FakeUpscaler : public Upscaler {
public:
    struct Call {
        std::int64_t width = 0;
        std::int64_t height = 0;
        Bytes rgb;
    };
    std::vector<Call> calls;
    std::function<std::vector<float>(ByteView, std::int64_t, std::int64_t)> reply;

    // Every value of the answer is `value`.
    static std::shared_ptr<FakeUpscaler> constant(float value) {
        auto fake = std::make_shared<FakeUpscaler>();
        fake->reply = [value](ByteView, std::int64_t w, std::int64_t h) {
            return std::vector<float>(static_cast<std::size_t>(48 * w * h), value);
        };
        return fake;
    }

    static std::vector<float> nearest(ByteView rgb, std::int64_t w, std::int64_t h) {
        std::vector<float> out(static_cast<std::size_t>(48 * w * h));
        for (std::int64_t y = 0; y < 4 * h; ++y)
            for (std::int64_t x = 0; x < 4 * w; ++x)
                for (std::int64_t c = 0; c < 3; ++c)
                    out[static_cast<std::size_t>(3 * (y * 4 * w + x) + c)] =
                        rgb[static_cast<std::size_t>(3 * ((y / 4) * w + x / 4) + c)];
        return out;
    }

    std::vector<float> upscale(ByteView rgb, std::int64_t width, std::int64_t height) override {
        calls.push_back({width, height, Bytes(rgb.begin(), rgb.end())});
        return reply ? reply(rgb, width, height) : nearest(rgb, width, height);
    }
};

} // namespace tarnveil::fixtures
