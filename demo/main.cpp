// Writes the demo game folder and its "GAMEDAT" start state beside it: `tarnveil-demo-game <folder>`.
#include <cstdio>
#include <exception>

#include "demo/DemoGame.hpp"

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '\0') {
        std::fprintf(stderr, "usage: tarnveil-demo-game <folder>\n"
                             "  writes the demo game into <folder> and its start state into <folder>/../GAMEDAT;\n"
                             "  the parent folder must not hold a GAMEDAT already\n");
        return 2;
    }
    try {
        tarnveil::fixtures::writeDemoGame(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tarnveil-demo-game: %s\n", e.what());
        return 1;
    }
    return 0;
}
