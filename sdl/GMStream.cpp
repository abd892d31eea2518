/*
 * Plays timed MIDI messages through FluidSynth. send() turns a delay into a sample stamp and
 * queues the message; render() works through the queue from head_ and splits its output at the
 * stamps. load() builds a complete synthesiser from a SoundFont in memory before swapping it in.
 * clock_ counts the frames rendered and is the time base for the stamps: it runs on without a
 * synthesiser, and neither load() nor reset() sets it back. Stamps in the queue never decrease,
 * and render() relies on that order.
 */
#include "sdl/GMStream.hpp"

#include <dlfcn.h>
#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

namespace tarnveil {

namespace {

constexpr int drumChannel = 9;
constexpr std::string_view memoryPrefix = "tarnveil-memory:";

// The synthesiser's own messages would go to standard error in a format of their own; the load's outcome is
// reported by the caller instead.
void silenceSynthesiserLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level) fluid_set_log_function(level, nullptr, nullptr);
    });
}

// A synthesiser built with OpenMP loads samples on every core, and its idle workers spin while the one thread that
// reads the file feeds them: on a busy machine that takes several times as long as one core alone. The team size
// is the calling thread's own setting, so the game's later work is not touched.
void loadOnOneCore() {
    using SetThreads = void (*)(int);
    // Looked up at run time, so no OpenMP library has to be linked; when the process has none
    // loaded, the lookup gives null and nothing is set.
    if (const auto set = reinterpret_cast<SetThreads>(::dlsym(RTLD_DEFAULT, "omp_set_num_threads"))) set(1);
}

// The SoundFont is read from memory: the loader's file name carries the address of one of these.
struct MemoryFile {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t position = 0;
};

void* memoryOpen(const char* name) {
    const std::string_view text = name ? name : "";
    // A name without the prefix is refused before anything is read as an address.
    if (text.substr(0, memoryPrefix.size()) != memoryPrefix) return nullptr;
    void* source = nullptr;
    if (std::sscanf(name + memoryPrefix.size(), "%p", &source) != 1 || !source) return nullptr;
    // Each open gets its own position over the same bytes, which are not copied. memoryClose()
    // deletes this record, never the one load() keeps on its stack.
    return new MemoryFile(*static_cast<const MemoryFile*>(source));
}

int memoryRead(void* buffer, fluid_long_long_t count, void* handle) {
    auto* file = static_cast<MemoryFile*>(handle);
    // position never passes size, so the subtraction cannot wrap. A read is all or nothing: at
    // position 96 of 100 bytes, 4 succeed, while 5 fail and leave the position alone.
    if (count < 0 || static_cast<unsigned long long>(count) > file->size - file->position) return FLUID_FAILED;
    std::memcpy(buffer, file->data + file->position, static_cast<std::size_t>(count));
    file->position += static_cast<std::size_t>(count);
    return FLUID_OK;
}

int memorySeek(void* handle, fluid_long_long_t offset, int origin) {
    auto* file = static_cast<MemoryFile*>(handle);
    long long base = 0;
    if (origin == SEEK_CUR)
        base = static_cast<long long>(file->position);
    else if (origin == SEEK_END)
        base = static_cast<long long>(file->size);
    else if (origin != SEEK_SET)
        return FLUID_FAILED;
    // The end itself is a valid target: in 100 bytes, offset 0 from SEEK_END gives 100 and -20
    // gives 80, but 1 fails.
    const long long target = base + offset;
    if (target < 0 || static_cast<unsigned long long>(target) > file->size) return FLUID_FAILED;
    file->position = static_cast<std::size_t>(target);
    return FLUID_OK;
}

fluid_long_long_t memoryTell(void* handle) {
    return static_cast<fluid_long_long_t>(static_cast<MemoryFile*>(handle)->position);
}

int memoryClose(void* handle) {
    delete static_cast<MemoryFile*>(handle);
    return FLUID_OK;
}

void closeSynth(fluid_synth_t* synth, fluid_settings_t* settings) {
    // The synthesiser goes first, because it was created with these settings and may still use
    // them.
    if (synth) delete_fluid_synth(synth);
    if (settings) delete_fluid_settings(settings);
}

