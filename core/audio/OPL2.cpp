/*
 * Emulates the OPL2 FM chip: write decodes register values into operator and channel state, and
 * generate appends 16-bit samples made from it. generate cuts the time into chunks in which
 * tremolo and vibrato stand still, and renderChunk plays them on per-channel copies that prepare
 * derives from ops_. Phase, envelope and feedback are copied back after each chunk, so write and
 * prepare find the present state there. A write that changes what the copies were derived from
 * must call invalidate, or the old set-up plays on.
 */
#include "core/audio/OPL2.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarnveil {

namespace {

// Level added to a zero half-wave's entry: large enough that the magnitude shifts down to 0.
constexpr int kMuted = 4096;

// Per waveform, for every 10-bit phase: the log-sine level of the (mirrored) index, bit 15 set where the
// output is negative, or kMuted where the waveform is zero. The exponent table holds 2 * exp[255 - i] + 2048,
// so an operator's output is (expo[L & 255] >> (L >> 8)) with its sign applied as a complement.
struct Tables {
    std::array<std::array<std::uint16_t, 1024>, 4> wave{};
    std::array<int, 256> expo{};
};

const Tables& tables() {
    static const Tables t = [] {
        Tables r;
        std::array<int, 256> logSin{};
        for (int i = 0; i < 256; ++i) {
            // The half step keeps the sine off 0, where the logarithm has no value. 256 units are
            // one halving: index 0 gives 2137, index 255 gives 0.
            logSin[i] = static_cast<int>(std::round(-256.0 * std::log2(std::sin((i + 0.5) * std::numbers::pi / 512.0))));
            const int e = static_cast<int>(std::round((std::exp2(i / 256.0) - 1.0) * 1024.0));
            // Stored backwards, because a higher level is quieter: level 0 gives 4084, level 255
            // gives 2048.
            r.expo[255 - i] = 2 * e + 2048;
        }
        for (int w = 0; w < 4; ++w) {
            for (int p = 0; p < 1024; ++p) {
                const bool bit9 = p & 0x200, bit8 = p & 0x100;
                // Waves 0 to 2 read the second quarter backwards to fall again; wave 3 repeats the
                // rising quarter and is muted in between.
                const int index = (w != 3 && bit8) ? 255 - (p & 255) : p & 255;
                int entry = logSin[index];
                if (w == 0 && bit9) entry |= 0x8000;
                if ((w == 1 && bit9) || (w == 3 && bit8)) entry = kMuted;
                r.wave[w][p] = static_cast<std::uint16_t>(entry);
            }
        }
        return r;
    }();
    return t;
}

constexpr std::array<int, 16> kKeyScaleLevel{0, 32, 40, 45, 48, 51, 53, 55, 56, 58, 59, 60, 61, 62, 63, 64};
// Twice the frequency multiple, so that setting 0 can mean one half; phaseIncrement halves the
// product.
constexpr std::array<int, 16> kMultiplier{1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
// Shift of the key-scale base per ksl; ksl 0 adds nothing and is handled apart.
constexpr std::array<int, 4> kKeyScaleShift{0, 1, 2, 0};

// The row is the rate's low two bits, the column three bits of the envelope clock. Over eight
// columns the rows add up to 4, 5, 6 and 7 here, and to 8, 10, 12 and 14 in the high table.
constexpr int kLowIncrements[4][8] = {
    {0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 1, 1, 0, 1}, {0, 1, 1, 1, 0, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1}};
constexpr int kHighIncrements[4][8] = {
    {1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 2, 1, 1, 1, 2}, {1, 2, 1, 2, 1, 2, 1, 2}, {1, 2, 2, 2, 1, 2, 2, 2}};

// Operator index for a slot number, or -1 for the slots the chip does not have.
int operatorForSlot(int s) {
    if (s >= 22 || (s & 7) >= 6) return -1;
    // Even results are modulators, odd ones carriers, and half the index is the channel: slot 8
    // gives 6 and slot 11 gives 7, both of channel 3.
    const int base = 6 * (s >> 3) + 2 * (s & 7);
    return (s & 7) < 3 ? base : base - 5;
}

} // namespace

int OPL2::rks(int channel, const Op& op) const {
    // Block 5 with fnum 0x300 gives 11 when ksr is set, else 2.
    return op.ksr ? 2 * block_[channel] + ((fnum_[channel] >> 9) & 1) : block_[channel] >> 1;
}

void OPL2::write(int reg, int value) {
    if (reg < 0 || reg > 0xFF) return;
    value &= 0xFF;
    if (reg == 0x01) {
        wse_ = (value & 0x20) != 0;
        invalidate(-1);
        return;
    }
    if (reg == 0xBD) {
        amDeep_ = (value & 0x80) != 0;
        vibDeep_ = (value & 0x40) != 0;
        invalidate(-1);
        return;
    }
    const int group = reg & 0xE0;
    if (group == 0x20 || group == 0x40 || group == 0x60 || group == 0x80 || group == 0xE0) {
        const int index = operatorForSlot(reg & 0x1F);
        if (index < 0) return;
        invalidate(index / 2);
        Op& op = ops_[index];
        switch (group) {
        case 0x20:
            op.am = value & 0x80;
            op.vib = value & 0x40;
            op.egt = value & 0x20;
            op.ksr = value & 0x10;
            op.mult = value & 0x0F;
            break;
        case 0x40:
            op.ksl = value >> 6;
            op.tl = value & 0x3F;
            break;
        case 0x60:
            op.ar = value >> 4;
            op.dr = value & 0x0F;
            break;
        case 0x80:
            op.sl = value >> 4;
            op.rr = value & 0x0F;
            break;
        default:
            op.ws = value & 0x03;
            break;
        }
        return;
    }
    const int c = reg & 0x0F;
    if (c > 8) return;
    invalidate(c);
    switch (reg & 0xF0) {
    case 0xA0:
        fnum_[c] = (fnum_[c] & 0x300) | value;
        break;
    case 0xB0: {
        fnum_[c] = (fnum_[c] & 0xFF) | ((value & 0x03) << 8);
        block_[c] = (value >> 2) & 7;
        const bool key = value & 0x20;
        // Only a change of the key bit counts, so a write with it still set can alter the pitch
        // without restarting the note.
        if (key && !kon_[c]) {
            for (Op* op : {&ops_[2 * c], &ops_[2 * c + 1]}) {
                op->phase = 0;
                op->state = State::attack;
                // Needs fnum_ and block_ as stored above. A total rate of 60 or more, as with ar
                // 15, attacks at once; a slower attack climbs from the level env still has.
                if (op->ar != 0 && 4 * op->ar + rks(c, *op) >= 60) {
                    op->env = 0;
                    op->state = State::decay;
                }
            }
        } else if (!key && kon_[c]) {
            ops_[2 * c].state = State::release;
            ops_[2 * c + 1].state = State::release;
        }
        kon_[c] = key;
        break;
    }
    case 0xC0:
        fb_[c] = (value >> 1) & 7;
        con_[c] = value & 1;
        break;
    default:
        break;
    }
}

int OPL2::phaseIncrement(const Op& op, int c, int vp) const {
    int f = fnum_[c];
    if (op.vib) {
        // With fnum 0x380 the offsets for vp 0 to 7 are 0, 3, 7, 3, 0, -3, -7, -3 when deep, and
        // 0, 1, 3, 1, 0, -1, -3, -1 otherwise.
        int v = (vp & 3) == 0 ? 0 : ((fnum_[c] >> 7) & 7) >> (vp & 1);
        if (!vibDeep_) v >>= 1;
        f = (vp & 4) ? f - v : f + v;
    }
    // fnum 580 in block 4 with mult 1 gives 4640 per sample; a full cycle is 2^19.
    return ((((f << block_[c]) >> 1) * kMultiplier[op.mult]) >> 1);
}

// What one operator needs while it renders; kept between chunks until a write or the LFOs change it.
struct OPL2::Running {
    int ar, dr, rr, sustainLevel;
    bool egt;
    int phase, env;
    OPL2::State state;
    int increment; // phase step, fixed within a chunk
    int fixedAtt;  // 4 * tl, tremolo and key scaling: the attenuation apart from the envelope
    int rks;
    int level;     // 8 * total attenuation, kept in step with env
    const std::uint16_t* wave;

