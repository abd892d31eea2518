/*
 * Checks that a folder dialog run through an external program reports its result as an SDL event.
 * A test typically installs a shell script as zenity, opens the dialog with the fixture's event
 * type, waits for the event and compares the path in it. PATH and SDL's state are process-wide, so
 * the fixture sets them up before a test and undoes that after it.
 */
#include "sdl/FolderDialog.hpp"

#include <SDL.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "demo/TempGameFolder.hpp"

namespace tarnveil {
namespace {

// A folder with a fake "zenity" that runs `body`, put alone on PATH for the test's lifetime.
class FakeZenity : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
        eventType = SDL_RegisterEvents(1);
        const char* path = std::getenv("PATH");
        oldPath = path ? path : "";
        ::setenv("PATH", bin.path().c_str(), 1);
    }
    void TearDown() override {
        ::setenv("PATH", oldPath.c_str(), 1);
        SDL_Quit();
    }

    void install(const std::string& body) {
        const auto file = bin.writeText("zenity", "#!/bin/sh\n" + body + "\n");
        ::chmod(file.c_str(), 0755);
    }

    // Blocks until the dialog's event arrives; its path, or none.
    std::optional<std::string> answer() {
        SDL_Event event;
        while (SDL_WaitEvent(&event) == 1) {
            if (event.type != eventType) continue;
            std::optional<std::string> path;
            // The path is copied before SDL_free releases its buffer; a null data1 is an answer
            // without a path.
            if (event.user.data1) path = static_cast<const char*>(event.user.data1);
            SDL_free(event.user.data1);
            return path;
        }
        ADD_FAILURE() << SDL_GetError();
        return std::nullopt;
    }

    fixtures::TempGameFolder bin{false};
    std::string oldPath;
    std::uint32_t eventType = 0;
};

TEST_F(FakeZenity, ChosenFolderArrivesAsTheEventWithItsPathUntouchedByAnyShell) {
    const std::string args = (bin.path() / "args").string();
    // Single quotes keep the script's own shell from expanding the path, so an expansion seen
    // later would come from the dialog. The arguments go to a file, one per line.
    install("printf '%s\\n' \"$@\" > '" + args + "'\nprintf '%s\\n' '/games/my game; $(rm -rf x) `id`'");
    FolderDialog dialog(eventType);
    ASSERT_TRUE(dialog.open());
    EXPECT_EQ(answer(), std::optional<std::string>("/games/my game; $(rm -rf x) `id`"));
    dialog.answered();
    EXPECT_FALSE(dialog.isOpen());
    std::ifstream in(args);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "--file-selection\n--directory\n");
}

TEST_F(FakeZenity, CancelledOrFailedDialogGivesNoPath) {
    // In turn: a cancel, output with a failing status, success without output, and two lines of
    // output. Each must still post an event, or answer() would keep waiting.
    for (const std::string body : {"exit 1", "echo /x; exit 5", "exit 0", "printf '/a\\n/b\\n'"}) {
        install(body);
        FolderDialog dialog(eventType);
        ASSERT_TRUE(dialog.open()) << body;
        EXPECT_EQ(answer(), std::nullopt) << body;
        dialog.answered();
    }
}

TEST_F(FakeZenity, WithoutZenityNothingStarts) {
    FolderDialog dialog(eventType);
    EXPECT_FALSE(dialog.open());
    EXPECT_FALSE(dialog.isOpen());
}

TEST_F(FakeZenity, ClosingAnOpenDialogEndsItAndLeavesNoEvent) {
    install("exec tail -f /dev/null");
    FolderDialog dialog(eventType);
    ASSERT_TRUE(dialog.open());
    EXPECT_TRUE(dialog.isOpen());
    dialog.close();
    EXPECT_FALSE(dialog.isOpen());
    SDL_PumpEvents();
    // With a null buffer the peek only counts queued events of this type and removes none.
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, eventType, eventType), 0);
}

} // namespace
} // namespace tarnveil
