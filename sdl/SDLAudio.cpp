/*
 * Runs the sound output: engine samples are converted, summed and written into the buffer SDL asks
 * for. On the main thread newGame() opens the device on first use, settles which music device can
 * play, hands the game to the scheduler and unpauses. From then on SDL calls callback() on its
 * audio thread, and mix() tops up the feeds' streams through Feed::pull() and adds their output.
 * The feeds and the mixing buffers are built while the device is still paused, and the feeds are
 * torn down after it is closed, so the callback takes no lock for them. The mute gain can change
 * at any moment and is atomic.
 */
#include "sdl/SDLAudio.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <new>
#include <system_error>

#include "core/audio/OPL2Stream.hpp"
#include "core/audio/SoundMixer.hpp"
#include "core/data/GameFolder.hpp"
#include "core/data/GameText.hpp"
#include "host/AudioScheduler.hpp"
#include "host/HostLog.hpp"
#include "sdl/GMStream.hpp"

namespace fs = std::filesystem;

namespace tarnveil {

namespace {

// The largest block a feed renders: 4096 mono floats or 2048 stereo float frames are both 16384
// bytes, while 4096 effects samples take 8192. Raising framesPerBlock() or bytesPerFrame() means
// raising this too, or pull() writes past the block.
constexpr int blockBytes = 16384;
// The output: 44100 Hz float stereo. The rate and the channel count may differ on the device; the sum stays in
// floats, so SDL converts it to the device's sample format itself.
constexpr int deviceRate = 44100;
constexpr int deviceChannels = 2;
constexpr int deviceFrames = 1024;

// A file read whole in one read of its size: a SoundFont is megabytes, which a buffer grown as it reads would copy
// over and over, and which need not be cleared before the read fills them.
class WholeFile {
public:
    explicit WholeFile(const fs::path& path) {
        std::error_code error;
        if (!fs::is_regular_file(path, error)) return;
        // Opening at the end makes tellg() give the size, so the buffer can be allocated once
        // before seeking back to the start.
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        if (!in) return;
        const std::streamoff size = in.tellg();
        if (size < 0) return;
        // The nothrow form turns a failed allocation into an unreadable file instead of an
        // exception.
        std::unique_ptr<std::uint8_t[]> data(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(size)]);
        if (!data) return;
        in.seekg(0);
        in.read(reinterpret_cast<char*>(data.get()), static_cast<std::streamsize>(size));
        // A short read leaves data_ null, so a partly read file is never handed out. An empty file
        // does pass and yields an empty span.
        if (in.gcount() != size) return;
        data_ = std::move(data);
        size_ = static_cast<std::size_t>(size);
    }

    // None when the file could not be read.
    std::optional<std::span<const std::uint8_t>> bytes() const {
        if (!data_) return std::nullopt;
        return std::span<const std::uint8_t>(data_.get(), size_);
    }

private:
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t size_ = 0;
};

} // namespace

// The default `put` captures this object's address, so a Feed must stay where it was built; feeds_
// holds them by unique_ptr for that reason. While `stream` is null the rendered data is dropped,
// and a replaced `put` receives the blocks instead.
SDLAudio::Feed::Feed(Kind kind_, SoundMixer* mixer_, OPL2Stream* opl_, GMStream* gm_)
    : kind(kind_), mixer(mixer_), opl(opl_), gm(gm_), block_(blockBytes) {
    put = [this](const void* data, int bytes) {
        if (stream) SDL_AudioStreamPut(stream, data, bytes);
    };
}

SDL_AudioFormat SDLAudio::Feed::format() const { return kind == Kind::effects ? AUDIO_S16LSB : AUDIO_F32LSB; }
int SDLAudio::Feed::channels() const { return kind == Kind::midi ? 2 : 1; }
int SDLAudio::Feed::rate() const {
    switch (kind) {
    case Kind::effects:
        return 22050;
    case Kind::music:
        return 49716;
    case Kind::midi:
        return 44100;
    }
    return 44100;
}
// Must agree with format() and channels(): 2 bytes for a mono 16-bit sample, 4 for a mono float, 8
// for a stereo float pair.
int SDLAudio::Feed::bytesPerFrame() const { return kind == Kind::effects ? 2 : kind == Kind::music ? 4 : 8; }
int SDLAudio::Feed::framesPerBlock() const { return kind == Kind::midi ? 2048 : 4096; }

