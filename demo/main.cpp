// Writes the demo game folder: `tarnveil-demo-game <folder>`.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "demo/DemoGame.hpp"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '\0') {
        std::fprintf(stderr, "usage: tarnveil-demo-game <folder>\n");
        return 2;
    }
    try {
        const fs::path target = fs::absolute(argv[1]);
        // The writers fill a temporary folder; the finished folder is copied to its place.
        const auto built = tarnveil::fixtures::demoGame().build();
        fs::create_directories(target);
        fs::copy(built->path(), target, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tarnveil-demo-game: %s\n", e.what());
        return 1;
    }
    return 0;
}
