/*
 * Turns MIDI channel messages into OPL2 register writes. A note-on fills a free slot from the
 * channel's timbre and looks for a free voice; controllers and bends store channel state and then
 * mark the affected register groups in each sounding slot's flags. updateRegisters is the step
 * that turns flagged groups into writes, and it ignores slots without a voice. When voices run
 * short, slotService takes them from channels holding many. The per-channel voice counts and the
 * owner table must change together, which assignVoice and releaseVoice do.
 */
#include "core/audio/AdLibDriver.hpp"

#include <algorithm>

namespace tarnveil {

namespace {

constexpr std::array<int, 9> kModulatorOffset{0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};
constexpr std::array<int, 9> kCarrierOffset{0x03, 0x04, 0x05, 0x0B, 0x0C, 0x0D, 0x13, 0x14, 0x15};

// One octave in sixteenths of a semitone. Non-negative: an F-number for the block below the octave;
// negative: the low 10 bits are an F-number for the octave's own block.
constexpr std::array<int, 192> kFrequency{
    690, 692, 695, 697, 700, 702, 705, 707, 710, 713, 715, 718, 720, 723, 726, 728,
    731, 733, 736, 739, 741, 744, 747, 749, 752, 755, 758, 760, 763, 766, 769, 771,
    774, 777, 780, 783, 785, 788, 791, 794, 797, 800, 803, 806, 809, 811, 814, 817,
    820, 823, 826, 829, 832, 835, 838, 841, 844, 847, 850, 854, 857, 860, 863, 866,
    869, 872, 875, 879, 882, 885, 888, 891, 895, 898, 901, 904, 908, 911, 914, 917,
    921, 924, 927, 931, 934, 937, 941, 944, 948, 951, 955, 958, 961, 965, 968, 972,
    975, 979, 983, 986, 990, 993, 997, 1000, 1004, 1008, 1011, 1015, 1019, 1022, -511, -509,
    -507, -505, -504, -502, -500, -498, -496, -494, -492, -490, -488, -486, -484, -482, -480, -479,
    -477, -475, -473, -471, -469, -467, -465, -463, -460, -458, -456, -454, -452, -450, -448, -446,
    -444, -442, -440, -438, -436, -433, -431, -429, -427, -425, -423, -420, -418, -416, -414, -412,
    -409, -407, -405, -403, -401, -398, -396, -394, -391, -389, -387, -385, -382, -380, -378, -375,
    -373, -371, -368, -366, -363, -361, -359, -356, -354, -351, -349, -347, -344, -342, -339, -337,};

constexpr std::array<std::array<int, 2>, 9> kChannelDefaults{
    {{7, 127}, {1, 0}, {10, 64}, {11, 127}, {64, 0}, {114, 0}, {110, 0}, {111, 0}, {112, 0}}};
constexpr std::array<int, 8> kDefaultPrograms{68, 48, 95, 78, 41, 3, 110, 122};

constexpr int kTimbreMinimum = 14;
constexpr int kNoVoice = 255;

// Brings a product of two 7-bit values back to 7 bits: 127 * 127 = 16129 gives 126 + 1 = 127, so
// full scale stays full scale, while products below 128 become 0.
int scale(int p) { return (p >> 7) == 0 ? 0 : (p >> 7) + 1; }

} // namespace

AdLibDriver::AdLibDriver(AdLibBank bank) : bank_(std::move(bank)) {
    // Zero would read as a voice owned by channel 0, so the free marker has to be filled in before
    // the first note.
    owner_.fill(kNoVoice);

    std::array<int, 0xF6> image{};
    image[0x01] = 0x20;
    image[0x04] = 0x60;
    image[0xBD] = 0xC0;
    for (int r = 0x20; r <= 0x35; ++r) image[r] = 0x01;
    for (int r = 0x40; r <= 0x55; ++r) image[r] = 0x3F;
    for (int r = 0x60; r <= 0x75; ++r) image[r] = 0xFF;
    for (int r = 0x80; r <= 0x95; ++r) image[r] = 0x0F;
    // Registers left at zero in the image are written too, so the chip's start state does not
    // depend on what it held before.
    for (int r = 0x01; r <= 0xF5; ++r) put(r, image[r]);

    // With no slot in use these messages only store channel state. Controller 114 sets the timbre
    // bank, so it has to come before the program changes below.
    for (int c = 1; c <= 9; ++c)
        for (const auto& [number, value] : kChannelDefaults)
            send({std::uint8_t(0xB0 | c), std::uint8_t(number), std::uint8_t(value)});
    for (int c = 1; c <= 9; ++c) {
        send({std::uint8_t(0xE0 | c), 0x00, 0x40});
        // Channel 9 gets no program because its notes look up a timbre by key.
        if (c <= 8) send({std::uint8_t(0xC0 | c), std::uint8_t(kDefaultPrograms[c - 1])});
    }
}

void AdLibDriver::send(const std::vector<std::uint8_t>& message) {
    if (message.empty()) return;
    const int status = message[0];
    const int c = status & 0x0F;
    // Data bytes are 7-bit in MIDI; a stray high bit must not push levels past the register range.
    const int d1 = message.size() > 1 ? message[1] & 0x7F : 0;
    const int d2 = message.size() > 2 ? message[2] & 0x7F : 0;
    switch (status & 0xF0) {
    case 0x80:
        noteOff(c, d1);
        break;
    case 0x90:
        if (c < 1 || c > 9) break;
        if (d2 == 0)
            noteOff(c, d1);
        else
            noteOn(c, d1, d2);
        break;
    case 0xB0:
        controller(c, d1, d2);
        break;
    case 0xC0: {
        // The bank comes from the last controller 114, so a later bank change has no effect until
        // the next program change. An unknown timbre clears the channel's old one, and its new
        // notes are then dropped.
        const auto found = bank_.timbres.find(tbank_[c] << 8 | d1);
        timbre_[c] = found == bank_.timbres.end() ? std::nullopt : std::optional<Bytes>(found->second);
        break;
    }
    case 0xE0:
        bendLSB_[c] = d1;
        bendMSB_[c] = d2;
        channelUpdate(c, 0x01);
        break;
    default:
        break;
    }
}

void AdLibDriver::serve() {
    serves_ = (serves_ + 1) % 24;
    if (serves_ == 0) slotService();
}

void AdLibDriver::noteOn(int c, int k, int v) {
    const Bytes* t = nullptr;
    if (c != 9) {
        if (timbre_[c]) t = &*timbre_[c];
    } else {
        // Percussion key 36 looks up 0x7F24, which is bank 127, program 36.
        const auto found = bank_.timbres.find(0x7F00 | k);
        if (found != bank_.timbres.end()) t = &found->second;
    }
    // The operator loop below reads up to byte 9 + 4 = 13, hence the minimum of 14 bytes.
    if (t == nullptr || t->size() < kTimbreMinimum) return;

    const auto free = std::find_if(slots_.begin(), slots_.end(), [](const Slot& s) { return !s.inUse(); });
    if (free == slots_.end()) return;
    Slot& s = *free;
    const Bytes& b = *t;
    const int b0 = s.b0;
    s = Slot{};
    s.status = 1;
    s.chan = c;
    s.key = k;
    // Byte 2 has two meanings: the fixed pitch of a percussion timbre, or a signed transposition
    // for a melodic one, where 0xF4 means an octave down.
    s.note = c == 9 ? b[2] : k;
    s.transpose = c == 9 ? 0 : static_cast<std::int8_t>(b[2]);
    // Squeezes velocity into 82 to 127 in steps of 3: 64 gives 82 + 3 * 8 = 106, and 127 gives
    // 127.
    s.vel = 82 + 3 * (v >> 3);
    s.voice = kNoVoice;
    s.flags = 0xF9;
    s.b0 = b0;
    s.kon = 0x20;
    s.conn = b[8] & 1;
    // Bit 1 lets the carrier follow the note's level; bit 0 adds the modulator only when the
    // connection bit is set, since both operators are then heard directly.
    s.mask = 2 + s.conn;
    s.fb = b[8] & 0x0F;
    s.prio = 32767;
    for (int i = 0; i < 2; ++i) {
        const int base = 3 + 6 * i;
        s.avekm[i] = b[base] & 0xF0;
        s.mult[i] = b[base] & 0x0F;
        s.ksl[i] = b[base + 1] & 0xC0;
        // The chip stores attenuation; inverting it gives a loudness that can be multiplied by the
        // level. An attenuation of 10 becomes 53.
        s.tl[i] = ~b[base + 1] & 0x3F;
        s.ad[i] = b[base + 2];
        s.sr[i] = b[base + 3];
        s.ws[i] = b[base + 4];
    }

    // The search starts after the voice handed out last, so a voice just released is not reused at
    // once while others are free, and its release can ring on.
    for (int tries = 0; tries < 9; ++tries) {
        rr_ = (rr_ + 1) % 9;
        if (owner_[rr_] == kNoVoice) {
            assignVoice(s, rr_);
            updateRegisters(s);
            return;
        }
    }
    slotService();
}

// Ends every slot with this channel and key, as a repeated note may hold several. With the pedal
// down they are only marked, and releaseSustained ends them later.
void AdLibDriver::noteOff(int c, int k) {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        Slot& s = slots_[i];
        if (!s.inUse() || s.chan != c || s.key != k) continue;
        if (sus_[c] >= 64)
            s.sustained = true;
        else
            releaseSlotForNoteOff(i);
    }
}

