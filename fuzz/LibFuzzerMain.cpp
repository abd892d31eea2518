// The libFuzzer entry point of a program built from one harness file.
#include <cstdio>
#include <cstdlib>

#include "fuzz/Harness.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const tarnveil::fuzz::Harness& harness = [] () -> const tarnveil::fuzz::Harness& {
        if (tarnveil::fuzz::registry().size() != 1) {
            std::fprintf(stderr, "a fuzz program holds exactly one harness\n");
            std::abort();
        }
        return tarnveil::fuzz::registry().front();
    }();
    (void)harness.run(tarnveil::ByteView(data, size));
    return 0;
}
