/*
 * Drives SDLGamepad with virtual controllers, first alone and then inside the shell. A VirtualPad
 * sets raw buttons and axes, SDL turns them into controller state, and a poll compares that state
 * with the tracker's to give change events and a stick position. The shell tests check what of
 * this arrives as movement modifiers in the InputRouter, depending on a running game, focus and
 * which pad is plugged in. The background-events hint is needed throughout, since the test window
 * never gets focus.
 */
#include "sdl/SDLGamepad.hpp"

#include <SDL.h>

#include <gtest/gtest.h>

#include "core/world/GameSession.hpp"
#include "core/world/World.hpp"
#include "host/InputRouter.hpp"
#include "tests/sdl/ShellFixture.hpp"

namespace tarnveil {
namespace {

using shelltest::ShellTest;

// A virtual controller that SDL reports like a real one of the given make.
class VirtualPad {
public:
    // If attaching or opening fails, the joystick stays null and attached() is false, so tests
    // assert that first.
    VirtualPad(std::uint16_t vendor, std::uint16_t product) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.vendor_id = vendor;
        desc.product_id = product;
        desc.name = "Test Pad";
        index_ = SDL_JoystickAttachVirtualEx(&desc);
        if (index_ >= 0) joystick_ = SDL_JoystickOpen(index_);
        if (joystick_) id_ = SDL_JoystickInstanceID(joystick_);
        // A centred pad: triggers read back as (raw + 32768) / 2.
        axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
        axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    }
    ~VirtualPad() { detach(); }
    // Device indices shift as pads come and go, so the pad is looked up by its instance id. The
    // loop ends right after detaching, since the list has changed. A second call does nothing,
    // which lets a test detach before the destructor does.
    void detach() {
        if (!joystick_) return;
        SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id_) {
                SDL_JoystickDetachVirtual(i);
                break;
            }
    }
    void button(SDL_GameControllerButton which, bool down) {
        SDL_JoystickSetVirtualButton(joystick_, which, down ? 1 : 0);
        // A value set on a virtual joystick only shows in SDL's state after an update.
        SDL_JoystickUpdate();
    }
    void axis(SDL_GameControllerAxis which, std::int16_t value) {
        SDL_JoystickSetVirtualAxis(joystick_, which, value);
        SDL_JoystickUpdate();
    }
    bool attached() const { return joystick_ != nullptr; }
    SDL_JoystickID id() const { return id_; }

private:
    int index_ = -1;
    SDL_Joystick* joystick_ = nullptr;
    // Kept after closing, so that detach and the tests can still tell the pads apart.
    SDL_JoystickID id_ = -1;
};

class GamepadTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Makes SDL report face buttons by position and not by printed letter, so the bottom
        // button is the same one on each make and only its label differs.
        SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
        // The dummy driver's window never has keyboard focus, and SDL ignores pad input without it otherwise.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    }
};

TEST_F(GamepadTest, FaceButtonLabelsFollowThePadsMake) {
    struct Case {
        std::uint16_t vendor, product;
        std::array<const char*, 4> faces; // a, b, x, y
    };
    // The third pad prints A and B, and X and Y, the other way round from the first, so its bottom
    // button is labelled B.
    const Case cases[] = {
        {0x045e, 0x02ea, {"A", "B", "X", "Y"}},
        {0x054c, 0x09cc, {"Cross", "Circle", "Square", "Triangle"}},
        {0x057e, 0x2009, {"B", "A", "Y", "X"}},
    };
    for (const Case& c : cases) {
        // Lives for one round only, so the pad of the round before is gone when openFirstGamepad
        // looks.
        VirtualPad device(c.vendor, c.product);
        ASSERT_TRUE(device.attached()) << SDL_GetError();
        SDLGamepad pad;
        pad.openFirstGamepad();
        ASSERT_TRUE(pad.isOpen());
        const PadButton faces[] = {PadButton::a, PadButton::b, PadButton::x, PadButton::y};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(pad.label(faces[i]), c.faces[static_cast<std::size_t>(i)]) << c.product;
        EXPECT_EQ(pad.label(PadButton::leftShoulder), "Left Shoulder");
        pad.close();
    }
    // With no pad open there is no make to follow, and the label is the button's general title.
    SDLGamepad none;
    EXPECT_EQ(none.label(PadButton::a), std::string(title(PadButton::a)));
}

