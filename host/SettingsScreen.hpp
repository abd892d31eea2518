#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/audio/MusicArrangement.hpp"
#include "host/KeyBindings.hpp"
#include "host/PadBindings.hpp"

namespace tarnveil {

struct CaptionFont;
class SettingsScreenHost;

// The engine's own settings menu over the running game: window, music, language, readable text and the
// rebinding of keys and pad buttons. It holds only where the player is in the menu; every setting it shows or
// changes goes through the host at that moment. Main thread only.
class SettingsScreen {
  public:
    enum class Page { main, keys, pad };
    enum class Action { up, down, left, right, activate, back, clear };

    // A binding waiting for the next key (for one slot of a control) or pad button.
    struct Capture {
        enum class Kind { key, pad };
        Kind kind = Kind::key;
        std::string controlID;
        std::int64_t slot = 0; // 0 for a pad capture

        static Capture key(std::string id, std::int64_t slot) { return {Kind::key, std::move(id), slot}; }
        static Capture pad(std::string id) { return {Kind::pad, std::move(id), 0}; }
        bool isKey() const { return kind == Kind::key; }
        bool isPad() const { return kind == Kind::pad; }
        bool operator==(const Capture&) const = default;
    };

    struct Colour {
        std::uint8_t r = 0, g = 0, b = 0;
        bool operator==(const Colour&) const = default;
    };

    static constexpr const char* fontFile = "DATA/SMALL.FNT";
    static constexpr std::array<const char*, 3> pageTitles{"Settings", "Keyboard Controls", "Controller"};
    static constexpr std::array<const char*, 9> mainRows{"Full Screen",
                                                         "Aspect Ratio",
                                                         "Music",
                                                         "Mute",
                                                         "Language",
                                                         "Readable Text",
                                                         "Keyboard Controls\u2026",
                                                         "Controller\u2026",
                                                         "Done"};
    static constexpr std::array<const char*, 3> languageCycle{"E", "G", "F"};
    static constexpr std::array<std::optional<MusicArrangement>, 3> musicCycle{
        MusicArrangement::generalMIDI, MusicArrangement::adlib, std::nullopt};
    static constexpr const char* resetRow = "Reset to Defaults";
    static constexpr const char* backRow = "Back";
    static constexpr const char* refusedKey = "That key can\u2019t be used.";
    static constexpr const char* padHint = "D-pad: choose   A: select   B: back";
    static constexpr const char* keyHint = "Arrows: choose and change   Enter: select   Esc: back";

    static constexpr std::size_t frameBytes = 320 * 200 * 4;
    static constexpr Colour barColour{28, 48, 104};
    static constexpr Colour slotColour{60, 92, 168};
    static constexpr Colour brightText{255, 255, 255};
    static constexpr Colour dimText{176, 184, 200};

    // The controls a pad button can be bound to: every control but the stick directions, in table order.
    static const std::vector<const KeyBindings::Control*>& padControls();
    // "E" English, "G" Deutsch, "F" Français.
    static const std::vector<std::pair<std::string, std::string>>& languageNames();

    // `shellKeys`: usages the front end keeps for itself; they can never be bound.
    SettingsScreen(std::shared_ptr<SettingsScreenHost> host, std::set<std::uint16_t> shellKeys);

    void open();
    void close();
    std::int64_t rowCount() const;
    // The control of a row of the keys or pad page; none on the main page and for the last two rows.
    const KeyBindings::Control* control(std::int64_t row) const;
    void handle(Action action);
    // A key pressed while a key capture runs.
    void captureKey(std::uint16_t usage);
    // A pad button pressed while a pad capture runs.
    void capturePad(PadButton button);
    // Draws the overlay over a 320 × 200 RGBA frame (R, G, B written, alpha never); any other size is left
    // alone.
    void render(std::span<std::uint8_t> frame, const CaptionFont& font);

    // The value text of a main row as the host has it now; empty for rows without one.
    std::string mainValue(std::int64_t row) const;

    // Texts are UTF-8; a byte that is not part of a valid sequence counts as a character without a glyph.
    // Width in pixels as drawn: "…" as three full stops, accented letters as the font stores them.
    static std::int64_t textWidth(std::string_view text, const CaptionFont& font);
    // The longest leading part, in whole characters, that is at most `limit` wide; no ellipsis is added.
    static std::string_view fitted(std::string_view text, std::int64_t limit, const CaptionFont& font);

    const std::shared_ptr<SettingsScreenHost>& host() const { return host_; }
    const std::set<std::uint16_t>& shellKeys() const { return shellKeys_; }
    bool isOpen() const { return isOpen_; }
    Page page() const { return page_; }
    std::int64_t cursor() const { return cursor_; }
    std::int64_t top() const { return top_; }
    std::int64_t slot() const { return slot_; }
    const std::optional<Capture>& capturing() const { return capturing_; }
    const std::optional<std::string>& message() const { return message_; }
    bool lastInputWasPad() const { return lastInputWasPad_; }
    void setLastInputWasPad(bool pad) { lastInputWasPad_ = pad; }
    std::int64_t capacity() const { return capacity_; }

  private:
    void go(Page page, std::int64_t cursor);
    void scrollToCursor();
    void changeMain(Action action);
    void changeKey(Action action);
    void changePad(Action action);

    std::shared_ptr<SettingsScreenHost> host_;
    std::set<std::uint16_t> shellKeys_;
    bool isOpen_ = false;
    Page page_ = Page::main;
    std::int64_t cursor_ = 0;
    std::int64_t top_ = 0;
    std::int64_t slot_ = 0;
    std::optional<Capture> capturing_;
    std::optional<std::string> message_;
    bool lastInputWasPad_ = false;
    std::int64_t capacity_ = 12;
};

} // namespace tarnveil
