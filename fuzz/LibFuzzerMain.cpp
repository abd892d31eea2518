// The libFuzzer entry point of a program built from one harness file.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fuzz/Harness.hpp"

// With TARNVEIL_FUZZ_SEEDS set to a folder, the program writes its harness's seeds there and ends.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* folder = std::getenv("TARNVEIL_FUZZ_SEEDS");
    if (folder == nullptr) return 0;
    std::filesystem::create_directories(folder);
    const auto seeds = tarnveil::fuzz::registry().front().seeds();
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        std::ofstream out(std::filesystem::path(folder) / ("seed-" + std::to_string(i)), std::ios::binary);
        out.write(reinterpret_cast<const char*>(seeds[i].data()), static_cast<std::streamsize>(seeds[i].size()));
    }
    std::exit(0);
}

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