TEST_F(GamepadTest, SamplesReadButtonsTriggersDPadAndStick) {
    VirtualPad device(0x045e, 0x02ea);
    ASSERT_TRUE(device.attached()) << SDL_GetError();
    SDLGamepad pad;
    pad.openFirstGamepad();
    ASSERT_TRUE(pad.isOpen());

    // A trigger at 16384 is not pressed, at 16385 it is (SDL scales the raw axis onto the trigger's range).
    const auto setTrigger = [&](int reading) {
        // Tries raw values around the centre until SDL reports the wanted reading, so the test
        // does not depend on SDL's rounding. By the formula above, raw 0 reads 16384 and raw 2
        // reads 16385.
        for (int raw = -8; raw <= 8; ++raw) {
            device.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, static_cast<std::int16_t>(raw));
            if (SDL_GameControllerGetAxis(pad.pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) == reading) return true;
        }
        return false;
    };
    ASSERT_TRUE(setTrigger(16384));
    EXPECT_TRUE(pad.poll().events.empty());
    ASSERT_TRUE(setTrigger(16385));
    EXPECT_EQ(pad.poll().events,
              (std::vector<PadTracker::Event>{PadTracker::ButtonChange{PadButton::rightTrigger, true}}));
    device.button(SDL_CONTROLLER_BUTTON_BACK, true);
    // Only the new press is reported; the trigger is still held but has not changed since the last
    // poll.
    EXPECT_EQ(pad.poll().events, (std::vector<PadTracker::Event>{PadTracker::ButtonChange{PadButton::options, true}}));

    // The stick fully up is exactly 1; the D-pad overrides it.
    device.axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
    auto sample = pad.poll();
    // SDL's vertical axis is negative upwards, so the sample turns the sign round.
    EXPECT_EQ(sample.y, 1.0);
    EXPECT_EQ(sample.x, 0.0);
    device.button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    device.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    sample = pad.poll();
    EXPECT_EQ(std::make_pair(sample.x, sample.y), std::make_pair(1.0, -1.0));
    device.button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false);
    device.button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    sample = pad.poll();
    EXPECT_EQ(std::make_pair(sample.x, sample.y), std::make_pair(1.0, 1.0));
    EXPECT_EQ(pad.tracker.direction(), "forwardRight");
    device.button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    sample = pad.poll();
    // Up and down together cancel out to 0. The stick is still fully up, so a 0 here also shows
    // that the D-pad keeps overriding it.
    EXPECT_EQ(std::make_pair(sample.x, sample.y), std::make_pair(1.0, 0.0));
}

// The tracker follows the pad at each poll, while the router gets the changes only with a game
// running and the window focused.
TEST_F(GamepadTest, SamplesReachTheGameOnlyWhileItRunsFocused) {
    VirtualPad device(0x045e, 0x02ea);
    ASSERT_TRUE(device.attached()) << SDL_GetError();
    make();
    shell->pad.openFirstGamepad();
    ASSERT_TRUE(shell->pad.isOpen());
    device.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    shell->pollGamepad(1.0 / 60.0); // no game: dropped
    EXPECT_EQ(shell->input->padMods(), 0);
    EXPECT_TRUE(shell->pad.tracker.held().contains(PadButton::rightTrigger));

    // The first shell had no game; it is shut down before a second one is built on a real game
    // folder.
    shell->shutdown();
    gameFolder = fixtures::GameBuilder::smallGame().build();
    make({{"TARNVEIL_DATA", gameFolder->path().string()}});
    shell->start();
    ASSERT_TRUE(shell->pad.isOpen());
    shell->focused = false;
    shell->pollGamepad(1.0 / 60.0);
    EXPECT_EQ(shell->input->padMods(), 0) << "unfocused: dropped, though the tracker took the press";
    shell->focused = true;
    // The tracker already holds the trigger from the unfocused poll, so holding it on would give
    // no new event. It has to be released and pressed again, with a poll after each.
    device.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    shell->pollGamepad(1.0 / 60.0);
    device.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    shell->pollGamepad(1.0 / 60.0);
    EXPECT_NE(shell->input->padMods(), 0) << "run is held";
}

TEST_F(GamepadTest, UnpluggingReleasesWhatIsHeldAndOpensAnotherPad) {
    VirtualPad first(0x045e, 0x02ea);
    VirtualPad second(0x054c, 0x09cc);
    ASSERT_TRUE(first.attached() && second.attached()) << SDL_GetError();
    startOn(fixtures::GameBuilder::smallGame());
    ASSERT_TRUE(shell->pad.isOpen());
    // Which of the two pads the shell opens is left to SDL, so the test asks and assigns the roles
    // from the answer.
    const SDL_JoystickID opened = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(shell->pad.pad));
    VirtualPad& held = opened == first.id() ? first : second;
    VirtualPad& other = opened == first.id() ? second : first;
    held.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    shell->pollGamepad(1.0 / 60.0);
    ASSERT_NE(shell->input->padMods(), 0);

    // The events are made by hand and given straight to the shell, so the test decides exactly
    // when a removal is noticed.
    SDL_Event removed{};
    removed.type = SDL_CONTROLLERDEVICEREMOVED;
    removed.cdevice.which = other.id(); // not the open pad: nothing happens
    shell->handle(removed);
    EXPECT_NE(shell->input->padMods(), 0);

    // Detached before the event is handled, so the search for another pad cannot find this one
    // again.
    held.detach();
    removed.cdevice.which = opened;
    shell->handle(removed);
    // No poll runs in between, so handling the removal must itself release the held trigger.
    EXPECT_EQ(shell->input->padMods(), 0);
    ASSERT_TRUE(shell->pad.isOpen());
    EXPECT_EQ(SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(shell->pad.pad)), other.id());
}

} // namespace
} // namespace tarnveil