    // Only a release counts as silent: an attack may also begin at 511 but is able to rise.
    bool silent() const { return state == OPL2::State::release && env == 511; }
    // 256 level units halve the output, so 32 envelope steps do. The cap keeps the level at 4088
    // or less, which with a muted entry's 4096 keeps the shift in output at 31 at most, inside an
    // int.
    void updateLevel() { level = 8 * std::min(511, env + fixedAtt); }
    int output(int phaseInput, const std::array<int, 256>& expo) const {
        const int e = wave[phaseInput & 0x3FF];
        const int l = (e & 0x7FFF) + level;
        return (expo[l & 255] >> (l >> 8)) ^ -(e >> 15);
    }

    // One envelope step at envelope clock `eg`.
    void stepEnvelope(std::int64_t eg) {
        int rate = 0;
        switch (state) {
        case OPL2::State::attack: rate = ar; break;
        case OPL2::State::decay: rate = dr; break;
        case OPL2::State::sustain:
            if (egt) return;
            rate = rr;
            break;
        case OPL2::State::release:
            if (env == 511) return;
            rate = rr;
            break;
        }
        if (rate == 0) return;
        // Rate 5 with rks 2 gives 22: high is 5 and shift 6, so the envelope acts on every 64th
        // clock and uses row 2.
        const int r = 4 * rate + rks;
        const int high = r >> 2;
        int increment = 0;
        if (r >= 60) {
            increment = 8;
        } else if (high <= 11) {
            const int shift = 11 - high;
            if ((eg & ((std::int64_t(1) << shift) - 1)) != 0) return;
            increment = kLowIncrements[r & 3][(eg >> shift) & 7];
        } else {
            increment = kHighIncrements[r & 3][eg & 7] << (high - 12);
        }
        if (increment == 0) return;
        if (state == OPL2::State::attack) {
            // From 511 an increment of 1 adds -512 >> 3, giving 447; the steps shrink as env nears
            // 0, but the downward rounding of the shift still takes it there.
            env += (~env * increment) >> 3;
            if (env <= 0) {
                env = 0;
                state = OPL2::State::decay;
            }
        } else {
            env = std::min(511, env + increment);
            if (state == OPL2::State::decay && env >= sustainLevel) state = OPL2::State::sustain;
        }
        updateLevel();
    }
};

// The set-up is reused only while valid holds and tremolo and vp equal the values it was prepared
// for.
struct OPL2::ChannelRun {
    Running m, k;
    int fb;
    bool additive;
    int older, newer;
    bool valid = false; // false once a write may have changed what the set-up derived
    int tremolo = -1, vp = -1;
};

OPL2::OPL2() : run_(std::make_unique<ChannelRun[]>(9)) {}
// Defined here, where ChannelRun is complete, as deleting the array requires.
OPL2::~OPL2() = default;

void OPL2::invalidate(int channel) {
    if (channel < 0) {
        for (int c = 0; c < 9; ++c) run_[c].valid = false;
    } else {
        run_[channel].valid = false;
    }
}

void OPL2::prepare(int c, int tremolo, int vp) {
    const Tables& t = tables();
    // fnum 0x200 in block 4 gives 4 * 56 - 32 * 4 = 96; low notes would go negative and stop at 0.
    // ksl 1, 2 and 3 then add 48, 24 and 96.
    const int keyScaleBase = std::max(0, 4 * kKeyScaleLevel[fnum_[c] >> 6] - 32 * (8 - block_[c]));
    ChannelRun& ch = run_[c];
    for (int i = 0; i < 2; ++i) {
        const Op& op = ops_[2 * c + i];
        Running& r = i == 0 ? ch.m : ch.k;
        r.ar = op.ar;
        r.dr = op.dr;
        r.rr = op.rr;
        r.sustainLevel = 16 * op.sl;
        r.egt = op.egt;
        r.phase = op.phase;
        r.env = op.env;
        r.state = op.state;
        r.increment = phaseIncrement(op, c, vp);
        r.fixedAtt = 4 * op.tl + (op.am ? tremolo : 0) + (op.ksl != 0 ? keyScaleBase >> kKeyScaleShift[op.ksl] : 0);
        r.rks = rks(c, op);
        r.wave = t.wave[wse_ ? op.ws : 0].data();
        r.updateLevel();
    }
    ch.fb = fb_[c];
    ch.additive = con_[c] != 0;
    ch.older = fbuf_[2 * c];
    ch.newer = fbuf_[2 * c + 1];
    ch.valid = true;
    ch.tremolo = tremolo;
    ch.vp = vp;
}

void OPL2::renderChunk(const std::array<int, 9>& active, int activeCount, int len, int tremolo, int vp,
                       std::int16_t* out) {
    const Tables& t = tables();
    std::array<ChannelRun*, 9> run;
    for (int j = 0; j < activeCount; ++j) {
        const int c = active[j];
        ChannelRun& ch = run_[c];
        if (!ch.valid || ch.tremolo != tremolo || ch.vp != vp) prepare(c, tremolo, vp);
        run[j] = &ch;
    }

    // A local clock, since advanceClock moves egCounter_ only after the chunk; both count odd
    // samples.
    std::int64_t eg = egCounter_;
    for (int i = 0; i < len; ++i) {
        const bool odd = (n_ + i) & 1;
        int sum = 0;
        for (int j = 0; j < activeCount; ++j) {
            ChannelRun& ch = *run[j];
            Running& m = ch.m;
            Running& k = ch.k;
            const bool modSilent = m.silent();
            const bool carSilent = k.silent();
            if (modSilent && carSilent) continue;
            int mo = 0;
            if (!modSilent) {
                // The last two outputs bend the modulator's own phase: a sum of 4000 shifts it by
                // 1000 of 1024 at fb 7, and by 15 at fb 1.
                const int feedback = ch.fb != 0 ? (ch.older + ch.newer) >> (9 - ch.fb) : 0;
                mo = m.output((m.phase >> 9) + feedback, t.expo);
                ch.older = ch.newer;
                ch.newer = mo;
                m.phase = (m.phase + m.increment) & 0x7FFFF;
                if (odd) m.stepEnvelope(eg);
            }
            if (!carSilent) {
                sum += k.output((k.phase >> 9) + (ch.additive ? 0 : mo), t.expo);
                k.phase = (k.phase + k.increment) & 0x7FFFF;
                if (odd) k.stepEnvelope(eg);
            }
            if (ch.additive) sum += mo;
        }
        if (odd) ++eg;
        // Nine additive channels can reach 9 * 2 * 4084 = 73512, past 16 bits.
        out[i] = static_cast<std::int16_t>(std::clamp(sum, -32768, 32767));
    }

    // Without this copy the next prepare, and the silence test in generate, would read the state
    // from before the chunk.
    for (int j = 0; j < activeCount; ++j) {
        const int c = active[j];
        const ChannelRun& ch = *run[j];
        fbuf_[2 * c] = ch.older;
        fbuf_[2 * c + 1] = ch.newer;
        for (auto [op, r] : {std::pair{&ops_[2 * c], &ch.m}, std::pair{&ops_[2 * c + 1], &ch.k}}) {
            op->phase = r->phase;
            op->env = r->env;
            op->state = r->state;
        }
    }
}

void OPL2::advanceClock(std::int64_t samples) {
    // From n_ 3, two samples cover 3 and 4, one of them odd: (5 >> 1) - (3 >> 1) = 1.
    egCounter_ += ((n_ + samples) >> 1) - (n_ >> 1); // the envelope clock ticks after every odd sample
    n_ += samples;
}

void OPL2::generate(int count, std::vector<std::int16_t>& samples) {
    if (count <= 0) return;
    const std::size_t start = samples.size();
    samples.resize(start + static_cast<std::size_t>(count), 0);
    std::int16_t* out = samples.data() + start;

    // Without writes a silent operator stays silent, so channels silent now stay out for the whole call.
    std::array<int, 9> active{};
    int activeCount = 0;
    for (int c = 0; c < 9; ++c)
        if (!ops_[2 * c].silent() || !ops_[2 * c + 1].silent()) active[activeCount++] = c;
    if (activeCount == 0) {
        // The clocks move on in silence too, so tremolo, vibrato and envelopes keep their timing;
        // the samples are already 0.
        advanceClock(count);
        return;
    }

    // Tremolo moves every 64 samples and vibrato every 1024, so both hold still within a chunk.
    for (int done = 0; done < count;) {
        // At n_ 100 the chunk is at most 28 samples, ending at 128.
        const int len = static_cast<int>(std::min<std::int64_t>(count - done, 64 - (n_ & 63)));
        const int t = static_cast<int>((n_ >> 6) % 210);
        // A triangle over 210 steps: its peak of 105 becomes 26 when deep and 6 otherwise.
        const int tremolo = (t < 105 ? t : 210 - t) >> (amDeep_ ? 2 : 4);
        const int vp = static_cast<int>((n_ >> 10) & 7);
        renderChunk(active, activeCount, len, tremolo, vp, out + done);
        advanceClock(len);
        done += len;
    }
}

} // namespace tarnveil