void AdLibDriver::releaseSlotForNoteOff(std::size_t index) {
    Slot& s = slots_[index];
    if (s.voiced())
        releaseVoice(s);
    else
        s.status = 0; // a waiting note that ends before it got a voice must never sound
    // The freed voice goes to the first waiting note in slot order; the slot service then evens
    // out what is left.
    const auto waiting = std::find_if(slots_.begin(), slots_.end(), [](const Slot& w) { return w.waiting(); });
    const auto voice = std::find(owner_.begin(), owner_.end(), kNoVoice);
    if (waiting == slots_.end() || voice == owner_.end()) return;
    assignVoice(*waiting, static_cast<int>(voice - owner_.begin()));
    updateRegisters(*waiting);
    slotService();
}

void AdLibDriver::controller(int c, int number, int value) {
    switch (number) {
    case 1:
        mod_[c] = value;
        channelUpdate(c, 0x80);
        break;
    case 7:
        vol_[c] = value;
        channelUpdate(c, 0x40);
        break;
    case 10:
        pan_[c] = value;
        channelUpdate(c, 0x40);
        break;
    case 11:
        expr_[c] = value;
        channelUpdate(c, 0x40);
        break;
    case 64:
        sus_[c] = value;
        if (value <= 63) releaseSustained(c);
        break;
    case 112:
        vprot_[c] = value;
        break;
    case 114:
        tbank_[c] = value;
        break;
    case 121:
        // The pedal must be up before its held notes are released and the rest is reset. Volume,
        // pan, program and timbre bank keep their values.
        sus_[c] = 0;
        releaseSustained(c);
        mod_[c] = 0;
        expr_[c] = 127;
        bendLSB_[c] = 0;
        bendMSB_[c] = 64;
        channelUpdate(c, 0xC1);
        break;
    case 123:
        for (const Slot& s : slots_)
            if (s.inUse() && s.chan == c) noteOff(c, s.key);
        break;
    default:
        break;
    }
}

