/*
 * Drives a MonitorScreen with pointer, button and key input and checks both its fields and the
 * events it reports. Input calls start hovers, presses and glides, update() moves these on by one
 * tick, and poll() hands out the resulting labels and waits. Reports stay pending until polled, so
 * a test that expects a press label first takes the highlight left by the hover. The number of
 * pointer frames sets the timing: with four a press is animated and input is off meanwhile, with
 * none or two it acts at once.
 */
#include "core/screens/MonitorScreen.hpp"

#include <gtest/gtest.h>

#include "tests/core/screens/MonitorFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;
using State = MonitorScreen::State;
using Point = MonitorScreen::Point;
using Poll = MonitorScreen::PollResult;

namespace {

// TERM with a pointer of `pointerFrames` frames (none without POINTER.CAM), YESB a push and NOOB a toggle button.
struct Term {
    // Declared before the screen because members are destroyed in reverse order: the folder the
    // screen was built on outlives it.
    std::unique_ptr<TempGameFolder> folder;
    std::unique_ptr<MonitorScreen> screen;

    // Four frames give an animated press; pass 0 or 2 where the press has to take effect inside
    // mouseDown().
    explicit Term(std::size_t pointerFrames = 4) {
        folder = monitorGame([&](GameBuilder& g) {
            g.monitors.push_back(termScreen());
            if (pointerFrames > 0) g.pointers["POINTER"] = MonitorWriter::pointer(pointerFrames);
            g.monitorTexts["E"] = {{"LOG", "[A] one [B] two [C] three"}};
        });
        screen = std::make_unique<MonitorScreen>("TERM", folder->folder());
        // The last argument picks the behaviour on release: with 0 the button comes back up, with
        // 1 each click flips it.
        screen->defineButton("YESB", "Yes", 0, 0);
        screen->defineButton("NOOB", "No", 0, 1);
    }

    MonitorScreen& operator*() { return *screen; }
    MonitorScreen* operator->() { return screen.get(); }

    void ticks(int n) {
        for (int i = 0; i < n; ++i) screen->update();
    }
    // Every event poll() gives until it has nothing, waits included.
    std::vector<Poll> drain() {
        std::vector<Poll> events;
        // The limit is needed because a press that is still held yields REPEAT events without end.
        for (int i = 0; i < 10; ++i) {
            Poll p = screen->poll();
            // Only an empty label with zero wait means nothing is left; an empty label with a wait
            // of 10 is the pause before repeats and is kept.
            if (!p.label && p.wait == 0) break;
            events.push_back(p);
        }
        return events;
    }
};

} // namespace

TEST(MonitorScreenPointerTest, MovesAreClampedAndIgnoredWhileAPressAnimates) {
    Term t;
    // The pointer's range is x 0 to 319 and y 14 to 199, so the top limit is not zero: (-5, 3)
    // lands on (0, 14).
    for (const auto& [to, at] : std::vector<std::pair<Point, Point>>{
             {{-5, 3}, {0, 14}}, {{400, 250}, {319, 199}}, {{25, 35}, {25, 35}}, {{0, 14}, {0, 14}}}) {
        t->pointerMove(to.x, to.y);
        EXPECT_EQ(t->pointer, at);
    }
    t->pointerMove(150, 150);
    // The false result says only that no button was hit. The press animation starts all the same
    // and turns input off, which is why the next move is dropped.
    EXPECT_FALSE(t->mouseDown()); // nothing under the pointer
    EXPECT_FALSE(t->inputEnabled);
    t->pointerMove(30, 40);
    EXPECT_EQ(t->pointer, (Point{150, 150}));
}

