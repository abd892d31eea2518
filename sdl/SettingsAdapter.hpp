#pragma once

#include "host/SettingsScreenHost.hpp"

namespace tarnveil {

class SDLShell;

// The settings overlay's view of the desktop application: every change takes effect in the window, the audio
// output, the input router or the running game at once and is stored in the settings file. The shell owns the
// screen that owns this adapter, and outlives both.
class SettingsAdapter : public SettingsScreenHost {
  public:
    static constexpr const char* noSoundFontNotice = "No SoundFont (.sf2) found: AdLib plays. See the log.";

    explicit SettingsAdapter(SDLShell& shell) : shell_(shell) {}

    bool fullScreen() const override;
    void setFullScreen(bool on) override;
    void modifyFullScreen(const Change<bool>& change) override;
    bool correctAspect() const override;
    void setCorrectAspect(bool on) override;
    void modifyCorrectAspect(const Change<bool>& change) override;
    std::optional<MusicArrangement> musicDevice() const override;
    void setMusicDevice(std::optional<MusicArrangement> device) override;
    void modifyMusicDevice(const Change<std::optional<MusicArrangement>>& change) override;
    std::optional<std::string> soundFontNotice() const override;
    bool muted() const override;
    void setMuted(bool on) override;
    void modifyMuted(const Change<bool>& change) override;
    std::string language() const override;
    void setLanguage(const std::string& code) override;
    void modifyLanguage(const Change<std::string>& change) override;
    bool readableText() const override;
    void setReadableText(bool on) override;
    void modifyReadableText(const Change<bool>& change) override;
    KeyBindings keyBindings() const override;
    void setKeyBindings(const KeyBindings& bindings) override;
    void modifyKeyBindings(const Change<KeyBindings>& change) override;
    PadBindings padBindings() const override;
    void setPadBindings(const PadBindings& bindings) override;
    void modifyPadBindings(const Change<PadBindings>& change) override;
    // SDL's name of the key, else of the scancode, else "Key 0x" and the usage in lower-case hexadecimal.
    std::string keyName(std::uint16_t usage) const override;
    std::string padButtonTitle(PadButton button) const override;

  private:
    SDLShell& shell_;
};

} // namespace tarnveil
