#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "host/KeyBindings.hpp"
#include "host/PadBindings.hpp"

namespace tarnveil {

class GameInput;

// One key event of the front end, by USB HID keyboard usage.
struct KeyEvent {
    // `modifiers`: a modifier key's change reported on its own, as some platforms do.
    enum class Kind { down, up, modifiers };

    KeyEvent(std::uint16_t usage = 0, Kind kind = Kind::down, bool isRepeat = false, bool command = false,
             std::optional<bool> modifierDown = std::nullopt)
        : usage(usage), kind(kind), isRepeat(isRepeat), command(command), modifierDown(modifierDown) {}

    std::uint16_t usage;
    Kind kind;
    bool isRepeat;
    // A system command key (Windows or Command) is held.
    bool command;
    // For `modifiers` events: whether the key named by `usage` is now down.
    std::optional<bool> modifierDown;

    bool operator==(const KeyEvent&) const = default;
};

enum class PointerPhase { move, down, up, rightDown };

// Turns the player's keyboard, pointer and gamepad into calls on the running game: the one place where HID usages
// become DOS scan codes and the game's modifier bits. Main thread only. Every `world` may be absent (no game
// running) where the router's own state still changes; where it is required it is a reference.
class InputRouter {
public:
    struct Point {
        std::int64_t x = 0, y = 0;
        bool operator==(const Point&) const = default;
    };
    struct Remainder {
        double x = 0, y = 0;
    };

    InputRouter() = default;

    const KeyBindings& bindings() const { return bindings_; }
    const PadBindings& padBindings() const { return padBindings_; }
    const std::set<std::uint16_t>& heldKeys() const { return heldKeys_; }
    std::int64_t padMods() const { return padMods_; }
    const Point& pointerPosition() const { return pointerPosition_; }
    bool pointerHeld() const { return pointerHeld_; }
    const Remainder& pointerRemainder() const { return pointerRemainder_; }
    // The modifier mask sent with every key call: held keys' modifier controls and the pad's.
    std::int64_t pcMods() const;

    // Extension points for a front end; nothing here sets them.
    std::function<void()> onPlayKeyDown;
    std::function<void()> onOptionsAction;

    void releaseAll(GameInput* world);
    // Forgets the held keys (not the pad's modifiers).
    void setBindings(const KeyBindings& bindings, GameInput* world);
    // Forgets the pad's modifiers (not the held keys).
    void setPadBindings(const PadBindings& padBindings, GameInput* world);
    // Forgets held keys the platform reports up; a key missing from `down` stays.
    void dropReleasedModifiers(const std::map<std::uint16_t, bool>& down, GameInput* world);

    void handleKey(const KeyEvent& event, GameInput* world);
    // No cut-scene, and the options dialog or a monitor screen is open.
    static bool padDrivesPointer(const GameInput& world);
    void handlePad(const PadTracker::Event& event, GameInput& world);
    // Picture pixels, both absent when the pointer is outside the picture.
    void handlePointer(std::optional<std::int64_t> x, std::optional<std::int64_t> y, PointerPhase phase,
                       GameInput* world);
    // One gamepad sample of the stick (x to the right, y upwards) moving the pointer over a screen.
    void movePointerWithPad(double dx, double dy, GameInput& world);
    void releasePointer(GameInput* world);

private:
    void releaseStaleKeys(GameInput* world);
    void applyControl(const KeyBindings::Control& control, bool down, GameInput& world);
    void releaseBoundControl(PadButton button, GameInput& world);

    KeyBindings bindings_;
    PadBindings padBindings_;
    std::set<std::uint16_t> heldKeys_;
    std::int64_t padMods_ = 0;
    Point pointerPosition_{160, 100};
    bool pointerHeld_ = false;
    Remainder pointerRemainder_;
};

} // namespace tarnveil