// A trailing part of a frame is dropped by the division. For effects, 10000 bytes are 5000 frames,
// rendered as one block of 4096 and one of 904. A feed without its engine returns with nothing
// put, which leaves it silent in the mix.
void SDLAudio::Feed::pull(std::size_t bytes) {
    std::size_t needed = bytes / static_cast<std::size_t>(bytesPerFrame());
    while (needed > 0) {
        const int n = static_cast<int>(std::min<std::size_t>(needed, static_cast<std::size_t>(framesPerBlock())));
        switch (kind) {
        case Kind::effects:
            if (!mixer) return;
            mixer->render(std::span<std::int16_t>(reinterpret_cast<std::int16_t*>(block_.data()),
                                                  static_cast<std::size_t>(n)));
            break;
        case Kind::music:
            if (!opl) return;
            opl->render(reinterpret_cast<float*>(block_.data()), n);
            break;
        case Kind::midi:
            if (!gm) return;
            gm->render(reinterpret_cast<float*>(block_.data()), n);
            break;
        }
        put(block_.data(), n * bytesPerFrame());
        needed -= static_cast<std::size_t>(n);
    }
}

SDLAudio::SDLAudio(Setup setup) : setup_(std::move(setup)) {}

// The device holds a pointer to this object for its callback, so it has to be closed before the
// members go.
SDLAudio::~SDLAudio() { close(); }

std::vector<fs::path> SDLAudio::soundFontFolders(const HostPaths::Environment& environment) {
    std::vector<fs::path> folders;
    // SDL allocates this string and the caller frees it; the path takes its own copy first. It is
    // null when SDL cannot tell the folder, and both folders derived from it are then left out.
    if (char* base = SDL_GetBasePath()) {
        const fs::path folder = base;
        SDL_free(base);
        folders.push_back(folder);
        // Normalising removes the "..": a base of /opt/game/bin/ gives /opt/game/share/Tarnveil.
        folders.push_back((folder / "../share/Tarnveil").lexically_normal());
    }
    const auto appImage = environment.find("APPIMAGE");
    if (appImage != environment.end() && !appImage->second.empty())
        folders.push_back(fs::path(appImage->second).parent_path());
    return folders;
}

std::vector<fs::path> SDLAudio::soundFontFiles() {
    return {"/usr/share/soundfonts/default.sf2", "/usr/share/sounds/sf2/default-GM.sf2",
            "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/soundfonts/FluidR3_GM.sf2",
            "/usr/share/sounds/sf2/TimGM6mb.sf2"};
}

