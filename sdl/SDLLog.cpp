#include "sdl/SDLLog.hpp"

#include <cerrno>
#include <unistd.h>

namespace tarnveil {

namespace {

void writeLine(const std::string& tag, const std::string& text) {
    const std::string line = tag + ": " + text + "\n";
    // One write keeps lines of different threads and processes whole; a pipe may still take it in parts.
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

void SDLLog::info(const std::string& tag, const std::string& text) { writeLine(tag, text); }
void SDLLog::error(const std::string& tag, const std::string& text) { writeLine(tag, text); }

} // namespace tarnveil
