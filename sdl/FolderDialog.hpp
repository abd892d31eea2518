#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace tarnveil {

// The system folder dialog: "zenity --file-selection --directory" as a child process, started by its argument
// vector (no shell). A reader thread waits for the answer and posts it to the main thread as one SDL event of
// the given type, whose data1 is the chosen path copied with SDL_strdup, or null when the dialog was cancelled
// or failed. The receiver frees the copy with SDL_free.
class FolderDialog {
public:
    explicit FolderDialog(std::uint32_t eventType) : eventType_(eventType) {}
    ~FolderDialog() { close(); }
    FolderDialog(const FolderDialog&) = delete;
    FolderDialog& operator=(const FolderDialog&) = delete;

    // Starts the dialog unless one is open. False when zenity cannot be started; then no event follows.
    bool open();
    bool isOpen() const { return reader_.joinable(); }
    // After its event arrived: waits for the reader, which ends right after posting.
    void answered();
    // Ends an open dialog and waits for its reader; answers not yet handled are dropped and freed.
    void close();

private:
    struct Child {
        std::mutex lock;
        pid_t pid = -1;
        bool reaped = false;
    };
    std::uint32_t eventType_;
    std::shared_ptr<Child> child_;
    std::thread reader_;
};

} // namespace tarnveil
