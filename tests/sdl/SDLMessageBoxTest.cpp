/*
 * Checks how SDLMessageBox::show fills an SDL_MessageBoxData, chooses its parent window and turns
 * SDL's result into an answer. No real box opens: each test passes a callable that takes the place
 * of SDL's show function, records what it is given, writes the pressed button's id and returns 0
 * for success or -1 for failure. The fixture still starts SDL's video subsystem and creates a
 * window, so that the parent is a real SDL_Window pointer.
 */
#include "sdl/SDLMessageBox.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tarnveil {
namespace {

class SDLMessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("Tarnveil", 0, 0, 320, 200, 0);
        ASSERT_NE(window, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so window can still be
        // null here.
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }

    SDL_Window* window = nullptr;
};

// Some X servers cannot draw SDL's own box over the window, while the same box without a parent is shown another
// way: the box is tried again without its parent before the caller hears that none could be shown.
TEST_F(SDLMessageBoxTest, ABoxThatFailsOverTheWindowIsTriedAgainWithoutIt) {
    struct Case {
        const char* name;
        SDL_Window* parent;
        bool failsOverWindow;
        bool failsAlone;
        int pressed;
        // Empty means that no box could be shown. That is different from -1, which is a box that
        // was shown and closed without a button.
        std::optional<int> answer;
        std::vector<SDL_Window*> parents;
    };
    const Case cases[] = {
        {"shown over the window", window, false, false, 1, 1, {window}},
        {"closed without a button", window, false, false, -1, -1, {window}},
        {"shown only without the window", window, true, false, 0, 0, {window, nullptr}},
        {"shown in neither way", window, true, true, 0, std::nullopt, {window, nullptr}},
        {"no parent to drop", nullptr, false, true, 0, std::nullopt, {nullptr}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SDL_Window*> parents;
        std::vector<std::string> texts;
        const auto fake = [&](const SDL_MessageBoxData* box, int* pressed) {
            parents.push_back(box->window);
            texts.push_back(box->message);
            // A failed attempt leaves *pressed untouched. In "shown only without the window" the
            // first call has a parent and returns -1, the second has none and reports button 0, so
            // parents ends as {window, nullptr}.
            if (box->window ? c.failsOverWindow : c.failsAlone) return -1;
            *pressed = c.pressed;
            return 0;
        };
        EXPECT_EQ(SDLMessageBox::show(c.parent, "Which folder?", {"Choose Folder\u2026", "Quit"}, false, fake),
                  c.answer);
        EXPECT_EQ(parents, c.parents);
        // One text is recorded per attempt, so a second attempt must carry the same message as the
        // first.
        EXPECT_EQ(texts, std::vector<std::string>(c.parents.size(), "Which folder?"));
    }
}

// Return presses the first button and Escape the last; a single button takes both.
TEST_F(SDLMessageBoxTest, ReturnPressesTheFirstButtonAndEscapeTheLast) {
    struct Seen {
        Uint32 flags = 0;
        std::string title;
        std::vector<std::pair<int, Uint32>> buttons;
    };
    const auto seen = [&](const std::vector<std::string>& titles, bool warning) {
        Seen out;
        SDLMessageBox::show(window, "text", titles, warning, [&](const SDL_MessageBoxData* box, int* pressed) {
            out.flags = box->flags;
            out.title = box->title;
            for (int i = 0; i < box->numbuttons; ++i) {
                // The texts are compared inside the callback, while the box data is certainly
                // alive; only copies of the ids and flags leave it.
                EXPECT_EQ(std::string(box->buttons[i].text), titles[static_cast<std::size_t>(i)]);
                out.buttons.emplace_back(box->buttons[i].buttonid, box->buttons[i].flags);
            }
            *pressed = 0;
            return 0;
        });
        return out;
    };
    const Uint32 returnKey = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, escapeKey = SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    const Seen question = seen({"Choose Folder\u2026", "Quit"}, false);
    EXPECT_EQ(question.flags, static_cast<Uint32>(SDL_MESSAGEBOX_INFORMATION));
    EXPECT_EQ(question.title, "Tarnveil");
    EXPECT_EQ(question.buttons, (std::vector<std::pair<int, Uint32>>{{0, returnKey}, {1, escapeKey}}));
    const Seen warning = seen({"OK"}, true);
    EXPECT_EQ(warning.flags, static_cast<Uint32>(SDL_MESSAGEBOX_WARNING));
    EXPECT_EQ(warning.buttons, (std::vector<std::pair<int, Uint32>>{{0, returnKey | escapeKey}}));
}

} // namespace
} // namespace tarnveil