void AdLibDriver::releaseSustained(int c) {
    for (std::size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].inUse() && slots_[i].chan == c && slots_[i].sustained) releaseSlotForNoteOff(i);
}

void AdLibDriver::channelUpdate(int c, int bits) {
    for (Slot& s : slots_) {
        if (!s.inUse() || s.chan != c) continue;
        s.flags |= bits;
        updateRegisters(s);
    }
}

void AdLibDriver::assignVoice(Slot& s, int v) {
    s.voice = v;
    voices_[s.chan] += 1;
    owner_[v] = s.chan;
    // The voice's registers still hold another note's settings, so all groups are marked; the
    // caller must run updateRegisters for the note to sound.
    s.flags = 0xF9;
}

void AdLibDriver::releaseVoice(Slot& s) {
    if (!s.voiced()) return;
    s.kon = 0;
    s.flags |= 0x01;
    // The key-off has to be written while the slot still knows its voice, because updateRegisters
    // skips unvoiced slots.
    updateRegisters(s);
    voices_[s.chan] -= 1;
    owner_[s.voice] = kNoVoice;
    s.voice = kNoVoice;
    s.status = 0;
}

// Volume 100 and expression 127 scale to 100; with velocity 106 the result is 10600 >> 7 = 82,
// plus 1 = 83.
int AdLibDriver::level(const Slot& s) const { return scale(scale(vol_[s.chan] * expr_[s.chan]) * s.vel); }