std::optional<fs::path> SDLAudio::chooseSoundFont(const std::optional<std::string>& setting,
                                                  const std::vector<fs::path>& folders,
                                                  const std::vector<fs::path>& files) {
    std::error_code error;
    if (setting && !setting->empty() && fs::is_regular_file(*setting, error)) return fs::path(*setting);
    for (const fs::path& folder : folders) {
        std::vector<fs::path> found;
        // Passing the error code keeps a missing folder from throwing here.
        fs::directory_iterator entries(folder, error);
        if (error) continue; // a folder that cannot be listed is skipped
        for (const auto& entry : entries) {
            const std::string name = entry.path().filename().string();
            // The length test comes first because size() - 4 would wrap around for a shorter name.
            // Upper-casing the ending accepts ".sf2" as well as ".SF2".
            if (name.size() >= 4 && GameText::upper(name.substr(name.size() - 4)) == ".SF2") found.push_back(entry.path());
        }
        if (!found.empty()) {
            // Directory order is unspecified, so sorting makes the choice the same from run to
            // run.
            std::sort(found.begin(), found.end(),
                      [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
            return found.front();
        }
    }
    for (const fs::path& file : files)
        if (fs::is_regular_file(file, error)) return file;
    return std::nullopt;
}

std::string SDLAudio::soundFontHelp(const HostPaths& paths) {
    return "put one in " + paths.support.string() + " or set \"SoundFont\" in " + paths.settingsFile().string();
}

// Works with or without a device: muted_ keeps the state for open(), and gain_ carries it to the
// audio thread. Muted engines go on rendering, so the music keeps its place.
void SDLAudio::setMuted(bool muted) {
    muted_ = muted;
    gain_.store(muted ? 0.0f : 1.0f);
}

// Called once, from generalMIDIReady(). No presets with a font path set covers both a file that
// could not be read and one the synthesiser refused, and both get the same message.
void SDLAudio::reportSoundFont(std::optional<int> presets) {
    soundFontTried_ = true;
    std::string text;
    if (!setup_.soundFont) {
        text = "General MIDI: no SoundFont (.sf2) found, playing AdLib; " + setup_.soundFontHelp;
    } else if (presets) {
        soundFontLoaded_ = true;
        text = "General MIDI: SoundFont " + setup_.soundFont->string() + " (" + std::to_string(*presets) + " presets)";
    } else {
        text = "General MIDI: " + setup_.soundFont->string() + " is not a SoundFont 2 file, playing AdLib";
    }
    if (setup_.log) setup_.log->info("audio", text);
    if (setup_.note) setup_.note(text);
}

// The outcome is remembered even when it is a failure, so the file is read and the player told at
// most once.
bool SDLAudio::generalMIDIReady() {
    if (soundFontTried_) return soundFontLoaded_;
    std::optional<int> presets;
    // Loaded before the first piece is sent, so none of its notes is lost to a synthesiser not yet there.
    if (setup_.soundFont) {
        const WholeFile file(*setup_.soundFont);
        if (const auto bytes = file.bytes()) presets = setup_.gm->load(*bytes);
    }
    reportSoundFont(presets);
    return soundFontLoaded_;
}

// Replaces General MIDI by AdLib when no SoundFont could be loaded. Other values, none included,
// pass through without triggering the load.
std::optional<MusicArrangement> SDLAudio::playable(std::optional<MusicArrangement> device) {
    if (device == MusicArrangement::generalMIDI && !generalMIDIReady()) return MusicArrangement::adlib;
    return device;
}

// SDL takes a plain function pointer, so this static function gets the object back from the
// userdata that open() set.
void SDLAudio::callback(void* user, std::uint8_t* out, int bytes) { static_cast<SDLAudio*>(user)->mix(out, bytes); }

void SDLAudio::mix(std::uint8_t* out, int bytes) {
    // Limited to the buffers open() allocated, so a larger request cannot overrun them; the rest
    // of the output is filled with silence at the end.
    const std::size_t floats = std::min(static_cast<std::size_t>(bytes) / sizeof(float), sum_.size());
    std::fill(sum_.begin(), sum_.begin() + static_cast<std::ptrdiff_t>(floats), 0.0f);
    const int wanted = static_cast<int>(floats * sizeof(float));
    for (const auto& feed : feeds_) {
        if (!feed->stream) continue;
        // The stream converts in chunks and may hold some back: pull until it has the whole buffer, a bounded
        // number of times.
        for (int round = 0; round < 8; ++round) {
            const int available = SDL_AudioStreamAvailable(feed->stream);
            if (available >= wanted) break;
            // Turns the missing device bytes into engine frames, plus 16 spare for rounding and
            // what the converter holds back. With 8192 bytes missing on a 44100 Hz stereo device
            // that is 1024 device frames: effects need 512 + 16 = 528 frames, AdLib music 1154 +
            // 16 = 1170.
            const double deviceFrames = static_cast<double>(wanted - available) / (sizeof(float) * obtained_.channels);
            const auto frames = static_cast<std::size_t>(deviceFrames * feed->rate() / obtained_.freq) + 16;
            feed->pull(frames * static_cast<std::size_t>(feed->bytesPerFrame()));
        }
        // May return less than wanted, or a negative error. The loop adds just what arrived, so a
        // feed that falls short contributes silence for the remainder.
        const int got = SDL_AudioStreamGet(feed->stream, part_.data(), wanted);
        for (std::size_t i = 0; got > 0 && i < static_cast<std::size_t>(got) / sizeof(float); ++i) sum_[i] += part_[i];
    }
    const float gain = gain_.load();
    auto* output = reinterpret_cast<float*>(out);
    // The clamp comes after the sum, because three engines at full level together can pass the
    // range of -1 to 1.
    for (std::size_t i = 0; i < floats; ++i) output[i] = std::clamp(sum_[i] * gain, -1.0f, 1.0f);
    if (static_cast<std::size_t>(bytes) > floats * sizeof(float))
        std::memset(out + floats * sizeof(float), 0, static_cast<std::size_t>(bytes) - floats * sizeof(float));
}

void SDLAudio::open() {
    // One attempt per object: after a failure, or after close(), later games stay silent instead
    // of trying the device again.
    if (tried_) return;
    tried_ = true;
    SDL_AudioSpec want{};
    want.freq = deviceRate;
    want.format = AUDIO_F32SYS;
    want.channels = deviceChannels;
    want.samples = deviceFrames;
    want.callback = &SDLAudio::callback;
    want.userdata = this;
    // SDL opens the device paused, which leaves time to build the feeds below. They need
    // obtained_, since the device may have settled on another rate or channel count than was asked
    // for.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &obtained_,
                                  SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE |
                                      SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (device_ == 0) {
        if (setup_.log) setup_.log->error("audio", std::string("no audio device, running silent: ") + SDL_GetError());
        return;
    }
    SoundMixer* mixer = setup_.scheduler ? &setup_.scheduler->mixer() : nullptr;
    OPL2Stream* opl = setup_.scheduler ? &setup_.scheduler->opl() : nullptr;
    feeds_.push_back(std::make_unique<Feed>(Feed::Kind::effects, mixer, nullptr, nullptr));
    feeds_.push_back(std::make_unique<Feed>(Feed::Kind::music, nullptr, opl, nullptr));
    feeds_.push_back(std::make_unique<Feed>(Feed::Kind::midi, nullptr, nullptr, setup_.gm.get()));
    for (const auto& feed : feeds_) {
        feed->stream = SDL_NewAudioStream(feed->format(), static_cast<Uint8>(feed->channels()), feed->rate(),
                                          AUDIO_F32SYS, obtained_.channels, obtained_.freq);
        if (!feed->stream) {
            if (setup_.log) setup_.log->error("audio", std::string("no audio stream: ") + SDL_GetError());
            // close() also frees the streams already made and empties feeds_, the list being
            // walked, so the return must follow at once.
            close();
            return;
        }
    }
    // The obtained size is in bytes: 1024 stereo float frames are 8192 bytes, hence 2048 floats.
    // Allocating here keeps mix() free of allocation.
    const std::size_t floats = obtained_.size / sizeof(float);
    sum_.assign(floats, 0.0f);
    part_.assign(floats, 0.0f);
    gain_.store(muted_ ? 0.0f : 1.0f);
}

// The device goes before the streams, because a running callback still reads them. A second call
// finds no device and no feeds and does nothing.
void SDLAudio::close() {
    if (device_ != 0) {
        SDL_PauseAudioDevice(device_, 1);
        SDL_CloseAudioDevice(device_); // waits for a running callback
        device_ = 0;
    }
    for (const auto& feed : feeds_)
        if (feed->stream) SDL_FreeAudioStream(feed->stream);
    feeds_.clear();
    wanted_ = false;
}

void SDLAudio::newGame(const GameFolder& game, std::int64_t musicLevel, std::optional<MusicArrangement> device) {
    // Without a device the SoundFont is not loaded either, as playable() comes after this check.
    open();
    if (!isOpen()) return;
    const auto chosen = playable(device);
    if (setup_.scheduler) setup_.scheduler->newGame(game, musicLevel, chosen);
    wanted_ = true;
    SDL_PauseAudioDevice(device_, 0);
}

void SDLAudio::setMusicDevice(std::optional<MusicArrangement> device, World* world) {
    if (!isOpen()) return;
    const auto chosen = playable(device);
    if (setup_.scheduler) setup_.scheduler->setMusicDevice(chosen, world);
}

void SDLAudio::sync(World& world) {
    if (!isOpen() || !setup_.scheduler) return;
    setup_.scheduler->sync(world);
}

void SDLAudio::setPaused(bool paused) {
    // Returns when the device is already in the requested state, so repeated calls do not reach
    // SDL.
    if (!isOpen() || !paused == wanted_) return;
    wanted_ = !paused;
    SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

// Silences the engines but keeps the device and its streams, so the next newGame() merely has to
// unpause.
void SDLAudio::stop() {
    if (!isOpen()) return;
    if (setup_.scheduler) setup_.scheduler->stop();
    setup_.gm->reset();
    wanted_ = false;
    SDL_PauseAudioDevice(device_, 1);
}

} // namespace tarnveil
