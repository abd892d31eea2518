#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/audio/AdLibBank.hpp"

namespace tarnveil {

// Plays MIDI channel messages on the nine OPL2 voices with the game's timbres. It never touches a chip:
// each message appends register writes to `writes`, which the sequencer collects after every step.
// Up to 16 notes (slots) share the 9 voices; a note without a voice waits, and the slot service moves
// voices from channels that hold many to waiting notes of channels that hold few.
class AdLibDriver final {
public:
    struct RegisterWrite {
        int reg = 0;
        int value = 0;
        bool operator==(const RegisterWrite&) const = default;
    };

    struct Slot {
        int status = 0; // 0 free, 1 in use
        int chan = 0;
        int key = 0;
        int note = 0;
        int transpose = 0;
        int vel = 0;
        bool sustained = false;
        int voice = 255; // 255: waiting for a voice
        int flags = 0;
        int b0 = 0;
        int kon = 0;
        int conn = 0;
        int mask = 0;
        int fb = 0;
        int prio = 0;
        int eff = 0;
        std::array<int, 2> ksl{}, avekm{}, ad{}, sr{}, tl{}, mult{}, ws{};

        bool inUse() const { return status != 0; }
        bool voiced() const { return status != 0 && voice != 255; }
        bool waiting() const { return status != 0 && voice == 255; }
    };

    explicit AdLibDriver(AdLibBank bank);

    // One MIDI channel message, status first; missing data bytes count as 0.
    void send(const std::vector<std::uint8_t>& message);
    // One 1/60-second step; every 24th runs the slot service.
    void serve();

    const std::vector<RegisterWrite>& writes() const { return writes_; }
    void clearWrites() { writes_.clear(); }

    const std::array<Slot, 16>& slots() const { return slots_; }
    const std::array<int, 9>& owner() const { return owner_; }

private:
    void noteOn(int c, int k, int v);
    void noteOff(int c, int k);
    void releaseSlotForNoteOff(std::size_t index);
    void controller(int c, int number, int value);
    void releaseSustained(int c);
    void channelUpdate(int c, int bits);
    void assignVoice(Slot& s, int v);
    void releaseVoice(Slot& s);
    void updateRegisters(Slot& s);
    int level(const Slot& s) const;
    void slotService();
    void put(int reg, int value) { writes_.push_back({reg, value}); }

    AdLibBank bank_;
    std::vector<RegisterWrite> writes_;
    std::array<Slot, 16> slots_{};
    std::array<int, 9> owner_{};
    std::array<int, 16> voices_{};
    int rr_ = -1;
    int serves_ = 0;
    std::array<int, 16> vol_{}, expr_{}, pan_{}, mod_{}, sus_{}, bendLSB_{}, bendMSB_{}, vprot_{}, tbank_{};
    std::array<std::optional<Bytes>, 16> timbre_{};
};

} // namespace tarnveil
