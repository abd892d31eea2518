#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarnveil {

// The running game as the host's input router sees it: DOS scan codes and the game's modifier bits (12 Shift,
// 48 Control, 192 Alt), and named controls for the options dialog and the monitor screens. The World implements
// it with its own operations of the same names.
class GameInput {
public:
    virtual ~GameInput() = default;

    // The game wants raw keystrokes. Kept by the game itself; the router only reads it.
    bool keyboardCaptured = false;

    // The dialog exists and has not closed.
    virtual bool isOptionsOpen() const = 0;
    virtual bool isMonitorRunning() const = 0;
    virtual bool flicOpen() const = 0;

    virtual void keyDown(std::int64_t scan, std::int64_t mods) = 0;
    virtual void keyUp(std::int64_t scan, std::optional<std::int64_t> mods) = 0;
    // A whole keystroke.
    virtual void keyEvent(std::int64_t scan, std::int64_t mods) = 0;
    virtual void setKeyMods(std::int64_t mods) = 0;
    virtual void releaseKeys() = 0;

    virtual std::optional<std::string> optionKey(const std::string& name) = 0;
    // Picture pixels 0-319, 0-199.
    virtual std::optional<std::string> optionPointerMove(std::int64_t x, std::int64_t y) = 0;
    virtual void optionMouseDown() = 0;
    virtual void optionMouseUp() = 0;
    virtual std::optional<std::string> optionRightClick() = 0;

    virtual void monitorKey(const std::string& name) = 0;
    virtual void monitorPointerMove(std::int64_t x, std::int64_t y) = 0;
    virtual void monitorMouseDown() = 0;
    virtual void monitorMouseUp() = 0;
    virtual void monitorRightClick() = 0;
};

} // namespace tarnveil
