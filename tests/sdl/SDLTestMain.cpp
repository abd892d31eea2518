#include <cstdlib>

#include <gtest/gtest.h>

// The shell's tests run without a display or a sound card unless the caller chose drivers.
int main(int argc, char** argv) {
    ::setenv("SDL_VIDEODRIVER", "dummy", 0);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
