/*
 * Stands in for the game behind the GameInput interface, so that code which routes input can be
 * tested alone. Event methods append a line of text to one shared list, and the state queries
 * answer from plain flags. A test sets the flags, sends its input and compares the list, which
 * take() hands over and leaves empty for the next step.
 */
#pragma once

#include <string>
#include <vector>

#include "core/world/GameInput.hpp"

namespace tarnveil::fixtures {

// A game that only records what it is asked, as "keyDown 72 12", "keyUp 72 none", "optionKey ESCAPE",
// "monitorPointerMove 3 4" and so on; its state flags are set by the test.
class RecordingGameInput : public GameInput {
public:
    // Events do not change these flags: optionKey("ESCAPE") leaves isOptionsOpen() as it was. The
    // flags are also independent, so a test may set several at once to see which one the caller
    // heeds first.
    bool optionsOpen = false;
    bool monitorRunning = false;
    bool flic = false;
    // One list for all methods, so the order between key, pointer and button calls can be checked
    // as well.
    std::vector<std::string> calls;

    // Queries leave no line, so expected lists do not depend on how often the caller asks.
    bool isOptionsOpen() const override { return optionsOpen; }
    bool isMonitorRunning() const override { return monitorRunning; }
    bool flicOpen() const override { return flic; }

    void keyDown(std::int64_t scan, std::int64_t mods) override { record("keyDown", scan, mods); }
    // Formats its own line because the modifiers may be absent; that is written as "none" and
    // stays distinct from a real 0.
    void keyUp(std::int64_t scan, std::optional<std::int64_t> mods) override {
        calls.push_back("keyUp " + std::to_string(scan) + " " + (mods ? std::to_string(*mods) : "none"));
    }
    void keyEvent(std::int64_t scan, std::int64_t mods) override { record("keyEvent", scan, mods); }
    void setKeyMods(std::int64_t mods) override { calls.push_back("setKeyMods " + std::to_string(mods)); }
    void releaseKeys() override { calls.push_back("releaseKeys"); }
    std::optional<std::string> optionKey(const std::string& name) override {
        calls.push_back("optionKey " + name);
        // A fixed text and not an empty optional, so the caller gets a present value whatever name
        // it passed.
        return "ignored";
    }
    std::optional<std::string> optionPointerMove(std::int64_t x, std::int64_t y) override {
        record("optionPointerMove", x, y);
        return "ignored";
    }
    void optionMouseDown() override { calls.push_back("optionMouseDown"); }
    void optionMouseUp() override { calls.push_back("optionMouseUp"); }
    std::optional<std::string> optionRightClick() override {
        calls.push_back("optionRightClick");
        return "ignored";
    }
    void monitorKey(const std::string& name) override { calls.push_back("monitorKey " + name); }
    void monitorPointerMove(std::int64_t x, std::int64_t y) override { record("monitorPointerMove", x, y); }
    void monitorMouseDown() override { calls.push_back("monitorMouseDown"); }
    void monitorMouseUp() override { calls.push_back("monitorMouseUp"); }
    void monitorRightClick() override { calls.push_back("monitorRightClick"); }

    // The calls so far, forgotten.
    std::vector<std::string> take() { return std::exchange(calls, {}); }

private:
    // The numbers keep the order of the caller's parameters, scan before modifiers and x before y.
    // Negative values keep their sign, so a move to (-1, 4) ends in "-1 4".
    void record(const char* name, std::int64_t a, std::int64_t b) {
        calls.push_back(std::string(name) + " " + std::to_string(a) + " " + std::to_string(b));
    }
};

} // namespace tarnveil::fixtures
