/*
 * Runs the folder dialog as a child process and turns what it prints into one SDL event. open()
 * starts the child on a pipe and hands the read end to a thread, which collects the text, reaps
 * the child and posts the result. A joinable thread is what counts as an open dialog, so
 * answered() or close() has to come before the next open() can start another.
 */
#include "sdl/FolderDialog.hpp"

#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

extern char** environ;

namespace tarnveil {

namespace {

void post(std::uint32_t type, const std::string* path) {
    SDL_Event event;
    SDL_zero(event);
    event.type = type;
    event.user.data1 = path ? SDL_strdup(path->c_str()) : nullptr;
    // SDL_PushEvent answers 1 only when the event was queued; otherwise nobody will receive the
    // copy, so it is freed here.
    if (SDL_PushEvent(&event) != 1) SDL_free(event.user.data1);
}

} // namespace

bool FolderDialog::open() {
    if (isOpen()) return true;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate does not inherit close-on-exec, so the child keeps the write end as its
    // standard output alone.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    char arg0[] = "zenity", arg1[] = "--file-selection", arg2[] = "--directory";
    char* argv[] = {arg0, arg1, arg2, nullptr};
    pid_t pid = -1;
    const int failed = ::posix_spawnp(&pid, "zenity", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (failed != 0) {
        ::close(fds[0]);
        return false;
    }
    auto child = std::make_shared<Child>();
    child->pid = pid;
    child_ = child;
    const int in = fds[0];
    const std::uint32_t type = eventType_;
    reader_ = std::thread([in, child, type] {
        std::string out;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(in, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            // A path longer than any folder can have is no answer.
            if (out.size() < 65536) out.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(in);
        int status = 0;
        {
            // Reaped under the lock, so close() never signals a process id that was handed on.
            std::lock_guard<std::mutex> hold(child->lock);
            while (::waitpid(child->pid, &status, 0) < 0 && errno == EINTR) {
            }
            child->reaped = true;
        }
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        // "/music\n" with exit status 0 gives "/music"; a non-zero status, empty output, a line
        // break inside or 65536 bytes and more give null.
        const bool chosen = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !out.empty() && out.size() < 65536 &&
                            out.find('\n') == std::string::npos;
        post(type, chosen ? &out : nullptr);
    });
    return true;
}

void FolderDialog::answered() {
    // A finished thread stays joinable until joined, and isOpen() would stay true.
    if (reader_.joinable()) reader_.join();
    child_.reset();
}

void FolderDialog::close() {
    if (!reader_.joinable()) return;
    {
        std::lock_guard<std::mutex> hold(child_->lock);
        if (!child_->reaped) ::kill(child_->pid, SIGTERM);
    }
    reader_.join();
    child_.reset();
    // With the reader joined nothing more can be posted, so emptying the queue in batches of 16
    // leaves no copy behind.
    SDL_Event events[16];
    for (;;) {
        const int n = SDL_PeepEvents(events, 16, SDL_GETEVENT, eventType_, eventType_);
        if (n <= 0) break;
        for (int i = 0; i < n; ++i) SDL_free(events[i].user.data1);
    }
}

} // namespace tarnveil
