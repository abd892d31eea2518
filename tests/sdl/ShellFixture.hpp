/*
 * Gives the shell tests a running SDL and everything a shell needs from outside, and can also
 * catch what code prints. GoogleTest builds a new fixture for each test, so folders, store, log
 * and answers start fresh. A test may swap `store` or fill `answers` before calling `make`, which
 * creates the shell but does not start it; `startOn` also writes a game folder and starts the
 * shell.
 */
#pragma once

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "demo/DemoGame.hpp"
#include "demo/TempGameFolder.hpp"
#include "host/MemoryStore.hpp"
#include "sdl/SDLShell.hpp"
#include "tests/support/HostFakes.hpp"

namespace tarnveil::shelltest {

// What `run` writes to a standard stream (1 or 2).
inline std::string outputOf(int fd, const std::function<void()>& run) {
    fixtures::TempGameFolder folder(false);
    const std::string file = (folder.path() / "out").string();
    // Text still buffered from before must leave now, or it would end up in the file.
    std::fflush(fd == 1 ? stdout : stderr);
    const int saved = ::dup(fd);
    FILE* sink = std::fopen(file.c_str(), "wb");
    ::dup2(::fileno(sink), fd);
    run();
    // Flushed while the descriptor still points at the file; later the text would go to the real
    // stream.
    std::fflush(fd == 1 ? stdout : stderr);
    ::dup2(saved, fd);
    ::close(saved);
    std::fclose(sink);
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A shell under the dummy video driver with its own folders, an in-memory settings store, a recording log and
// message boxes answered from a list (-1 once it runs out).
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError(); }
    void TearDown() override {
        // The shell has to release its window and renderer while SDL still runs, so `SDL_Quit`
        // comes last.
        if (shell) shell->shutdown();
        shell.reset();
        SDL_Quit();
    }

    std::shared_ptr<SDLShell> make(SDLShell::Environment env = {}) {
        const HostPaths paths(home.path() / "data", home.path() / "logs", home.path() / "config");
        shell = SDLShell::create(paths, store, std::move(env), "dev", {}, {});
        // Log and message boxes are replaced before anyone can call `start`.
        shell->log = log;
        shell->messageBoxes = [this](const SDLShell::MessageBox& box) {
            boxes.push_back(box);
            if (answers.empty()) return -1;
            const int answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        };
        return shell;
    }

    // A shell started on a game folder written from `game`.
    std::shared_ptr<SDLShell> startOn(const fixtures::GameBuilder& game, SDLShell::Environment env = {}) {
        gameFolder = game.build();
        // Replaces a folder that the caller may have put into `env`.
        env["TARNVEIL_DATA"] = gameFolder->path().string();
        make(std::move(env));
        shell->start();
        return shell;
    }

    fixtures::TempGameFolder home{false};
    std::unique_ptr<fixtures::TempGameFolder> gameFolder;
    std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
    std::shared_ptr<fixtures::RecordingLog> log = std::make_shared<fixtures::RecordingLog>();
    std::shared_ptr<SDLShell> shell;
    std::vector<SDLShell::MessageBox> boxes;
    std::vector<int> answers;
};

} // namespace tarnveil::shelltest
