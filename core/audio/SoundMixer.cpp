/*
 * Mixes logged sound events into 16-bit output. sync reads what the logs gained and turns it into
 * voices, with a start, an end, rate segments and volume points; render later walks the voices for
 * the next stretch of output, adds them up in a scratch buffer and moves the playhead on. Both
 * sides share the voice list and the origin under lock_, and the private helpers expect the caller
 * to hold it. Changes find their voice by handle, so a sound has to be played before its changes
 * arrive.
 */
#include "core/audio/SoundMixer.hpp"

#include <algorithm>
#include <cmath>

#include "core/audio/MasterVolume.hpp"

namespace tarnveil {

namespace {

// Sample positions stay far from the int64 edges so that differences between them never overflow.
constexpr std::int64_t kFar = std::int64_t(1) << 61;

constexpr double kSecondsPerSample = 1.0 / double(SoundMixer::rate);
// The extremes come out at -128 * 255 * 256 / 255 = -32768 and 127 * 255 * 256 / 255 = 32512.
constexpr double kGain = 256.0 / 255.0; // a full-scale frame at volume 255 fills the 16 bits

// Takes 128 bits so that the callers' sums and products of 64-bit values arrive whole and are cut
// only here.
std::int64_t clampToFar(__int128 v) {
    return v < -kFar ? -kFar : v > kFar ? kFar : static_cast<std::int64_t>(v);
}

} // namespace

// The level list starts with one entry and never becomes empty, which lets effectiveVolume use
// front() unchecked.
SoundMixer::SoundMixer(std::int64_t origin) : origin_(clampToFar(origin)), levels_{{0, 100}} {}

// With origin 1000, tick 2 falls on sample 1000 + 2 * 735 = 2470.
std::int64_t SoundMixer::sampleOfTick(std::int64_t tick) const {
    return clampToFar(__int128(origin_) + __int128(samplesPerTick) * tick);
}

// The playhead runs on through a reset, so tick 0 is placed relative to it. Clearing fed_ makes
// the next sync read the logs from their beginning. The volume tables can stay because they depend
// on the level alone.
void SoundMixer::reset(std::int64_t pad) {
    std::lock_guard guard(lock_);
    voices_.clear();
    fed_ = {};
    levels_ = {{0, 100}};
    origin_ = clampToFar(__int128(playhead_) + pad);
}

// With origin 0, playhead 10000 and pad 1000, tick 10 would fall on sample 7350, so the origin
// becomes 3650 and the tick falls on 11000. Voices already placed keep their start sample, but
// their envelopes are read through the origin and shift with it.
void SoundMixer::keepUp(std::int64_t tick, std::int64_t pad) {
    std::lock_guard guard(lock_);
    if (sampleOfTick(tick) < playhead_)
        origin_ = clampToFar(__int128(playhead_) + pad - __int128(samplesPerTick) * tick);
}

void SoundMixer::setLevel(std::int64_t tick, std::int64_t sfx) {
    std::lock_guard guard(lock_);
    // A level given for tick 0 replaces the initial 100 instead of adding a second entry for the
    // same tick.
    if (levels_.size() == 1 && levels_[0].tick == 0 && tick == 0)
        levels_[0].sfx = sfx;
    else
        levels_.push_back({tick, sfx});
}

// Maps a volume through the table of the effect level in force at the tick. The result is stored
// in the voice, so a later level change reaches a playing voice only with its next volume change.
std::int64_t SoundMixer::effectiveVolume(std::int64_t volume, std::int64_t tick) {
    std::int64_t level = levels_.front().sfx;
    // Searching from the back finds the latest entry that is not after the tick, so a level
    // already fed for tick 9 does not touch a sound of tick 5. When none qualifies, the first
    // entry counts.
    for (auto it = levels_.rbegin(); it != levels_.rend(); ++it) {
        if (it->tick <= tick) {
            level = it->sfx;
            break;
        }
    }
    // Each level's table is built once and kept, so this writes to tables_ and needs the lock even
    // though it looks like a plain read.
    auto table = tables_.find(level);
    if (table == tables_.end()) table = tables_.emplace(level, MasterVolume::table(level)).first;
    return table->second[static_cast<std::size_t>(std::clamp<std::int64_t>(volume, 0, 255))];
}

// The pointer goes into voices_, so it holds only while the lock is held and no voice is added or
// dropped.
SoundMixer::Voice* SoundMixer::lastVoice(std::int64_t handle) {
    for (auto it = voices_.rbegin(); it != voices_.rend(); ++it)
        if (it->handle == handle) return &*it;
    return nullptr;
}

void SoundMixer::play(const SoundSample& sample, std::vector<std::int8_t> pcm, std::int64_t tick,
                      std::int64_t volume, std::int64_t pitch, std::int64_t handle, bool looped) {
    // Interpolation needs two neighbouring frames, and an empty sample would make the last index
    // in renderVoice wrap around.
    if (pcm.size() < 2) return;
    Voice v;
    v.handle = handle;
    v.pcm = std::move(pcm);
    v.loopStart = sample.loopStart;
    v.loopEnd = sample.loopEnd;
    v.loops = looped;
    // Source frames per output sample: a rate of 11025 with pitch 0 gives 0.5. The floor of 1 Hz
    // keeps the voice moving forwards when the pitch exceeds the sample's rate.
    v.step = std::max(1.0, double(sample.rate) - double(pitch)) / double(rate);
    v.tick0 = tick;
    std::lock_guard guard(lock_);
    // The start is fixed in output samples here, so it needs the origin as it is under the lock.
    v.start = sampleOfTick(tick);
    v.volume = effectiveVolume(volume, tick);
    voices_.push_back(std::move(v));
}

void SoundMixer::setVolume(std::int64_t handle, std::int64_t tick, std::int64_t volume) {
    std::lock_guard guard(lock_);
    Voice* v = lastVoice(handle);
    if (!v) return;
    const double level = double(effectiveVolume(volume, tick));
    // A second change in the same tick overwrites the last point, so the envelope does not get two
    // levels at one time.
    if (v->lastTick == tick && !v->ys.empty()) {
        v->ys.back() = level;
        return;
    }
    v->lastTick = tick;
    // The change ramps over the tick before its own; until the first change the start volume holds.
    if (v->xs.empty() && v->tick0 < tick) {
        // This anchors the start volume. A sound of tick 10 at level 200 set to 100 at tick 20
        // gets the points 10/30: 200, 19/30: 200 and 20/30: 100.
        v->xs.push_back(double(v->tick0) / 30.0);
        v->ys.push_back(double(v->volume));
    }
    if (!v->xs.empty()) {
        // Repeating the old level one tick earlier keeps the line flat until then; without this
        // point the volume would slide all the way from the previous change.
        const double held = v->ys.back();
        v->xs.push_back(double(std::max<std::int64_t>(tick - 1, 0)) / 30.0);
        v->ys.push_back(held);
    }
    v->xs.push_back(double(tick) / 30.0);
    v->ys.push_back(level);
}

void SoundMixer::setRate(std::int64_t handle, std::int64_t tick, std::int64_t newRate) {
    std::lock_guard guard(lock_);
    Voice* v = lastVoice(handle);
    if (!v) return;
    const std::int64_t frame = sampleOfTick(tick) - v->start;
    // The new segment begins at the source position the old one has reached, so the sound does not
    // jump. At step 0.5 a change at frame 1470 gets base 735.
    const Segment prev = v->segs.empty() ? Segment{0, 0.0, v->step} : v->segs.back();
    v->segs.push_back(
        {frame, prev.base + prev.step * (double(frame) - double(prev.frame)), double(newRate) / rate});
}

void SoundMixer::stop(std::int64_t handle, std::int64_t tick) {
    std::lock_guard guard(lock_);
    // The end is exclusive: the sample at this tick is already silent, and renderVoice reports the
    // voice as done once the buffer reaches it.
    if (Voice* v = lastVoice(handle)) v->end = sampleOfTick(tick);
}

void SoundMixer::release(std::int64_t handle, std::int64_t tick) {
    std::lock_guard guard(lock_);
    // Only a voice with a usable loop reacts to this; others play to their last frame anyway.
    if (Voice* v = lastVoice(handle)) v->release = sampleOfTick(tick);
}

void SoundMixer::sync(const SoundLogView& world, const SoundBank& bank) {
    Fed from;
    {
        std::lock_guard guard(lock_);
        // The counts are copied so that the lock is free while the logs are read.
        from = fed_;
    }
    // A log shorter than what was fed (only after a missed reset) has nothing new.
    auto news = [](auto span, std::size_t fed) { return span.subspan(std::min(fed, span.size())); };

    // Levels first, so that sounds of the same tick take the new level; each call locks on its own so
    // that the audio thread can render between events.
    for (const SfxLevel& e : news(world.sfxLog, from.sfx)) setLevel(e.tick, e.sfx);
    const auto sampleCount = static_cast<std::int64_t>(bank.samples.size());
    for (const SoundEvent& e : news(world.soundLog, from.log)) {
        // An index outside the bank is skipped, yet still counts as fed below, so it is not tried
        // again.
        if (e.index < 0 || e.index >= sampleCount) continue;
        const bool looped = world.soundLoops && world.soundLoops->contains(e.handle);
        play(bank.samples[static_cast<std::size_t>(e.index)], bank.pcm(e.index), e.tick, e.volume, e.pitch,
             e.handle, looped);
    }
    // Changes come after the starts because they look their voice up by handle and are lost when
    // it does not exist yet.
    for (const SoundVolumeChange& e : news(world.soundVolumes, from.volumes))
        setVolume(e.handle, e.tick, e.volume);
    for (const SoundRateChange& e : news(world.soundRates, from.rates)) setRate(e.handle, e.tick, e.rate);
    for (const SoundTickHandle& e : news(world.soundReleases, from.releases)) release(e.handle, e.tick);
    for (const SoundTickHandle& e : news(world.soundStops, from.stops)) stop(e.handle, e.tick);

    std::lock_guard guard(lock_);
    // The counts move on only after the whole batch has gone in; an entry counted too early would
    // never be played.
    fed_ = {world.soundLog.size(),   world.soundVolumes.size(), world.soundRates.size(),
            world.soundStops.size(), world.sfxLog.size(),       world.soundReleases.size()};
}

// Adds the voice's samples for output a to b, b excluded, to scratch_ and returns whether the
// voice can be dropped.
bool SoundMixer::renderVoice(Voice& v, std::int64_t a, std::int64_t b) {
    // A loop without length plays once, which also keeps loopLength from being a zero divisor.
    const bool looping = v.loops && v.loopStart < v.loopEnd;
    const double loopStart = double(v.loopStart), loopEnd = double(v.loopEnd),
                 loopLength = loopEnd - loopStart;
    const std::int8_t* pcm = v.pcm.data();
    const std::size_t lastIndex = v.pcm.size() - 1;
    const double last = double(lastIndex);
    const Segment* segs = v.segs.data();
    const auto segCount = static_cast<std::ptrdiff_t>(v.segs.size());
    const double* xs = v.xs.data();
    const double* ys = v.ys.data();
    const std::size_t points = v.xs.size();
    double* out = scratch_.data();
    constexpr double kInfinity = std::numeric_limits<double>::infinity();

    // fmod(pos - loopStart, loopLength) + loopStart past the loop's end. Below 2^52 the remainder x - n y is
    // exact, as fmod's is; n carries over from sample to sample, so it is rarely divided out.
    double laps = 0;
    // With a loop from 100 to 300, position 750 gives x = 650, three laps and a remainder of 50,
    // so 150. Positions before loopEnd pass unchanged, so the part ahead of the loop is heard
    // once.
    auto wrap = [&](double pos) {
        if (pos < loopEnd) return pos;
        const double x = pos - loopStart;
        if (!(x < 4503599627370496.0)) return std::fmod(x, loopLength) + loopStart;
        double r = x - laps * loopLength;
        if (r < 0 || r >= loopLength) {
            laps = std::floor(x / loopLength);
            r = x - laps * loopLength;
            if (r < 0) { // the quotient rounded up to the next whole number
                laps -= 1;
                r += loopLength;
            }
        }
        return r + loopStart;
    };
    // Source position at an output frame counted from the start: the segment in force there, by the rule
    // "advance while the next segment's frame <= rel".
    auto segmentAt = [&](std::int64_t rel, std::ptrdiff_t seg) {
        while (seg + 1 < segCount && segs[seg + 1].frame <= rel) ++seg;
        return seg;
    };
    // Segment -1 stands for the time before the first rate change, when the voice runs at its
    // initial step.
    auto positionAt = [&](std::int64_t rel, std::ptrdiff_t seg) {
        if (seg < 0) return double(rel) * v.step;
        return segs[seg].base + (double(rel) - double(segs[seg].frame)) * segs[seg].step;
    };

    std::ptrdiff_t seg = v.seg;
    std::size_t cursor = v.cursor;
    // A voice starting after this buffer has f at or past `to`, so the loop is skipped and the
    // voice is kept.
    const std::int64_t to = std::min(v.end, b);
    std::int64_t f = std::max(v.start, a);
    bool finished = false;
    while (f < to && !finished) {
        // One run: a stretch with one rate segment, one side of the release and one envelope piece.
        seg = segmentAt(f - v.start, seg);
        const double base = seg < 0 ? 0.0 : segs[seg].base;
        const double frame0 = seg < 0 ? 0.0 : double(segs[seg].frame);
        const double step = seg < 0 ? v.step : segs[seg].step;
        std::int64_t runEnd = to;
        if (seg + 1 < segCount) runEnd = std::min(runEnd, v.start + segs[seg + 1].frame);

        const bool released = looping && f >= v.release;
        if (looping && !released) runEnd = std::min(runEnd, v.release);
        // The position at the release is worked out once, with the segment search starting over,
        // because the release may lie before the segment now in force.
        if (released && !v.released) {
            const std::int64_t at = v.release - v.start;
            const double p = positionAt(at, segmentAt(at, -1));
            v.released = {wrap(p), p};
        }
        const double releaseBase = released ? v.released->first : 0.0;
        const double releaseRaw = released ? v.released->second : 0.0;

        // The envelope piece: a constant level, or the line from point `cursor` to the next.
        bool tracked = false;
        double volume = double(v.volume), x0 = 0, slope = 0, nextX = kInfinity;
        if (points > 0) {
            // Envelope time is counted from the origin, not from the voice's start.
            const double t = double(f - origin_) * kSecondsPerSample;
            while (cursor + 1 < points && xs[cursor + 1] <= t) ++cursor;
            const bool hasNext = cursor + 1 < points;
            if (t < xs[0]) {
                volume = ys[0];
                nextX = std::min(xs[0], hasNext ? xs[cursor + 1] : kInfinity);
                tracked = true;
            } else if (!hasNext) {
                volume = ys[cursor];
            } else {
                volume = ys[cursor];
                x0 = xs[cursor];
                slope = (ys[cursor + 1] - ys[cursor]) / (xs[cursor + 1] - xs[cursor]);
                nextX = xs[cursor + 1];
                tracked = true;
            }
        }
        const bool ramp = slope != 0;

        for (; f < runEnd; ++f) {
            double pos = base + (double(f - v.start) - frame0) * step;
            if (looping) {
                const double raw = pos;
                pos = wrap(pos);
                // From the release on the position runs straight: released at raw 750, wrapped
                // 150, a raw position of 900 gives 300 and goes on past the loop's end.
                if (released) pos = raw - releaseRaw + releaseBase;
            }
            if ((!looping || released) && pos > last) {
                finished = true;
                break;
            }

            double gain = volume;
            if (tracked) {
                const double t = double(f - origin_) * kSecondsPerSample;
                // f is not advanced, so the outer loop repeats this sample with the next piece.
                if (t >= nextX) break; // the next piece begins
                // Never extrapolate behind the point, which only happens when keepUp moved the origin on.
                if (ramp && t > x0) gain = volume + slope * (t - x0);
            }
            // A negative rate runs a voice backwards past its first frame: silence there, never a read before
            // it.
            if (!(pos >= 0.0)) continue;
            double value;
            // The last frame has no right-hand neighbour to interpolate with.
            if (pos >= last) {
                value = pcm[lastIndex];
            } else {
                const auto i = static_cast<std::size_t>(pos);
                value = pcm[i] + (pos - double(i)) * (pcm[i + 1] - pcm[i]);
            }
            out[f - a] += value * gain * kGain;
        }
    }
    // The next buffer resumes the search from here instead of walking the segments and points
    // again.
    v.seg = seg;
    v.cursor = cursor;
    return finished || b >= v.end;
}

void SoundMixer::render(std::span<std::int16_t> buffer) {
    const std::size_t n = buffer.size();
    std::lock_guard guard(lock_);
    const std::int64_t a = playhead_;
    if (scratch_.size() < n) scratch_.assign(n, 0.0);
    // Voices add to the buffer, so leftovers of the previous call would be heard again.
    std::fill_n(scratch_.begin(), n, 0.0);
    const std::int64_t b = a + static_cast<std::int64_t>(n);

    // Finished voices drop out; the others keep their order.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < voices_.size(); ++i) {
        if (renderVoice(voices_[i], a, b)) continue;
        // Keeping the order matters to lastVoice, which takes the rearmost voice of a handle as
        // the newest.
        if (kept != i) voices_[kept] = std::move(voices_[i]);
        ++kept;
    }
    voices_.resize(kept);

    // Clamping comes after the summing, so loud voices that overlap saturate instead of wrapping
    // around.
    for (std::size_t i = 0; i < n; ++i)
        buffer[i] = static_cast<std::int16_t>(std::clamp(std::nearbyint(scratch_[i]), -32768.0, 32767.0));
    playhead_ = b;
}

std::vector<std::int16_t> SoundMixer::mix(const SoundLogView& world, const SoundBank& bank,
                                          std::int64_t endTick) {
    SoundMixer mixer(0);
    mixer.sync(world, bank);
    // An endTick of 30 gives 22050 samples; zero or less gives an empty result.
    const double n = std::ceil(double(endTick) / 30.0 * double(rate));
    std::vector<std::int16_t> out(n > 0 ? static_cast<std::size_t>(n) : 0, 0);
    mixer.render(out);
    return out;
}

std::int64_t SoundMixer::playhead() const {
    std::lock_guard guard(lock_);
    return playhead_;
}

} // namespace tarnveil
