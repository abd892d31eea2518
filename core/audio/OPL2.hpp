#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace tarnveil {

// Software model of the OPL2 FM chip: nine two-operator melodic channels, signed 16-bit mono at 49716 Hz.
// Rhythm mode, timers, composite-sine mode and note-select are not modelled; writes to them are ignored.
// The chip has no lock: its stream serialises every use.
class OPL2 final {
public:
    static constexpr int rate = 49716;

    enum class State { attack, decay, sustain, release };

    struct Op {
        bool am = false, vib = false, egt = false, ksr = false;
        int mult = 0, ksl = 0, tl = 0, ar = 0, dr = 0, sl = 0, rr = 0, ws = 0;
        int phase = 0;    // 19-bit accumulator
        int env = 511;    // attenuation: 0 loudest, 511 silent
        State state = State::release;

        bool silent() const { return state == State::release && env == 511; }
    };

    OPL2();
    ~OPL2();

    void write(int reg, int value);
    // Appends `count` samples; a count of 0 or less does nothing.
    void generate(int count, std::vector<std::int16_t>& samples);

    const std::array<Op, 18>& ops() const { return ops_; }
    const std::array<int, 9>& fnum() const { return fnum_; }
    const std::array<int, 9>& block() const { return block_; }
    const std::array<bool, 9>& kon() const { return kon_; }
    bool wse() const { return wse_; }
    bool amDeep() const { return amDeep_; }
    bool vibDeep() const { return vibDeep_; }
    std::int64_t n() const { return n_; }
    std::int64_t egCounter() const { return egCounter_; }

private:
    int rks(int channel, const Op& op) const;
    int phaseIncrement(const Op& op, int channel, int vp) const;
    struct Running;
    struct ChannelRun;

    void advanceClock(std::int64_t samples);
    // Marks a channel's derived set-up stale (all channels for -1).
    void invalidate(int channel);
    void prepare(int channel, int tremolo, int vp);
    // Renders `len` samples of the active channels; tremolo and vibrato position are fixed for the run.
    void renderChunk(const std::array<int, 9>& active, int activeCount, int len, int tremolo, int vp,
                     std::int16_t* out);

    std::array<Op, 18> ops_{};
    std::array<int, 9> fnum_{};
    std::array<int, 9> block_{};
    std::array<bool, 9> kon_{};
    std::array<int, 9> fb_{};
    std::array<int, 9> con_{};
    std::array<int, 18> fbuf_{};
    bool wse_ = false;
    bool amDeep_ = false;
    bool vibDeep_ = false;
    std::int64_t n_ = 0;
    std::int64_t egCounter_ = 0;
    // Per channel, what rendering derives from the registers; rebuilt only when they or the LFOs change.
    std::unique_ptr<ChannelRun[]> run_;
};

} // namespace tarnveil
