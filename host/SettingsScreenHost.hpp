#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/audio/MusicArrangement.hpp"
#include "host/KeyBindings.hpp"
#include "host/PadBindings.hpp"

namespace tarnveil {

// Every platform setting the settings overlay shows or changes. The overlay keeps no copies: it reads through
// here each time, and each write is the implementation's to apply and persist. Implemented by a shared
// object. Each read-write setting has a read, a write and a modify access; a modify hands the current value
// to `change` and then applies and persists the result as its write does, so a toggle is one change of the
// setting.
class SettingsScreenHost {
  public:
    template <typename T> using Change = std::function<void(T&)>;

    virtual ~SettingsScreenHost() = default;

    virtual bool fullScreen() const = 0;
    virtual void setFullScreen(bool on) = 0;
    virtual void modifyFullScreen(const Change<bool>& change) = 0;
    // The picture at 4:3 rather than with square pixels.
    virtual bool correctAspect() const = 0;
    virtual void setCorrectAspect(bool on) = 0;
    virtual void modifyCorrectAspect(const Change<bool>& change) = 0;
    // No device means no music.
    virtual std::optional<MusicArrangement> musicDevice() const = 0;
    virtual void setMusicDevice(std::optional<MusicArrangement> device) = 0;
    virtual void modifyMusicDevice(const Change<std::optional<MusicArrangement>>& change) = 0;
    // Shown while the cursor is on the music row; none when there is nothing to say.
    virtual std::optional<std::string> soundFontNotice() const = 0;
    virtual bool muted() const = 0;
    virtual void setMuted(bool on) = 0;
    virtual void modifyMuted(const Change<bool>& change) = 0;
    // "E", "G" or "F".
    virtual std::string language() const = 0;
    virtual void setLanguage(const std::string& code) = 0;
    virtual void modifyLanguage(const Change<std::string>& change) = 0;
    virtual bool readableText() const = 0;
    virtual void setReadableText(bool on) = 0;
    virtual void modifyReadableText(const Change<bool>& change) = 0;
    virtual KeyBindings keyBindings() const = 0;
    virtual void setKeyBindings(const KeyBindings& bindings) = 0;
    virtual void modifyKeyBindings(const Change<KeyBindings>& change) = 0;
    virtual PadBindings padBindings() const = 0;
    virtual void setPadBindings(const PadBindings& bindings) = 0;
    virtual void modifyPadBindings(const Change<PadBindings>& change) = 0;
    // Key usages are USB HID keyboard usages; a name may be any UTF-8 text, or bytes that are not.
    virtual std::string keyName(std::uint16_t usage) const = 0;
    virtual std::string padButtonTitle(PadButton button) const = 0;
};

} // namespace tarnveil
