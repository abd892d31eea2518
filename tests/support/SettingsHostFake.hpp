/*
 * Stands in for the settings host so that a test can check both the values a screen leaves behind
 * and how it reached them. The overrides for settings go through three private templates, which
 * add a journal entry and then copy, replace or edit the public field. A test can set or inspect
 * those fields directly without leaving an entry. The journal only grows here, so a test that
 * wants to count from a certain point clears it itself.
 */
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/SettingsScreenHost.hpp"
#include "core/data/GameText.hpp"

namespace tarnveil::fixtures {

// A settings host over plain values that journals every access as "read <name>", "write <name>" or
// "modify <name>" (key names and pad titles as "keyName <usage>" and "padButtonTitle <raw value>").
class CountingSettingsHost : public SettingsScreenHost {
  public:
    bool fullScreenValue = false;
    bool correctAspectValue = true;
    std::optional<MusicArrangement> musicDeviceValue = MusicArrangement::generalMIDI;
    // The interface offers no setter for this one, so a test assigns the field to make a notice
    // appear.
    std::optional<std::string> soundFontNoticeValue;
    bool mutedValue = false;
    std::string languageValue = "E";
    bool readableTextValue = false;
    KeyBindings keyBindingsValue;
    PadBindings padBindingsValue;
    // Names of keys; a key without one is "K" and its usage.
    std::map<std::uint16_t, std::string> keyNames;
    // Reads are journalled too, though they change nothing.
    mutable std::vector<std::string> journal;

    // Compares whole entries: "read muted" counts reads of that setting, while "read" alone
    // matches nothing. Each comparison adds 0 or 1 to the sum.
    std::size_t count(const std::string& entry) const {
        std::size_t n = 0;
        for (const std::string& e : journal) n += e == entry;
        return n;
    }

    bool fullScreen() const override { return read("fullScreen", fullScreenValue); }
    void setFullScreen(bool on) override { write("fullScreen", fullScreenValue, on); }
    // Leaves one "modify" entry and no "read" or "write", so a test can tell an edit in place from
    // a read followed by a set.
    void modifyFullScreen(const Change<bool>& change) override {
        modify("fullScreen", fullScreenValue, change);
    }
    bool correctAspect() const override { return read("correctAspect", correctAspectValue); }
    void setCorrectAspect(bool on) override { write("correctAspect", correctAspectValue, on); }
    void modifyCorrectAspect(const Change<bool>& change) override {
        modify("correctAspect", correctAspectValue, change);
    }
    std::optional<MusicArrangement> musicDevice() const override {
        return read("musicDevice", musicDeviceValue);
    }
    // An empty optional is stored like any other value and replaces the device held before.
    void setMusicDevice(std::optional<MusicArrangement> device) override {
        write("musicDevice", musicDeviceValue, device);
    }
    void modifyMusicDevice(const Change<std::optional<MusicArrangement>>& change) override {
        modify("musicDevice", musicDeviceValue, change);
    }
    std::optional<std::string> soundFontNotice() const override {
        return read("soundFontNotice", soundFontNoticeValue);
    }
    bool muted() const override { return read("muted", mutedValue); }
    void setMuted(bool on) override { write("muted", mutedValue, on); }
    void modifyMuted(const Change<bool>& change) override { modify("muted", mutedValue, change); }
    std::string language() const override { return read("language", languageValue); }
    void setLanguage(const std::string& code) override { write("language", languageValue, code); }
    void modifyLanguage(const Change<std::string>& change) override {
        modify("language", languageValue, change);
    }
    bool readableText() const override { return read("readableText", readableTextValue); }
    void setReadableText(bool on) override { write("readableText", readableTextValue, on); }
    void modifyReadableText(const Change<bool>& change) override {
        modify("readableText", readableTextValue, change);
    }
    KeyBindings keyBindings() const override { return read("keyBindings", keyBindingsValue); }
    // Replaces the whole set of bindings under one entry, however many keys differ.
    void setKeyBindings(const KeyBindings& bindings) override {
        write("keyBindings", keyBindingsValue, bindings);
    }
    void modifyKeyBindings(const Change<KeyBindings>& change) override {
        modify("keyBindings", keyBindingsValue, change);
    }
    PadBindings padBindings() const override { return read("padBindings", padBindingsValue); }
    void setPadBindings(const PadBindings& bindings) override {
        write("padBindings", padBindingsValue, bindings);
    }
    void modifyPadBindings(const Change<PadBindings>& change) override {
        modify("padBindings", padBindingsValue, change);
    }
    // Looks the key up with find, since operator[] would insert a missing key and can't be used in
    // a const method. Usage 4 without a name gives "K4". The request is journalled whether or not
    // a name is found.
    std::string keyName(std::uint16_t usage) const override {
        journal.push_back("keyName " + std::to_string(usage));
        auto found = keyNames.find(usage);
        return found != keyNames.end() ? found->second : GameText::concat({"K", std::to_string(usage)});
    }
    // The journal gets the raw value and the caller gets the title, so checks on the journal don't
    // depend on the wording of titles.
    std::string padButtonTitle(PadButton button) const override {
        journal.push_back("padButtonTitle " + std::string(rawValue(button)));
        return std::string(title(button));
    }

  private:
    // Returns a copy, so a value handed out earlier doesn't change when the field does. It can be
    // const because the journal is mutable.
    template <typename T> T read(const char* name, const T& value) const {
        journal.push_back(std::string("read ") + name);
        return value;
    }
    // The new value has its own type parameter, so it only has to be assignable to the field and
    // not of the same type.
    template <typename T, typename U> void write(const char* name, T& value, const U& next) {
        journal.push_back(std::string("write ") + name);
        value = next;
    }
    // The entry is added before the change runs, so accesses the change itself makes to the host
    // come after it in the journal. The change works on the field itself, and anything it returns
    // is dropped.
    template <typename T> void modify(const char* name, T& value, const Change<T>& change) {
        journal.push_back(std::string("modify ") + name);
        change(value);
    }
};

} // namespace tarnveil::fixtures
