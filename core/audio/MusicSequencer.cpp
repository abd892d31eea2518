/*
 * Plays up to two sequences at once, a song and a transition piece, and turns them into timed MIDI
 * messages. Requests, volume changes and advance first let run bring the players up to their time;
 * a time before the last one is ignored. Songs go through apply, which starts one, holds the
 * request or leaves a wait, and poll carries a wait out when the bar changes. Messages and serving
 * changes pile up until advance and takeServingChanges hand them over. A FormatError on the way
 * stops the music instead of reaching the caller.
 */
#include "core/audio/MusicSequencer.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/data/FormatError.hpp"

namespace tarnveil {

namespace {

// Controllers a pause silences and a resume sends again, in that order.
constexpr std::array<int, 6> kRemembered{7, 1, 10, 11, 64, 114};

constexpr std::int64_t kNoStep = std::numeric_limits<std::int64_t>::max();

std::uint8_t u8(int v) {
    return static_cast<std::uint8_t>(v);
}

// A channel volume (controller 7) scaled by the music volume, 0-100.
std::uint8_t scaledVolume(std::int64_t raw, std::int64_t volume) {
    // 127 is the largest MIDI data byte: raw 100 at volume 50 gives 50, raw 120 at 127 gives 152
    // and is cut to 127.
    return u8(int(std::min<std::int64_t>(127, raw * std::clamp<std::int64_t>(volume, 0, 127) / 100)));
}

} // namespace

std::int64_t MusicSequencer::stepOf(double time) {
    return AdLibSequencer::tick(time);
}

// The start item is due exactly at the given step; start must be a valid index into items.
MusicSequencer::Player::Player(std::shared_ptr<const Sequence> seq, std::size_t start, std::int64_t step)
    : sequence(std::move(seq)), index(start), baseStep(step), baseTick(sequence->items[start].tick) {}

// Loops and pauses shift only the bases. With baseStep 600 and baseTick 240, an item at tick 300
// is due at step 660.
std::int64_t MusicSequencer::Player::stepOfItem(std::size_t i) const {
    return baseStep + sequence->items[i].tick - baseTick;
}

double MusicSequencer::Player::nextTime() const {
    std::int64_t next = index < sequence->items.size() ? stepOfItem(index) : kNoStep;
    for (const auto& note : queue)
        if (note) next = std::min(next, note->end);
    return next == kNoStep ? std::numeric_limits<double>::infinity() : double(next) / 120;
}

MusicSequencer::MusicSequencer(std::shared_ptr<MusicLibrary> library, std::optional<std::int64_t> volume)
    : library_(std::move(library)), volume_(volume) {}

// lastTime_ goes back first because stopAll stamps its serving change with it; messages already
// queued stay. Other exceptions pass through.
template <typename F> void MusicSequencer::guarded(F&& body) {
    const double before = lastTime_;
    try {
        body();
    } catch (const FormatError&) {
        // A song or transition that is missing or cannot be converted stops all music.
        lastTime_ = before;
        stopAll();
    }
}

void MusicSequencer::request(std::int64_t value, double time) {
    if (time < lastTime_) return;
    guarded([&] {
        // Exclusive, so a request takes effect before anything due at the same instant.
        run(time, false);
        lastTime_ = time;
        apply(value, time);
    });
}

void MusicSequencer::setVolume(std::int64_t volume, double time) {
    if (time < lastTime_) return;
    guarded([&] {
        run(time, false);
        lastTime_ = time;
        if (volume < 1) {
            // apply ignores everything while the stored volume is below 1, so the stop must come
            // before volume_ changes. A stop clears lastSong_; it is put back so that raising the
            // volume can start that song again.
            if (!volume_ || *volume_ > 0) {
                const auto song = lastSong_;
                apply(-4, time);
                lastSong_ = song;
            }
            volume_ = volume;
            return;
        }
        volume_ = volume;
        // apply needs the new volume stored already. Song 4 is used when no song is remembered.
        if (!songID_) apply(lastSong_.value_or(4), time);
        for (const auto& [channel, raw] : cc7_)
            output_.push_back({time, {u8(0xB0 | channel), 7, scaledVolume(raw, volume)}});
    });
}

std::vector<MusicMIDIEvent> MusicSequencer::advance(double time) {
    if (time < lastTime_) return {};
    guarded([&] {
        run(time, true);
        lastTime_ = time;
    });
    return std::exchange(output_, {});
}

std::vector<MusicSequencer::ServingChange> MusicSequencer::takeServingChanges() {
    return std::exchange(servingChanges_, {});
}

void MusicSequencer::run(double time, bool inclusive) {
    for (;;) {
        double candidate = double(tick_) / 30;
        Player* who = nullptr;
        if (!pausedAt_) {
            for (std::optional<Player>* p : {&main_, &transition_}) {
                if (!*p || (*p)->status != Status::playing) continue;
                const double t = (*p)->nextTime();
                // Strictly earlier: at equal times the poll goes before the players, and the song
                // before the transition.
                if (t < candidate) {
                    candidate = t;
                    who = &**p;
                }
            }
        }
        if (inclusive ? candidate > time : candidate >= time) return;
        if (who) {
            step(*who);
        } else {
            ++tick_;
            poll(candidate);
        }
    }
}

// Handles one instant only: the note-offs due at the earliest end, or else a single item. run
// calls it only when nextTime is finite, so without a note-off there is an item at index.
void MusicSequencer::step(Player& p) {
    const auto& items = p.sequence->items;
    const std::int64_t nextStep = p.index < items.size() ? p.stepOfItem(p.index) : kNoStep;
    std::int64_t firstEnd = kNoStep;
    for (const auto& note : p.queue)
        if (note) firstEnd = std::min(firstEnd, note->end);
    const std::int64_t now = std::min(nextStep, firstEnd);
    const double t = double(now) / 120;

    // Note-offs go before an item of the same step.
    if (firstEnd != kNoStep && nextStep >= firstEnd) {
        for (auto& note : p.queue) {
            if (note && note->end <= firstEnd) {
                output_.push_back({t, {u8(0x80 | note->channel), note->key, 0}});
                note.reset();
            }
        }
        return;
    }

    const Sequence::Item& item = items[p.index++];
    switch (item.kind) {
    case Sequence::Kind::message:
        emit(item.bytes, t, &p);
        break;
    case Sequence::Kind::note: {
        if (item.bytes.size() < 2) break;
        // A note lasts at least one step: at step 600, a length of 0 ends at 601 and one of 48 at
        // 648.
        auto slot = std::find_if(p.queue.begin(), p.queue.end(), [](const auto& n) { return !n; });
        if (slot == p.queue.end()) {
            // All 32 slots sound: slot 0 is taken over, and its note ends now rather than never.
            slot = p.queue.begin();
            output_.push_back({t, {u8(0x80 | (*slot)->channel), (*slot)->key, 0}});
        }
        *slot =
            QueuedNote{u8(item.bytes[0] & 0x0F), item.bytes[1], now + std::max<std::int64_t>(1, item.value)};
        emit(item.bytes, t, nullptr);
        break;
    }
    case Sequence::Kind::forLoop:
        p.stack.emplace_back(p.index, item.value);
        break;
    case Sequence::Kind::next: {
        if (p.stack.empty()) break;
        auto& [start, count] = p.stack.back();
        // A body that takes no time plays once: for ever it would never let time move on, and counted
        // loops nested around it would multiply it at one instant.
        if (count == 1 || items[start].tick == item.tick) {
            p.stack.pop_back();
            break;
        }
        // A count of 0 stays 0 and repeats for ever. A count of 3 becomes 2, then 1, and the check
        // above ends the third pass.
        if (count != 0) --count;
        p.index = start;
        // The body's first item is due now: if it is at tick 100 and the jump happens at step
        // 1000, an item at tick 130 falls on step 1030.
        p.baseStep = now;
        p.baseTick = items[start].tick;
        break;
    }
    case Sequence::Kind::bar:
        p.measure = item.value;
        break;
    case Sequence::Kind::branch:
        break;
    case Sequence::Kind::end:
        // Notes still waiting for their note-off would sound on for good once the player stops stepping.
        releaseNotes(p, t);
        releaseSustain(p, t);
        p.status = Status::ended;
        break;
    }
}

// With a player, the channel state is remembered for restore; without one the message is only
// sent. Controller 7 is kept raw in cc7_ and sent scaled, so that setVolume scales from the raw
// value and roundings do not add up.
void MusicSequencer::emit(const std::vector<std::uint8_t>& bytes, double time, Player* player) {
    if (bytes.empty()) return;
    const std::uint8_t status = bytes[0];
    const int kind = status & 0xF0, channel = status & 0x0F;
    if (player) {
        if (kind == 0xE0 && bytes.size() > 2) player->bends[channel] = {bytes[1], bytes[2]};
        if (kind == 0xC0 && bytes.size() >= 2) player->programs[channel] = bytes[1];
        if (kind == 0xB0 && bytes.size() > 2 &&
            std::find(kRemembered.begin(), kRemembered.end(), bytes[1]) != kRemembered.end())
            player->controllers[(bytes[1] << 4) | channel] = bytes[2];
    }
    if (kind == 0xB0 && bytes.size() > 2 && bytes[1] == 7) {
        cc7_[channel] = bytes[2];
        output_.push_back({time, {status, 7, volume_ ? scaledVolume(bytes[2], *volume_) : bytes[2]}});
        return;
    }
    output_.push_back({time, bytes});
}

void MusicSequencer::releaseNotes(Player& p, double time) {
    for (auto& note : p.queue) {
        if (!note) continue;
        output_.push_back({time, {u8(0x80 | note->channel), note->key, 0}});
        note.reset();
    }
}

// MIDI reads controller 64 above 63 as pedal down. The remembered value is left alone so that
// restore can press it again.
void MusicSequencer::releaseSustain(Player& p, double time) {
    for (int channel = 0; channel < 16; ++channel) {
        auto it = p.controllers.find((64 << 4) | channel);
        if (it != p.controllers.end() && it->second > 63)
            output_.push_back({time, {u8(0xB0 | channel), 64, 0}});
    }
}

// Controllers go through emit so that controller 7 gets the music volume of now, not of the pause.
// Notes cut off by the pause do not come back.
void MusicSequencer::restore(Player& p, double time) {
    for (int controller : kRemembered) {
        for (int channel = 0; channel < 16; ++channel) {
            auto it = p.controllers.find((controller << 4) | channel);
            if (it != p.controllers.end())
                emit({u8(0xB0 | channel), u8(controller), it->second}, time, nullptr);
        }
    }
    for (int channel = 0; channel < 16; ++channel) {
        if (auto bend = p.bends.find(channel); bend != p.bends.end())
            output_.push_back({time, {u8(0xE0 | channel), bend->second[0], bend->second[1]}});
        if (auto program = p.programs.find(channel); program != p.programs.end())
            output_.push_back({time, {u8(0xC0 | channel), program->second}});
    }
}

// An ended player keeps its status, or a resume would set it playing again.
void MusicSequencer::hush(Player& p, double time) {
    if (p.status != Status::playing) return;
    releaseNotes(p, time);
    releaseSustain(p, time);
    p.status = Status::paused;
}

void MusicSequencer::silence(std::optional<Player>& p, double time) {
    if (p) hush(*p, time);
    p.reset();
}

void MusicSequencer::silencePlayers(double time) {
    silence(main_, time);
    silence(transition_, time);
}

void MusicSequencer::setServing(bool on, double time) {
    serving_ = on;
    servingChanges_.push_back({time, on});
}

void MusicSequencer::startSong(std::int64_t song, double time, bool fresh) {
    std::shared_ptr<const Sequence> sequence = library_->songSequence(song);
    const auto& markers = sequence->markers;
    auto marker = [&](std::int64_t value) -> std::optional<std::size_t> {
        auto it = markers.find(value);
        return it == markers.end() ? std::nullopt : std::optional(it->second);
    };
    std::size_t start = 0;
    if (!fresh) {
        start = marker(126).value_or(0);
    } else {
        // Each fresh start begins at the next branch marker: 0, 1, 2, ... back to 0 when one is missing.
        std::int64_t next = 0;
        // With markers 0 and 1, the first start plays from the top, the second from marker 0 and
        // the third from marker 1; the fourth finds no marker 2 and returns to marker 0. entries_
        // outlives a stop.
        auto entry = entries_.find(song);
        if (entry != entries_.end() && entry->second < 0) {
            next = entry->second + 1;
        } else if (entry != entries_.end() && !markers.empty()) {
            if (auto at = marker(entry->second)) {
                start = *at;
                next = entry->second + 1;
            } else if (auto first = marker(0)) {
                start = *first;
                next = 1;
            }
        }
        entries_[song] = next;
    }
    // This drops the old player without note-offs, so callers must have silenced it, unless it has
    // ended.
    main_.emplace(std::move(sequence), start, stepOf(time));
    songID_ = song;
    setServing(true, time);
}

// The waits must be cleared before the pending request is applied, or apply would only store it
// again.
void MusicSequencer::enterSong(std::int64_t song, double time) {
    wait_.reset();
    after_.reset();
    transition_.reset();
    startSong(song, time, true);
    if (pending_) apply(*std::exchange(pending_, std::nullopt), time);
}

void MusicSequencer::apply(std::int64_t value, double time) {
    // With the music off a request is dropped and not remembered either.
    if (volume_ && *volume_ < 1) return;
    if (value < -4) return;
    if (value == -4 || value == -1) {
        lastSong_.reset();
        silencePlayers(time);
        forgetRequests();
        setServing(false, time);
        return;
    }
    if (value == -3) {
        if (!pausedAt_) return;
        // Pausing at 10 s and resuming at 12.5 s moves the bases by 300 steps. Queued notes need
        // no shift, as the pause emptied the queue.
        const std::int64_t shift = stepOf(time) - stepOf(*pausedAt_);
        for (std::optional<Player>* p : {&main_, &transition_}) {
            if (!*p) continue;
            (*p)->baseStep += shift;
            if ((*p)->status == Status::paused) {
                restore(**p, time);
                (*p)->status = Status::playing;
            }
        }
        pausedAt_.reset();
        setServing(true, time);
        if (held_) apply(*std::exchange(held_, std::nullopt), time);
        return;
    }
    if (value == -2) {
        if (pausedAt_ || (!main_ && !transition_)) return;
        pausedAt_ = time;
        setServing(false, time);
        for (std::optional<Player>* p : {&main_, &transition_})
            if (*p) hush(**p, time);
        return;
    }

    lastSong_ = value;
    // During a pause, a wait or a transition only the latest song asked for is kept.
    if (pausedAt_) {
        held_ = value;
        return;
    }
    if (wait_ || transition_) {
        pending_ = value;
        return;
    }
    if (songID_ == value) return;
    const std::vector<std::int64_t>* entry = nullptr;
    if (songID_) {
        auto it = library_->table.find({*songID_, value});
        if (it != library_->table.end()) entry = &it->second;
    }
    // With nothing playing to lead over from, or no table row for the pair, the new song starts at
    // once.
    if (!main_ || main_->status == Status::ended || !entry) {
        silencePlayers(time);
        startSong(value, time, true);
    } else {
        wait_ = Wait{value, entry->empty() ? 0 : entry->front()};
        // In bar 5, ref_ is 5 and the switch comes at the first poll that sees another bar. Before
        // the first bar ref_ is 0, which poll's floor of 1 never equals, so the switch is
        // immediate.
        ref_ = std::max<std::int64_t>(0, main_->measure);
    }
    poll(time);
}

void MusicSequencer::poll(double time) {
    if (polling_ || pausedAt_) return;
    // enterSong can reach poll again through apply; the flag turns that inner call away, and Clear
    // lowers it on each return or exception.
    polling_ = true;
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{polling_};

    bool doSwitch = false;
    if (!main_) {
        doSwitch = wait_.has_value();
    } else if (main_->status == Status::ended) {
        if (wait_) {
            doSwitch = true;
        } else if (!transition_ && songID_ && *songID_ >= 0 &&
                   std::size_t(*songID_) < library_->songs.size() &&
                   library_->songs[std::size_t(*songID_)].loopMeasure > 0) {
            // loopMeasure decides only whether the song repeats; where it resumes comes from
            // marker 126, or the top without one.
            startSong(*songID_, time, false);
            return;
        }
    } else if (wait_) {
        // The switch waits for the playing song's next bar.
        doSwitch = !(main_->status == Status::playing && std::max<std::int64_t>(1, main_->measure) == ref_);
    }

    if (doSwitch) {
        const Wait w = *std::exchange(wait_, std::nullopt);
        // 0 switches directly, 5 plays piece 5 alone, and -5 plays piece 5 over the running song.
        std::int64_t n = w.transition;
        if (n == 0) {
            silencePlayers(time);
            enterSong(w.song, time);
            return;
        }
        if (n > 0) {
            silence(main_, time);
        } else {
            n = n == std::numeric_limits<std::int64_t>::min() ? 0
                                                              : -n; // the song plays on under the transition
        }
        transition_.emplace(library_->transitionSequence(n), 0, stepOf(time));
        after_ = w.song;
        ref_ = std::max<std::int64_t>(0, transition_->measure);
        return;
    }

    // A transition plays to its end; then the song it leads to starts.
    if (transition_ && after_ && transition_->status != Status::playing) {
        const std::int64_t song = *after_;
        // After a negative transition number the old song may still be playing.
        silencePlayers(time);
        enterSong(song, time);
    }
}

// lastSong_, volume_ and entries_ survive, so a later volume of 1 or more can start the last song
// again.
void MusicSequencer::stopAll() {
    main_.reset();
    transition_.reset();
    forgetRequests();
    if (serving_) setServing(false, lastTime_);
}

void MusicSequencer::forgetRequests() {
    songID_.reset();
    wait_.reset();
    after_.reset();
    pending_.reset();
    pausedAt_.reset();
    held_.reset();
}

} // namespace tarnveil