TEST(MonitorScreenPointerTest, HoverHighlightsButtonAndLabel) {
    Term t;
    const auto yes = t->element("YESB"), yesLabel = t->element("YESL"), no = t->element("NOOB");
    t->pointerMove(30, 35);
    EXPECT_EQ(t->hovered, "YESB");
    EXPECT_EQ(t->focus, "YESB");
    EXPECT_EQ(yes->state, State::highlight);
    EXPECT_EQ(yesLabel->state, State::highlight);
    EXPECT_EQ(t->poll(), (Poll{"YESB_HIGHLIGHT", 0}));
    EXPECT_EQ(t->poll(), (Poll{std::nullopt, 0}));
    t->pointerMove(31, 36); // same button: nothing new
    EXPECT_EQ(t->highlightPending, "");

    // A selected button must keep that fact through a hover: it goes to selectedHighlight and back
    // to selected, not to normal.
    no->state = State::selected;
    t->pointerMove(110, 35);
    EXPECT_EQ(yes->state, State::normal);
    EXPECT_EQ(yesLabel->state, State::normal);
    EXPECT_EQ(no->state, State::selectedHighlight);
    t->pointerMove(200, 150);
    EXPECT_EQ(no->state, State::selected);
    EXPECT_EQ(t->hovered, std::nullopt);
    // Leaving a button clears the hover but not the focus.
    EXPECT_EQ(t->focus, "NOOB");

    int calls = 0;
    // The override replaces the built-in hover handling, so YESB stays normal although the pointer
    // is over it.
    t->hoverOverride = [&calls] { ++calls; };
    t->pointerMove(30, 35);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(yes->state, State::normal);
}

TEST(MonitorScreenPointerTest, PressAnimatesThroughTheFramesAndReportsTheButton) {
    Term t; // four pointer frames: a press interval of (2 + 14) / 4 = 4 clock units, two ticks a frame
    t->pointerMove(30, 35);
    // Takes the pending highlight so that the first poll after the press returns the button label.
    t->poll();
    EXPECT_TRUE(t->mouseDown());
    EXPECT_FALSE(t->inputEnabled);
    EXPECT_EQ(t->pointerState, 1);
    std::vector<std::int64_t> frames;
    // Frame 1 gives way to 2 on the second tick and to 3 on the fourth; the fifth tick finds the
    // last frame finished and runs the press action.
    for (int i = 0; i < 5; ++i) {
        t->update();
        frames.push_back(t->pointerFrame);
    }
    EXPECT_EQ(frames, (std::vector<std::int64_t>{1, 2, 2, 3, 3}));
    EXPECT_EQ(t->pointerState, 2); // the press action ran on the fifth tick
    EXPECT_EQ(t->captured, "YESB");
    EXPECT_EQ(t->element("YESB")->state, State::selected);
    EXPECT_EQ(t->element("YESL")->state, State::selected);
    t->update();
    EXPECT_EQ(t->pointerState, 0); // rests pressed, input still off
    EXPECT_FALSE(t->inputEnabled);

    // A held button reports once, then gives a bare wait of 10, then repeats at every poll until
    // the release.
    EXPECT_EQ(t->poll(), (Poll{"YESB_BUTTON", 1}));
    EXPECT_EQ(t->poll(), (Poll{std::nullopt, 10}));
    EXPECT_EQ(t->poll(), (Poll{"YESB_REPEAT", 1}));
    EXPECT_EQ(t->poll(), (Poll{"YESB_REPEAT", 1}));

    // The hold is already over, so the release acts inside this call instead of being put off.
    t->mouseUp();
    EXPECT_TRUE(t->inputEnabled);
    EXPECT_EQ(t->mouseWarp, (Point{30, 35}));
    EXPECT_EQ(t->element("YESB")->state, State::normal); // a push button comes back up
    EXPECT_EQ(t->poll(), (Poll{"YESB_RELEASED", 0}));
    EXPECT_EQ(t->poll(), (Poll{std::nullopt, 0}));
    frames.clear();
    for (int i = 0; i < 5; ++i) {
        t->update();
        frames.push_back(t->pointerFrame);
    }
    // The release plays the same frames backwards at the same two ticks a frame and comes to rest
    // on frame 1.
    EXPECT_EQ(frames, (std::vector<std::int64_t>{3, 2, 2, 1, 1}));
    EXPECT_EQ(t->pointerState, 0);
}

TEST(MonitorScreenPointerTest, AClickShorterThanAPollStillReportsButtonThenReleased) {
    Term t;
    t->pointerMove(30, 35);
    t->mouseDown();
    t.ticks(2);
    // Only two of the five ticks before the press action have passed. Releasing now would lose the
    // press, so the wish is stored; the action runs on tick five and the release follows on tick
    // six.
    t->mouseUp(); // during the animation: waits for the hold to end
    EXPECT_TRUE(t->releasePending);
    t.ticks(4);
    EXPECT_EQ(t->pointerState, -1);
    EXPECT_EQ(t->pointerFrame, 2); // the first step back comes with the end of the hold
    // Both labels survive although nothing was polled in between, and no REPEAT appears because
    // the button is already up.
    EXPECT_EQ(t.drain(), (std::vector<Poll>{{"YESB_HIGHLIGHT", 0}, {"YESB_BUTTON", 1}, {"YESB_RELEASED", 0}}));
}

