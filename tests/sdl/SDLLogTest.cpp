/*
 * Checks the exact bytes the log writes and the filter that lets errors alone through. Standard
 * error is sent to a scratch file while a test's function runs, and the file is then read back.
 */
#include "sdl/SDLLog.hpp"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/HostFakes.hpp"
#include "demo/TempGameFolder.hpp"

namespace tarnveil {
namespace {

// What `write` sends to standard error.
std::string stderrOf(const std::function<void()>& write) {
    fixtures::TempGameFolder folder(false);
    const std::string file = (folder.path() / "stderr").string();
    std::fflush(stderr);
    // A copy of the descriptor keeps the real standard error reachable. Flushing first keeps
    // earlier buffered text out of the file.
    const int saved = ::dup(STDERR_FILENO);
    FILE* sink = std::fopen(file.c_str(), "wb");
    ::dup2(::fileno(sink), STDERR_FILENO);
    write();
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::fclose(sink);
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // Read only after standard error is back in place and the file is closed.
    return text.str();
}

TEST(SDLLog, WritesTagColonTextAndNewline) {
    EXPECT_EQ(stderrOf([] { SDLLog().error("audio", "x"); }), "audio: x\n");
    EXPECT_EQ(stderrOf([] { SDLLog().info("game", "loaded /a b"); }), "game: loaded /a b\n");
    // An empty tag and text still give the separator and the newline.
    EXPECT_EQ(stderrOf([] { SDLLog().info("", ""); }), ": \n");
}

TEST(SDLLog, ErrorsOnlyPassesErrorLinesAlone) {
    EXPECT_EQ(stderrOf([] {
                  ErrorsOnly filter(std::make_shared<SDLLog>());
                  filter.info("audio", "voice 3");
                  filter.error("audio", "x");
              }),
              "audio: x\n");
    // The same filter in front of a recording log shows that level, tag and text pass through
    // unchanged.
    auto recording = std::make_shared<fixtures::RecordingLog>();
    ErrorsOnly filter(recording);
    filter.info("audio", "trace");
    filter.error("settings", "bad");
    EXPECT_EQ(recording->lines, (std::vector<std::string>{"error settings: bad"}));
    // With no log behind it, the filter must drop even an error without crashing.
    ErrorsOnly none(nullptr);
    none.error("audio", "dropped");
}

} // namespace
} // namespace tarnveil