// Every channel on preset 0, channel 9 on the drum kits.
void selectDefaults(fluid_synth_t* synth) {
    // Comes before the program changes, so that the one for channel 9 selects a drum kit.
    fluid_synth_set_channel_type(synth, drumChannel, CHANNEL_TYPE_DRUM);
    for (int channel = 0; channel < 16; ++channel) fluid_synth_program_change(synth, channel, 0);
}

} // namespace

GMStream::GMStream() = default;

// Takes no lock, so no other thread may be using the stream by now.
GMStream::~GMStream() { closeSynth(synth_, settings_); }

void GMStream::send(std::span<const std::uint8_t> bytes, double delay) {
    const std::lock_guard<std::mutex> hold(lock_);
    if (!synth_ || bytes.empty()) return;
    const double d = delay >= 0 ? delay : 0.0; // not-a-number counts as none
    const double frames = std::round(d * static_cast<double>(rate));
    // A delay too long for a sample count waits for ever instead of wrapping around into the past.
    std::int64_t stamp = std::numeric_limits<std::int64_t>::max();
    // The bound lies just below the largest 64-bit integer, so the cast is defined; an infinite
    // delay fails the test and keeps the maximum stamp.
    if (frames < 9.2e18) {
        const auto whole = static_cast<std::int64_t>(frames);
        if (whole <= std::numeric_limits<std::int64_t>::max() - clock_) stamp = clock_ + whole;
    }
    // Keeps the queue in sending order. With clock_ at 1000, a delay of 0.01 s is 441 frames and
    // gives 1441, but if last_ is already 1500 the message gets 1500.
    stamp = std::max(stamp, last_);
    queue_.push_back(Message{stamp, bytes[0], bytes.size() > 1 ? bytes[1] : std::uint8_t{0},
                             bytes.size() > 2 ? bytes[2] : std::uint8_t{0}});
    last_ = stamp;
}

// The caller holds the lock and has checked synth_.
void GMStream::apply(const Message& message) {
    const int channel = message.status & 0x0F;
    // The high half of the status byte is the kind and the low half the channel: 0x99 is a note-on
    // for channel 9. Kinds without a case are ignored.
    switch (message.status & 0xF0) {
    case 0x80:
        fluid_synth_noteoff(synth_, channel, message.data1);
        break;
    case 0x90:
        // By MIDI convention a note-on with velocity 0 is a note-off.
        if (message.data2 > 0)
            fluid_synth_noteon(synth_, channel, message.data1 & 0x7F, std::min<int>(message.data2, 127));
        else
            fluid_synth_noteoff(synth_, channel, message.data1);
        break;
    case 0xB0:
        fluid_synth_cc(synth_, channel, message.data1 & 0x7F, message.data2 & 0x7F);
        break;
    case 0xC0:
        fluid_synth_program_change(synth_, channel, message.data1 & 0x7F);
        break;
    case 0xE0:
        // Two 7-bit halves, the low one first: 0 and 64 give 8192, the centre.
        fluid_synth_pitch_bend(synth_, channel, std::min(message.data2 * 128 + message.data1, 16383));
        break;
    default:
        break;
    }
}