TEST(MonitorScreenPointerTest, ToggleButtonsFlip) {
    Term t(0); // no pointer frames: presses and releases act at once
    t->pointerMove(110, 35);
    // The first click leaves the toggle selected, the second returns it to normal.
    for (State expected : {State::selected, State::normal}) {
        EXPECT_TRUE(t->mouseDown());
        t->mouseUp();
        EXPECT_EQ(t->element("NOOB")->state, expected);
        EXPECT_EQ(t->element("NOOL")->state, expected); // defining the button made its label active
    }
    // Two clicks give only one BUTTON and one RELEASED: pending reports are not a queue, and a
    // second unpolled click adds no further events.
    EXPECT_EQ(t.drain(), (std::vector<Poll>{{"NOOB_HIGHLIGHT", 0}, {"NOOB_BUTTON", 1}, {"NOOB_RELEASED", 0}}));
}

TEST(MonitorScreenPointerTest, TwoFramePointerPressesAtOnceAndReleasesOnTheNextTick) {
    Term t(2);
    t->pointerMove(30, 35);
    EXPECT_TRUE(t->mouseDown());
    EXPECT_EQ(t->captured, "YESB");
    EXPECT_TRUE(t->inputEnabled);
    t->mouseUp();
    // The release action has already run and cleared the capture; only the pointer's frame still
    // needs a tick to return.
    EXPECT_EQ(t->pointerState, -1);
    EXPECT_EQ(t->captured, std::nullopt);
    t->update();
    EXPECT_EQ(t->pointerState, 0);
    EXPECT_EQ(t->pointerFrame, 1);
}

TEST(MonitorScreenPointerTest, HiddenPointerRefusesPresses) {
    Term t;
    // Frame 0 hides the pointer. Hovering still works, but a press must not start, and the
    // mouseUp() after it must not begin a release.
    t->pointerFrame = 0;
    t->pointerMove(30, 35);
    EXPECT_FALSE(t->mouseDown());
    EXPECT_EQ(t->pointerState, 0);
    t->mouseUp();
    EXPECT_EQ(t->pointerState, 0);
    t->inputEnabled = false;
    EXPECT_FALSE(t->mouseDown());
}

TEST(MonitorScreenPointerTest, ScriptFramesOutsideTheAnimationStillEndIt) {
    // A press whose frame a script sets past the last frame ends, and the screen takes input again.
    Term t;
    t->pointerMove(30, 35);
    t->mouseDown();
    // The last frame is 3, so 9 counts as past the end: a single tick completes the press and
    // still runs its action.
    t->pointerFrame = 9;
    t->update();
    EXPECT_EQ(t->pointerState, 2);
    EXPECT_EQ(t->captured, "YESB");
    t.ticks(2);
    EXPECT_EQ(t->pointerState, 0);
    t->mouseUp();
    EXPECT_TRUE(t->inputEnabled);
    t.ticks(40);
    EXPECT_EQ(t->pointerState, 0);
    EXPECT_EQ(t->pointerFrame, 1);

    // A release whose pointer a script hides ends at once and leaves it hidden.
    t->pointerMove(30, 35);
    t->mouseDown();
    // Eight ticks cover the action on the fifth and the end of the hold on the sixth, so the
    // release below starts at once.
    t.ticks(8);
    t->mouseUp();
    EXPECT_EQ(t->pointerState, -1);
    t->pointerFrame = 0;
    t->update();
    EXPECT_EQ(t->pointerState, 0);
    EXPECT_EQ(t->pointerFrame, 0);
    EXPECT_TRUE(t->inputEnabled);
    t->pointerMove(110, 35);
    EXPECT_EQ(t->hovered, "NOOB");
}

TEST(MonitorScreenPointerTest, PressActionsCanBeReplaced) {
    Term t(0);
    int presses = 0, releases = 0;
    // Refuses the first press and accepts the second, showing that mouseDown() passes on the
    // action's own result.
    t->pressAction = [&] { return ++presses > 1; };
    t->releaseAction = [&] { ++releases; return true; };
    EXPECT_FALSE(t->mouseDown());
    EXPECT_TRUE(t->mouseDown());
    t->mouseUp();
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(releases, 1);
    // Stays empty because the replacements took over the whole press and neither sets a label.
    EXPECT_EQ(t->pressed, "");
}