void AdLibDriver::updateRegisters(Slot& s) {
    if (!s.voiced()) return;
    const int v = s.voice;
    const int offset[2] = {kModulatorOffset[v], kCarrierOffset[v]};
    if (s.flags & 0x80)
        for (int i = 0; i < 2; ++i) put(0x20 + offset[i], s.avekm[i] | s.mult[i] | (mod_[s.chan] >= 64 ? 0x40 : 0));
    if (s.flags & 0x40) {
        const int l = level(s);
        for (int i = 0; i < 2; ++i) {
            // A loudness of 53 at level 83 gives 53 * 83 / 127 = 34, written as attenuation 29. An
            // operator outside the mask keeps its timbre's own level.
            const int t = (s.mask >> i) & 1 ? s.tl[i] * l / 127 : s.tl[i];
            put(0x40 + offset[i], s.ksl[i] | (63 - t));
        }
    }
    if (s.flags & 0x20) {
        put(0x60 + offset[0], s.ad[0]);
        put(0x60 + offset[1], s.ad[1]);
        put(0x80 + offset[0], s.sr[0]);
        put(0x80 + offset[1], s.sr[1]);
    }
    if (s.flags & 0x10) {
        put(0xE0 + offset[1], s.ws[1]);
        put(0xE0 + offset[0], s.ws[0]);
    }
    if (s.flags & 0x08) put(0xC0 + v, s.fb);
    if (s.flags & 0x01) {
        if (s.kon == 0x20) {
            int n = s.note + s.transpose;
            while (n < 12) n += 12;
            while (n > 107) n -= 12;
            const int x = n - 12;
            const int bend = (bendMSB_[s.chan] << 7 | bendLSB_[s.chan]) - 8192;
            // Pitch in sixteenths of a semitone, rounded; a full downward bend is -192, one
            // octave. Note 60 unbent gives 768: octave 4, table entry 690, so block 3 and a B0
            // value of 0x2E.
            int p = (256 * x + 12 * (bend >> 5) + 8) >> 4;
            while (p < 0) p += 192;
            while (p >= 1536) p -= 192;
            const int octave = p / 192;
            const int e = kFrequency[p % 192];
            int f = 0, block = 0;
            if (e >= 0) {
                block = std::max(octave - 1, 0);
                // The lowest octave has no block beneath it, so the F-number is halved instead.
                f = octave == 0 ? e >> 1 : e;
            } else {
                block = octave;
                f = e & 0x3FF;
            }
            put(0xA0 + v, f & 0xFF);
            s.b0 = (f >> 8) | (block << 2) | 0x20;
            put(0xB0 + v, s.b0);
        } else {
            // Clears only the key-on bit; pitch and block stay, so the release fades at the note's
            // own pitch.
            put(0xB0 + v, s.b0 & 0xDF);
        }
    }
    s.flags = 0;
}

void AdLibDriver::slotService() {
    int inUse = 0;
    for (Slot& s : slots_) {
        if (!s.inUse()) continue;
        const int base = vprot_[s.chan] >= 64 ? 65535 : s.prio;
        // Each voice a channel holds lowers its notes by one: a channel with six voices stands at
        // 32761, one with none at 32767. Controller 112 at 64 or more lifts the base to 65535.
        s.eff = std::max(0, base - voices_[s.chan]);
        ++inUse;
    }
    for (int round = 0; round < inUse; ++round) {
        Slot* lowestVoiced = nullptr;
        Slot* highestWaiting = nullptr;
        for (Slot& s : slots_) {
            if (s.voiced() && (!lowestVoiced || s.eff <= lowestVoiced->eff)) lowestVoiced = &s;
            if (s.waiting() && (!highestWaiting || s.eff >= highestWaiting->eff)) highestWaiting = &s;
        }
        // A tie still moves the voice, so a new note can replace one of its own channel. The
        // values are not recomputed between rounds, and the loser's slot is freed rather than set
        // waiting.
        if (!lowestVoiced || !highestWaiting || highestWaiting->eff == 0 || highestWaiting->eff < lowestVoiced->eff)
            return;
        const int v = lowestVoiced->voice;
        releaseVoice(*lowestVoiced);
        assignVoice(*highestWaiting, v);
        updateRegisters(*highestWaiting);
    }
}

} // namespace tarnveil