void GMStream::render(float* output, int frames) {
    const std::lock_guard<std::mutex> hold(lock_);
    if (frames <= 0) return;
    if (!synth_) {
        // The clock still advances, so time keeps its pace until a SoundFont is loaded.
        std::fill(output, output + 2 * static_cast<std::size_t>(frames), 0.0f);
        clock_ += frames;
        return;
    }
    int done = 0;
    while (done < frames) {
        while (head_ < queue_.size() && queue_[head_].sample <= clock_) apply(queue_[head_++]);
        int count = frames - done;
        // Due messages were applied just above, so the next stamp lies ahead and each pass renders
        // at least one frame. With 512 frames wanted, clock_ at 1000 and a stamp of 1100, the
        // passes are 100 and 412 frames. The minimum is taken in 64 bits, so a far stamp is not
        // cut off.
        if (head_ < queue_.size()) count = static_cast<int>(std::min<std::int64_t>(count, queue_[head_].sample - clock_));
        // Left samples go to even places and right ones to odd places of the same buffer.
        fluid_synth_write_float(synth_, count, output, 2 * done, 2, output, 2 * done + 1, 2);
        clock_ += count;
        done += count;
    }
    // Erasing moves all waiting messages forward, so it is done in batches; head_ indexes the
    // queue and must go back to 0 with it.
    if (head_ > compactAfter) {
        queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
}

std::optional<int> GMStream::load(std::span<const std::uint8_t> bytes) {
    // A RIFF file has its form type at byte 8, after the tag and a four-byte length; the length is
    // not compared with the real size.
    if (bytes.size() < 13 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "sfbk", 4) != 0)
        return std::nullopt;
    silenceSynthesiserLog();
    fluid_settings_t* settings = new_fluid_settings();
    if (!settings) return std::nullopt;
    // Set before the synthesiser is created from these settings; the sample rate must match the
    // one send() counts stamps in.
    fluid_settings_setnum(settings, "synth.sample-rate", static_cast<double>(rate));
    fluid_settings_setint(settings, "synth.reverb.active", 0);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
    fluid_settings_setint(settings, "synth.polyphony", 128);
    fluid_settings_setnum(settings, "synth.gain", gain);
    fluid_synth_t* synth = new_fluid_synth(settings);
    if (!synth) {
        closeSynth(nullptr, settings);
        return std::nullopt;
    }
    fluid_sfloader_t* loader = new_fluid_defsfloader(settings);
    if (!loader) {
        closeSynth(synth, settings);
        return std::nullopt;
    }
    fluid_sfloader_set_callbacks(loader, memoryOpen, memoryRead, memorySeek, memoryTell, memoryClose);
    fluid_synth_add_sfloader(synth, loader); // the synthesiser owns it now
    // Has to outlive the load call below, since memoryOpen() reads it through the address in the
    // name.
    MemoryFile source{bytes.data(), bytes.size(), 0};
    char name[64];
    std::snprintf(name, sizeof name, "%.*s%p", static_cast<int>(memoryPrefix.size()), memoryPrefix.data(),
                  static_cast<void*>(&source));
    loadOnOneCore();
    const int id = fluid_synth_sfload(synth, name, 0);
    int presets = 0;
    if (id != FLUID_FAILED) {
        if (fluid_sfont_t* font = fluid_synth_get_sfont_by_id(synth, id)) {
            fluid_sfont_iteration_start(font);
            while (fluid_sfont_iteration_next(font)) ++presets;
        }
    }
    // A font without presets counts as a failed load; synth_ has not been touched yet.
    if (presets <= 0) {
        closeSynth(synth, settings);
        return std::nullopt;
    }
    // Needs no lock, as no other thread can see the new synthesiser yet.
    selectDefaults(synth);
    fluid_synth_t* oldSynth = nullptr;
    fluid_settings_t* oldSettings = nullptr;
    {
        const std::lock_guard<std::mutex> hold(lock_);
        // Only the swap is locked, so render() does not wait for the slow loading before it or the
        // deletion after it.
        oldSynth = std::exchange(synth_, synth);
        oldSettings = std::exchange(settings_, settings);
        queue_.clear();
        head_ = 0;
        last_ = clock_;
    }
    closeSynth(oldSynth, oldSettings);
    return presets;
}

void GMStream::reset() {
    const std::lock_guard<std::mutex> hold(lock_);
    if (synth_) {
        fluid_synth_system_reset(synth_);
        selectDefaults(synth_);
    }
    queue_.clear();
    head_ = 0;
    // Otherwise the next message would be held back to the stamp of one just dropped.
    last_ = clock_;
}

bool GMStream::loaded() const {
    const std::lock_guard<std::mutex> hold(lock_);
    return synth_ != nullptr;
}

std::int64_t GMStream::clock() const {
    const std::lock_guard<std::mutex> hold(lock_);
    return clock_;
}

std::int64_t GMStream::last() const {
    const std::lock_guard<std::mutex> hold(lock_);
    return last_;
}

std::vector<GMStream::Message> GMStream::pending() const {
    const std::lock_guard<std::mutex> hold(lock_);
    // Starts at head_, leaving out messages already applied but not yet erased.
    return {queue_.begin() + static_cast<std::ptrdiff_t>(head_), queue_.end()};
}

std::size_t GMStream::queued() const {
    const std::lock_guard<std::mutex> hold(lock_);
    return queue_.size();
}

std::optional<std::pair<int, int>> GMStream::program(int channel) const {
    const std::lock_guard<std::mutex> hold(lock_);
    if (!synth_) return std::nullopt;
    int font = 0, bank = 0, preset = 0;
    if (fluid_synth_get_program(synth_, channel, &font, &bank, &preset) != FLUID_OK) return std::nullopt;
    return std::make_pair(bank, preset);
}

} // namespace tarnveil