TEST(MonitorScreenPointerTest, RightClickIsAnEscapeThatRepeats) {
    Term t;
    // No release follows a right click, so the repeats go on until another press takes its place.
    t->rightClick();
    EXPECT_EQ(t->poll(), (Poll{"ESCAPE_BUTTON", 1}));
    EXPECT_EQ(t->poll(), (Poll{std::nullopt, 10}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(t->poll(), (Poll{"ESCAPE_REPEAT", 1}));
    // The name is put in upper case for the label, and the new press starts again with BUTTON
    // instead of carrying on the repeats.
    t->key("quit");
    EXPECT_EQ(t->poll(), (Poll{"QUIT_BUTTON", 1}));
    t->inputEnabled = false;
    t->key("other");
    t->rightClick();
    EXPECT_EQ(t->pressed, "QUIT");
}

TEST(MonitorScreenPointerTest, EscapeKeyReportsButtonThenReleased) {
    Term t;
    EXPECT_FALSE(t->keyEvent(MonitorScreen::keyEscape, 1, false));
    EXPECT_EQ(t->poll(), (Poll{"ESCAPE_BUTTON", 1}));
    // The number must be the scan code given to keyEvent(), since that is what heldKey remembers.
    t->keyRelease(1);
    EXPECT_EQ(t->poll(), (Poll{"ESCAPE_RELEASED", 0}));
    EXPECT_EQ(t->heldKey, 0);
    EXPECT_EQ(t->poll(), (Poll{std::nullopt, 0}));
}

TEST(MonitorScreenPointerTest, ReturnReleasedBeforeTheSecondFrameIsReleasedByTheNextInput) {
    Term t;
    t->pointerMove(30, 35);
    EXPECT_TRUE(t->keyEvent(MonitorScreen::keyReturn, 28, false));
    EXPECT_EQ(t->heldKey, 28);
    t->keyRelease(28); // still frame 1: the release waits
    EXPECT_EQ(t->heldKey, 28);
    // Ticks alone finish the press but do not pick up the waiting release: the screen rests on the
    // last frame until more input arrives.
    t.ticks(8); // pressed, held, resting on the last frame
    EXPECT_EQ(t->pointerState, 0);
    EXPECT_EQ(t->pointerFrame, 3);
    t->pointerMove(31, 36); // the next input event takes the release up
    EXPECT_EQ(t->heldKey, 0);
    EXPECT_EQ(t->pointerState, -1);
    EXPECT_TRUE(t->inputEnabled);
    EXPECT_EQ(t.drain(), (std::vector<Poll>{{"YESB_HIGHLIGHT", 0}, {"YESB_BUTTON", 1}, {"YESB_RELEASED", 0}}));
}

TEST(MonitorScreenPointerTest, APressThatEndsWhileGlidingSkipsItsAction) {
    Term t;
    t->pointerMove(300, 190);
    EXPECT_TRUE(t->keyEvent(MonitorScreen::keyTab, 15, false)); // focus YESB: glide from far away
    EXPECT_TRUE(t->keyEvent(MonitorScreen::keyReturn, 28, false));
    t->keyRelease(15);
    t->keyRelease(28);
    // Six ticks pass the fifth, where the press action would have run. The glide is still under
    // way then, so nothing is captured.
    t.ticks(6);
    EXPECT_TRUE(t->gliding);
    EXPECT_EQ(t->captured, std::nullopt);
    t.ticks(40);
    // This is the centre of NOOB: 100 + 40 / 2 and 30 + 20 / 2.
    EXPECT_EQ(t->pointer, (Point{120, 40})); // Tab went from the first button to the second
    t->pointerMove(40, 40);
    t.ticks(10);
    for (const Poll& p : t.drain()) {
        // Must be an ASSERT, as the next line reads the label; it also rejects the bare wait that
        // a held press would give.
        ASSERT_TRUE(p.label);
        EXPECT_NE(p.label->find("_HIGHLIGHT"), std::string::npos) << *p.label;
    }
}

TEST(MonitorScreenPointerTest, GlideFollowsTheDriverSteps) {
    Term t;
    t->pointer = {100, 100};
    t->startGlide(110, 120);
    EXPECT_EQ(t->glide->dist, 15); // the rounded-up square root of 10 × 20
    std::vector<Point> path;
    // The steps grow towards the middle and shrink again: y moves by 1, 2, 2, 3, 4, 4, 3 and 1.
    // The eighth tick arrives, and the ninth adds no movement but leaves the glide ended.
    for (int i = 0; i < 9; ++i) {
        t->update();
        path.push_back(t->pointer);
    }
    EXPECT_EQ(path, (std::vector<Point>{{101, 101}, {101, 103}, {103, 105}, {104, 108}, {106, 112}, {108, 116},
                                        {109, 119}, {110, 120}, {110, 120}}));
    EXPECT_FALSE(t->gliding);

    // A straight glide, and targets off the screen clamped.
    t->startGlide(110, -50);
    EXPECT_EQ(t->glide->target, (Point{110, 14}));
    // With no sideways distance the product would be zero, so the length is the plain vertical way
    // from 120 to the clamped 14. The rounding term takes its sign from the direction, hence -50
    // for y.
    EXPECT_EQ(t->glide->dist, 106);
    EXPECT_EQ(t->glide->rounding, (Point{50, -50}));
    t.ticks(60);
    EXPECT_EQ(t->pointer, (Point{110, 14}));
}

TEST(MonitorScreenPointerTest, LongDiagonalGlideWrapsAndJumps) {
    Term t;
    t->pointer = {0, 14};
    t->startGlide(319, 199); // 319 × 185 = 59015 wraps below zero in 16 bits
    // As a signed 16-bit number 59015 becomes -6521, which gives length 0. The first tick then
    // jumps straight to the target, and the glide flag is cleared one tick later.
    EXPECT_EQ(t->glide->dist, 0);
    t->update();
    EXPECT_EQ(t->pointer, (Point{319, 199}));
    EXPECT_TRUE(t->gliding);
    t->update();
    EXPECT_FALSE(t->gliding);
}

TEST(MonitorScreenPointerTest, PressInAListSelectsTheEntryUnderThePointer) {
    Term t(0);
    t->defineList("LSTT", "LOG", {"A", "B", "C"}, {});
    const auto list = t->element("LSTT");
    list->selectable = true;
    list->top = 1;
    // The offset of 9 pixels divided by 9 a line is row 1; adding the first visible entry, 1,
    // gives index 2, which is C.
    t->pointerMove(30, 80 + 9); // row 1 with font 1's 8 + 1 pixel lines: entry top + 1
    EXPECT_FALSE(t->mouseDown());
    EXPECT_EQ(list->selected, 2);
    EXPECT_EQ(t->poll(), (Poll{"C_HIGHLIGHT", 0}));
    EXPECT_FALSE(t->mouseDown()); // already selected: no new highlight
    EXPECT_EQ(t->poll(), (Poll{std::nullopt, 0}));
    // 27 / 9 is row 3, so the index would be 4 while the last entry is 2; the selection must stay
    // as it was.
    t->pointerMove(30, 80 + 27); // beyond the entries
    t->mouseDown();
    EXPECT_EQ(list->selected, 2);
}

TEST(MonitorScreenPointerTest, ListWithoutLoadableFontFallsThroughToButtons) {
    Term t(0);
    // Overwritten before the second screen is built, so that screen finds only the damaged font.
    // Without a usable font the press goes on to the button search, which finds none at (30, 85).
    t.folder->write("DATA/1.FNT", Bytes{1}); // damaged
    auto fresh = std::make_unique<MonitorScreen>("TERM", t.folder->folder());
    fresh->defineList("LSTT", "LOG", {"A"}, {});
    fresh->element("LSTT")->selectable = true;
    fresh->pointerMove(30, 85);
    EXPECT_FALSE(fresh->mouseDown());
    EXPECT_EQ(fresh->element("LSTT")->selected, 0);
}

TEST(MonitorScreenPointerTest, FrameAndStateTogether) {
    Term t;
    t->defineButton("YESB", "Yes", 0, 0);
    for (const auto& [value, state] : std::vector<std::pair<std::int64_t, State>>{
             {4, State::selectedHighlight}, {0, State::invisible}, {6, State::normal}, {-1, State::normal}}) {
        // The value is stored as the frame unchanged, even when it matches no state: 6 and -1 fall
        // back to normal, while 0 makes the button invisible. The label has to follow the button's
        // state each time.
        t->setFrameAndState("YESB", value);
        EXPECT_EQ(t->element("YESB")->frame, value);
        EXPECT_EQ(t->element("YESB")->state, state);
        EXPECT_EQ(t->element("YESL")->state, state);
    }
}
