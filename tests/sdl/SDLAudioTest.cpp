/*
 * Tests the sound output at three depths: a feed pulled by hand, the SoundFont choice on a scratch
 * folder tree, and a whole SDLAudio on an SDL device. In the fixture, make wires one GMStream into
 * both the AudioScheduler and the SDLAudio, newGame opens the device, and sync carries the world's
 * music requests to the scheduler. The sound is then read back either by calling mix on the test
 * thread while the device is paused, or from the file that SDL's disk driver writes. SDL has to be
 * initialised before newGame, and the audio is released before SDL_Quit.
 */
#include "sdl/SDLAudio.hpp"

#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "core/world/GameResources.hpp"
#include "core/world/GameSession.hpp"
#include "core/world/World.hpp"
#include "host/AudioScheduler.hpp"
#include "tests/core/audio/MusicArchive.hpp"
#include "sdl/GMStream.hpp"
#include "sdl/SDLLog.hpp"
#include "demo/DemoGame.hpp"
#include "demo/XMIDIWriter.hpp"
#include "tests/support/HostFakes.hpp"
#include "demo/SoundFontWriter.hpp"
#include "demo/TempGameFolder.hpp"
#include "tests/support/WorldFixture.hpp"

namespace tarnveil {
namespace {

namespace fs = std::filesystem;
using Kind = SDLAudio::Feed::Kind;

TEST(SDLAudioFeed, PullRendersTheWholeFramesAskedForInBlocks) {
    GMStream gm;
    SoundMixer mixer;
    OPL2Stream opl;
    struct Case {
        Kind kind;
        std::size_t bytes;
        std::vector<int> blocks; // bytes handed on, block by block
    };
    // A MIDI frame is 8 bytes and a music frame 4, so 40000 and 20000 bytes are both 5000 frames:
    // 2048 + 2048 + 904 for MIDI, 4096 + 904 for music. Five bytes hold no whole MIDI frame, so
    // nothing is handed on, not even an empty block.
    const Case cases[] = {
        {Kind::effects, 6, {6}},
        {Kind::midi, 5, {}},
        {Kind::midi, 40000, {2048 * 8, 2048 * 8, 904 * 8}},
        {Kind::music, 20000, {4096 * 4, 904 * 4}},
        {Kind::effects, 0, {}},
    };
    for (const Case& c : cases) {
        SDLAudio::Feed feed(c.kind, &mixer, &opl, &gm);
        std::vector<int> blocks;
        // Only the block sizes are recorded; the sample data itself is not looked at here.
        feed.put = [&](const void*, int bytes) { blocks.push_back(bytes); };
        feed.pull(c.bytes);
        EXPECT_EQ(blocks, c.blocks) << c.bytes;
    }
    // A feed without its engine delivers nothing.
    SDLAudio::Feed empty(Kind::music, nullptr, nullptr, nullptr);
    // Counts calls rather than bytes, so that even a block of zero bytes would show.
    int handed = 0;
    empty.put = [&](const void*, int) { ++handed; };
    empty.pull(4096);
    EXPECT_EQ(handed, 0);
}

// Builds a folder tree in which each rule of the choice can be seen alone: the setting first, then
// the folders in order, then the fixed files.
TEST(SDLAudioSoundFont, ChoiceFollowsTheSettingThenTheFoldersThenTheFixedFiles) {
    fixtures::TempGameFolder root(false);
    const auto make = [&](const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "x";
        return file;
    };
    // The data folder gets only a text file, so a search through it has to go on to the next
    // place.
    const fs::path data = root.path() / "data", base = root.path() / "base", locked = root.path() / "locked";
    const fs::path fixed = make(root.path() / "fixed.sf2");
    make(data / "notes.txt");
    // The upper-case extension and the creation order are deliberate: B.sf2 is made last yet
    // expected first, since 'B' sorts before 'b' and 'c' byte by byte. The two names differ only
    // in case, so the file system must tell them apart.
    const fs::path second = make(base / "b.SF2");
    make(base / "c.sf2");
    const fs::path first = make(base / "B.sf2");
    make(locked / "a.sf2");
    ::chmod(locked.c_str(), 0);
    // Without search permission on the folder, even asking whether a file in it exists fails. For
    // a user who is not bound by permissions the lock means nothing, and the check that depends on
    // it is skipped.
    const bool lockHolds = ::access((locked / "a.sf2").c_str(), F_OK) != 0; // root reads every folder
    // The missing entry comes first, so reaching the fixed file shows that absent files are passed
    // over.
    const std::vector<fs::path> files = {root.path() / "missing.sf2", fixed};

    // A setting that names an existing file wins, though base holds fonts too.
    EXPECT_EQ(SDLAudio::chooseSoundFont(fixed.string(), {data, base}, files), fixed);
    // A setting whose file is gone does not end the search; it goes on to the folders as if
    // nothing were set.
    EXPECT_EQ(SDLAudio::chooseSoundFont((root.path() / "gone.sf2").string(), {data, base}, files), first);
    EXPECT_EQ(SDLAudio::chooseSoundFont(std::nullopt, {root.path() / "none", data, base}, files), first);
    // A folder that cannot be read is passed over like an empty one, without an exception ending
    // the search. An empty setting counts as none.
    if (lockHolds) {
        EXPECT_EQ(SDLAudio::chooseSoundFont("", {locked, base}, files), first);
    }
    // No folder holds a font, so the fixed files get their turn; with none of those present
    // either, the result is empty.
    EXPECT_EQ(SDLAudio::chooseSoundFont("", {data}, files), fixed);
    EXPECT_EQ(SDLAudio::chooseSoundFont("", {data}, {root.path() / "missing.sf2"}), std::nullopt);
    (void)second;
    ::chmod(locked.c_str(), 0700);

    // With no environment variables given, both paths in the help text come from the home folder.
    const HostPaths paths = HostPaths::linux({}, "/home/h");
    EXPECT_EQ(SDLAudio::soundFontHelp(paths),
              "put one in /home/h/.local/share/Tarnveil or set \"SoundFont\" in /home/h/.config/Tarnveil/settings.json");
}

// Shared set-up for tests that run a whole SDLAudio. Each test calls SDL_Init itself, because
// which subsystems are up is part of what is tested, and then make with or without a font.
class SDLAudioTest : public ::testing::Test {
protected:
    // The game has music, so loading it is quiet.
    SDLAudioTest() { game.write("MUSIC/MUSIC.FLX", tarnveil::audiotest::MusicArchive().build()); }
    // The audio goes first, so that its device is closed while SDL is still running.
    void TearDown() override {
        audio.reset();
        SDL_Quit();
    }
    // The scheduler and the audio share one GMStream, so what the scheduler plays is what the
    // device mixes. The scheduler logs through ErrorsOnly, which keeps its info lines out of the
    // log and lets tests compare the audio's own lines exactly.
    void make(std::optional<fs::path> soundFont) {
        auto gm = std::make_shared<GMStream>();
        scheduler = std::make_shared<AudioScheduler>(gm, std::make_shared<ErrorsOnly>(log));
        audio = std::make_shared<SDLAudio>(SDLAudio::Setup{log, gm, scheduler, std::move(soundFont), "put one in H",
                                                          [this](const std::string& text) { notes.push_back(text); }});
    }
    // Device buffers mixed on this thread (the device stays paused), more than the engines' lead.
    std::vector<float> mixed() {
        // The buffers start at 9.0, a value that is neither silent nor within the range of a
        // sample, so any sample that mix leaves unwritten fails the checks for silence and for
        // range. The obtained size is in bytes, hence the division.
        std::vector<float> all;
        for (int i = 0; i < 8; ++i) {
            std::vector<float> out(audio->obtained().size / sizeof(float), 9.0f);
            audio->mix(reinterpret_cast<std::uint8_t*>(out.data()), static_cast<int>(out.size() * sizeof(float)));
            all.insert(all.end(), out.begin(), out.end());
        }
        return all;
    }
    // Compares with exact zero, so the faintest leftover counts as sound. An empty vector is
    // silent too, which is why the capture tests first assert that they have samples.
    static bool silent(const std::vector<float>& out) {
        for (float v : out)
            if (v != 0.0f) return false;
        return true;
    }

    std::shared_ptr<fixtures::RecordingLog> log = std::make_shared<fixtures::RecordingLog>();
    std::shared_ptr<AudioScheduler> scheduler;
    std::shared_ptr<SDLAudio> audio;
    // The texts given to the player through the callback in Setup, kept apart from the log so that
    // both can be checked.
    std::vector<std::string> notes;
    fixtures::TempGameFolder game{false};
    // Scratch space for SoundFonts and captures, separate from the game's own folder.
    fixtures::TempGameFolder folder{false};
};

// Initialising SDL without its audio subsystem makes opening the device fail. Every later call
// must still be harmless, and the mute setting must be remembered.
TEST_F(SDLAudioTest, WithoutADeviceTheGameRunsSilentAndMuteIsStillKept) {
    ASSERT_EQ(SDL_Init(0), 0);
    make(std::nullopt);
    audio->newGame(GameFolder(game.path()), 100, MusicArrangement::adlib);
    EXPECT_FALSE(audio->isOpen());
    ASSERT_EQ(log->lines.size(), 1u);
    // Searching backwards from position 0 can only match at the start, so this compares the prefix
    // and leaves SDL's own reason open.
    EXPECT_EQ(log->lines[0].rfind("error audio: no audio device, running silent: ", 0), 0u) << log->lines[0];
    audio->setMuted(true);
    EXPECT_TRUE(audio->muted());
    audio->setPaused(true);
    audio->stop();
    audio->newGame(GameFolder(game.path()), 100, MusicArrangement::adlib);
    EXPECT_EQ(log->lines.size(), 1u); // tried once per run
    EXPECT_EQ(scheduler->device(), MusicArrangement::generalMIDI); // never reached
}

// Checks for sound before and after the muted stretch, so the silence between them can only come
// from the mute and not from a note that never sounded.
TEST_F(SDLAudioTest, MuteSilencesTheSumAndUnmuteRestoresIt) {
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    const fs::path font = folder.write("sine.sf2", fixtures::sineSoundFont());
    make(font);
    audio->newGame(GameFolder(game.path()), 100, MusicArrangement::generalMIDI);
    ASSERT_TRUE(audio->isOpen());
    ASSERT_TRUE(audio->generalMIDIReady());
    // Stops SDL's callback thread, so that mix runs on the test thread alone.
    SDL_PauseAudioDevice(audio->device(), 1);
    // A note-on for key 69, the A at 440 Hz, at full velocity.
    const std::array<std::uint8_t, 3> note{0x90, 69, 127};
    audio->gm()->send(note, 0);
    EXPECT_FALSE(silent(mixed()));
    audio->setMuted(true);
    EXPECT_TRUE(silent(mixed()));
    audio->setMuted(false);
    const auto out = mixed();
    EXPECT_FALSE(silent(out));
    // The sum has to stay within -1 to 1; this would also catch a sample still at the 9.0 it was
    // filled with.
    for (float v : out) ASSERT_LE(std::abs(v), 1.0f);
}

// Compares SDL's own device status with what the audio was asked for, including calls that change
// nothing.
TEST_F(SDLAudioTest, PauseFollowsWhatIsWanted) {
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    make(std::nullopt);
    audio->newGame(GameFolder(game.path()), 100, MusicArrangement::adlib);
    ASSERT_TRUE(audio->isOpen());
    EXPECT_EQ(SDL_GetAudioDeviceStatus(audio->device()), SDL_AUDIO_PLAYING);
    audio->setPaused(true);
    EXPECT_EQ(SDL_GetAudioDeviceStatus(audio->device()), SDL_AUDIO_PAUSED);
    // Starts the device behind the audio's back. If the repeated setPaused(true) reached SDL, the
    // status would turn to paused; it stays playing, so an unchanged state makes no call.
    SDL_PauseAudioDevice(audio->device(), 0);
    audio->setPaused(true); // already paused as far as the audio knows: nothing happens
    EXPECT_EQ(SDL_GetAudioDeviceStatus(audio->device()), SDL_AUDIO_PLAYING);
    audio->setPaused(false);
    // Stopping withdraws the wish to play and pauses the device but leaves it open, so a later
    // setPaused(false) can start it again.
    audio->stop();
    EXPECT_FALSE(audio->wanted());
    EXPECT_EQ(SDL_GetAudioDeviceStatus(audio->device()), SDL_AUDIO_PAUSED);
    audio->setPaused(false);
    EXPECT_EQ(SDL_GetAudioDeviceStatus(audio->device()), SDL_AUDIO_PLAYING);
    audio->close();
    EXPECT_FALSE(audio->isOpen());
    audio->newGame(GameFolder(game.path()), 100, MusicArrangement::adlib);
    EXPECT_FALSE(audio->isOpen()); // not opened again
}

// Asks for General MIDI with no font, a missing file, a broken file and a good one. Only the last
// may play it; the others play AdLib, and each case tells the reason once.
TEST_F(SDLAudioTest, GeneralMIDIFallsBackToAdLibWithoutAUsableSoundFont) {
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    // Just the four letters of the container's tag with nothing after them, so the file exists but
    // cannot be loaded.
    const fs::path bad = folder.write("bad.sf2", Bytes{'R', 'I', 'F', 'F'});
    const fs::path good = folder.write("good.sf2", fixtures::sineSoundFont());
    // The font given to the audio, the device the scheduler must end up on, and the text expected
    // both in the log and as a note to the player.
    struct Case {
        std::optional<fs::path> font;
        MusicArrangement plays;
        std::string text;
    };
    const Case cases[] = {
        {std::nullopt, MusicArrangement::adlib, "General MIDI: no SoundFont (.sf2) found, playing AdLib; put one in H"},
        {folder.path() / "gone.sf2", MusicArrangement::adlib,
         "General MIDI: " + (folder.path() / "gone.sf2").string() + " is not a SoundFont 2 file, playing AdLib"},
        {bad, MusicArrangement::adlib, "General MIDI: " + bad.string() + " is not a SoundFont 2 file, playing AdLib"},
        {good, MusicArrangement::generalMIDI, "General MIDI: SoundFont " + good.string() + " (2 presets)"},
    };
    const auto running = fixtures::RunningGame::start();
    for (const Case& c : cases) {
        log->lines.clear();
        notes.clear();
        make(c.font);
        audio->newGame(GameFolder(game.path()), 100, MusicArrangement::generalMIDI);
        ASSERT_TRUE(audio->isOpen());
        // Told by the time the game has started, however soon the run ends.
        EXPECT_EQ(log->lines, std::vector<std::string>{"info audio: " + c.text});
        audio->sync(*running.world);
        EXPECT_EQ(scheduler->device(), c.plays);
        // Switching to AdLib and back asks for General MIDI a second time. The outcome must be the
        // same as at the start, and the text must not be repeated.
        audio->setMusicDevice(MusicArrangement::adlib, nullptr);
        EXPECT_EQ(scheduler->device(), MusicArrangement::adlib);
        audio->setMusicDevice(MusicArrangement::generalMIDI, nullptr);
        EXPECT_EQ(scheduler->device(), c.plays);
        EXPECT_EQ(log->lines, std::vector<std::string>{"info audio: " + c.text}); // once per run
        EXPECT_EQ(notes, std::vector<std::string>{c.text});
        // Lets go of this case's audio before make builds the next, since assigning over it would
        // create the new one first.
        audio.reset();
    }
}

// The SoundFont is loaded when the game starts, before the first piece: every note of its first second reaches
// the synthesiser, the one at its very start included.
TEST_F(SDLAudioTest, EveryNoteOfTheFirstSecondOfTheFirstPieceReachesTheSynthesiser) {
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    fixtures::XMIDIWriter song;
    // The delays add up, so keys 60, 62, 64 and 65 start at song ticks 0, 30, 60 and 90. Key 67
    // starts at 690, too late for the game ticks run below, and shows that notes are not sent
    // ahead of their time.
    song.program(1, 0).note(1, 60, 100, 20).delay(30).note(1, 62, 100, 20).delay(30).note(1, 64, 100, 20).delay(30)
        .note(1, 65, 100, 20).delay(600).note(1, 67, 100, 20);
    tarnveil::audiotest::MusicArchive archive;
    archive.setSong(0, song);
    fixtures::GameBuilder builder = fixtures::demoGame();
    builder.files["MUSIC/MUSIC.FLX"] = archive.build();
    const auto demo = builder.build();
    const fs::path font = folder.write("sine.sf2", fixtures::sineSoundFont());

    // Wired by hand instead of with make: the scheduler plays into a recording synthesiser, while
    // the audio loads the font into a GMStream of its own. The messages can then be read as bytes.
    auto synth = std::make_shared<fixtures::RecordingSynth>();
    scheduler = std::make_shared<AudioScheduler>(synth, std::make_shared<ErrorsOnly>(log));
    audio = std::make_shared<SDLAudio>(
        SDLAudio::Setup{log, std::make_shared<GMStream>(), scheduler, font, "put one in H", nullptr});
    audio->newGame(demo->folder(), 100, MusicArrangement::generalMIDI);
    ASSERT_TRUE(audio->isOpen());
    EXPECT_EQ(scheduler->device(), MusicArrangement::generalMIDI);
    EXPECT_EQ(log->lines, std::vector<std::string>{"info audio: General MIDI: SoundFont " + font.string() + " (2 presets)"});

    // Two seconds of game, synced tick by tick as the host does.
    const auto session = GameSession::newGame(std::make_shared<GameResources>(demo->folder()));
    for (int i = 0; i < 60; ++i) {
        session->tick();
        audio->sync(*session->world);
    }
    std::vector<int> keys;
    // Keeps note-on messages on any channel: the mask drops the channel, so 0x91 counts as 0x90. A
    // velocity of 0 means note-off in MIDI and is left out.
    for (const auto& message : synth->messages)
        if (message.bytes.size() == 3 && (message.bytes[0] & 0xF0) == 0x90 && message.bytes[2] > 0)
            keys.push_back(message.bytes[1]);
    EXPECT_EQ(keys, (std::vector<int>{60, 62, 64, 65}));
}

// The device as a person hears it: SDL's disk driver writes what the callback sums, as fast as it renders.
class SDLAudioCapture : public SDLAudioTest {
protected:
    // The driver, file and delay variables are set before SDL_Init, since SDL picks its audio
    // driver there. A delay of 0 lets the driver write without waiting between buffers.
    void SetUp() override {
        const char* driver = std::getenv("SDL_AUDIODRIVER");
        // Copied into a string at once, because the pointer from getenv may not outlive the setenv
        // below.
        savedDriver = driver ? driver : "";
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
        ::setenv("SDL_DISKAUDIODELAY", "0", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    }
    // The base closes the device and quits SDL first, so the variables change only when nothing is
    // capturing any more.
    void TearDown() override {
        SDLAudioTest::TearDown();
        ::setenv("SDL_AUDIODRIVER", savedDriver.c_str(), 1);
        ::unsetenv("SDL_DISKAUDIOFILE");
        ::unsetenv("SDL_DISKAUDIODELAY");
    }
    // The whole capture once the General MIDI stream has rendered `seconds` past its last stamp (a bounded wait):
    // the driver renders far ahead of real time, and the file ends with the latest frames the stream rendered.
    std::vector<float> captured(double seconds) {
        // The stream's clock counts frames, so 3.0 seconds are three times its rate, added to the
        // last stamp.
        const std::int64_t until = audio->gm()->last() + static_cast<std::int64_t>(seconds * GMStream::rate);
        for (long i = 0; i < 100'000'000 && audio->gm()->clock() < until; ++i) std::this_thread::yield();
        // Closing stops the writer before the file is read.
        audio->close();
        return readCapture(0);
    }

    // The demo game started on `device`: ticks run until its title script's music request is synced and half a
    // second beyond, then the capture is read once it holds `seconds` more of sound (a bounded wait on the file's
    // size).
    std::vector<float> demoCapture(std::optional<MusicArrangement> device, double seconds) {
        // The demo's own tune changes pitch; a held A is what the pitch check measures.
        fixtures::GameBuilder game = fixtures::demoGame();
        // Replaces the archive before the build, so the title script asks for its song as usual
        // but gets the held note.
        game.files["MUSIC/MUSIC.FLX"] = fixtures::heldNoteMusic();
        const auto demo = game.build();
        audio->newGame(demo->folder(), 100, device);
        EXPECT_TRUE(audio->isOpen());
        const auto session = GameSession::newGame(std::make_shared<GameResources>(demo->folder()));
        // The session runs without syncing until the script has asked for music, at most 20 ticks;
        // the check after it fails if no request came.
        for (int i = 0; i < 20 && session->world->musicLog.empty(); ++i) session->tick();
        EXPECT_FALSE(session->world->musicLog.empty());
        // Half a second of game, synced tick by tick as the host does: the song has started by its end.
        audio->sync(*session->world);
        EXPECT_EQ(scheduler->device(), device);
        for (int i = 0; i < 30; ++i) {
            session->tick();
            audio->sync(*session->world);
        }
        // The driver runs far ahead of real time: what follows is written after the song started.
        std::error_code error;
        // The size at this moment marks where the measured part begins; everything before it may
        // be from before the song.
        const std::uintmax_t start = fs::file_size(capture, error);
        const auto frameBytes = static_cast<std::uintmax_t>(audio->obtained().channels) * sizeof(float);
        // For example, 3.0 seconds of stereo at 48000 Hz are 3 * 48000 * 8 = 1152000 bytes beyond
        // the start.
        const auto wanted = start + static_cast<std::uintmax_t>(seconds * audio->obtained().freq) * frameBytes;
        for (long i = 0; i < 100'000'000; ++i) {
            // On failure file_size returns the largest possible value, which would pass the
            // comparison, so the error has to be checked as well.
            if (fs::file_size(capture, error) >= wanted && !error) break;
            std::this_thread::yield();
        }
        audio->close();
        // Rounds down to a whole frame, or left and right would swap or samples be cut apart: with
        // 8-byte frames, 1003 becomes 1000.
        return readCapture(start - start % frameBytes);
    }
    // The captured samples from byte `from` on.
    std::vector<float> readCapture(std::uintmax_t from) const {
        std::ifstream in(capture, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(from));
        std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // The division drops an unfinished sample at the end of the file, and the copy is sized by
        // the result, so it never reads past the bytes.
        std::vector<float> out(bytes.size() / 4);
        std::memcpy(out.data(), bytes.data(), out.size() * 4);
        return out;
    }
    // The left channel of the last two seconds.
    std::vector<float> lastTwoSeconds(const std::vector<float>& out) const {
        const auto channels = static_cast<std::size_t>(audio->obtained().channels);
        const auto span = 2 * static_cast<std::size_t>(audio->obtained().freq) * channels;
        std::vector<float> left;
        // A capture that is too short gives an empty result, which the callers assert against,
        // instead of an index below zero.
        if (out.size() < span) return left;
        for (std::size_t i = out.size() - span; i < out.size(); i += channels) left.push_back(out[i]);
        return left;
    }
    // The mean power relative to full scale: a steady 1.0 gives 0 dB, and the limit of -60 dB used
    // below is an RMS of 0.001. The tiny addend keeps silence at -300 dB instead of the logarithm
    // of zero, and the divisor is at least 1 for an empty input.
    static double decibels(const std::vector<float>& x) {
        double power = 0;
        for (float v : x) power += static_cast<double>(v) * v;
        return 10 * std::log10(power / static_cast<double>(std::max<std::size_t>(x.size(), 1)) + 1e-30);
    }
    // The fundamental by autocorrelation over 300-600 Hz, refined between lags by a parabola: harmonics do not
    // move it as they move zero crossings.
    double fundamental(const std::vector<float>& x) const {
        const double rate = audio->obtained().freq;
        // At 48000 Hz the lags run from 80 to 161. An A has a period of about 109.1 samples, and
        // twice that lies outside the range, so the octave below cannot be picked.
        const auto lo = static_cast<std::size_t>(rate / 600), hi = static_cast<std::size_t>(rate / 300) + 1;
        // Each lag sums the same number of products, so the sums compare fairly, and the highest
        // index, x[i + hi + 1], is still the last sample. The input must be longer than hi + 1
        // samples, or this subtraction wraps around.
        const std::size_t n = x.size() - hi - 1;
        std::vector<double> r(hi + 2, 0.0);
        // Goes one lag beyond the range on both sides, because the parabola needs both neighbours
        // of the best lag.
        for (std::size_t lag = lo - 1; lag <= hi + 1; ++lag)
            for (std::size_t i = 0; i < n; ++i) r[lag] += static_cast<double>(x[i]) * x[i + lag];
        std::size_t best = lo;
        for (std::size_t lag = lo; lag <= hi; ++lag)
            if (r[lag] > r[best]) best = lag;
        const double a = r[best - 1], b = r[best], c = r[best + 1];
        // The top of the parabola through the three sums lies towards the larger neighbour: for 8,
        // 10 and 9 the shift is 0.5 * -1 / -3, about 0.17. Three equal sums, as in silence, would
        // divide by zero and get no shift.
        const double shift = (a - 2 * b + c) != 0 ? 0.5 * (a - c) / (a - 2 * b + c) : 0.0;
        return rate / (static_cast<double>(best) + shift);
    }

    // Initialised after the base class, so the folder it lies in already exists.
    fs::path capture = folder.path() / "capture.raw";
    std::string savedDriver;
};

// The demo game's music through the whole chain, on each device: the title script asks for its song, the
// scheduler plays it, and the device writes an A.
TEST_F(SDLAudioCapture, TheDemoGameMusicReachesTheDeviceAsAnAOnAdLib) {
    make(std::nullopt);
    // Three seconds are captured and the last two measured, which leaves the beginning of the song
    // out.
    const auto left = lastTwoSeconds(demoCapture(MusicArrangement::adlib, 3.0));
    ASSERT_FALSE(left.empty());
    EXPECT_GT(decibels(left), -60.0);
    // The tolerance is one percent, while the neighbouring semitones are about six percent away.
    EXPECT_NEAR(fundamental(left), 440.0, 4.4);
}

TEST_F(SDLAudioCapture, TheDemoGameMusicReachesTheDeviceAsAnAOnGeneralMIDI) {
    make(folder.write("sine.sf2", fixtures::sineSoundFont()));
    ASSERT_TRUE(audio->generalMIDIReady()); // loaded before the game starts, so the song's first note is heard
    const auto left = lastTwoSeconds(demoCapture(MusicArrangement::generalMIDI, 3.0));
    ASSERT_FALSE(left.empty());
    EXPECT_GT(decibels(left), -60.0);
    EXPECT_NEAR(fundamental(left), 440.0, 4.4);
}

// demoCapture also checks that the song was asked for and that the scheduler is on General MIDI,
// so the zeros are the mute's doing and not a missing song.
TEST_F(SDLAudioCapture, TheDemoGameMutedWritesOnlyZeros) {
    make(folder.write("sine.sf2", fixtures::sineSoundFont()));
    ASSERT_TRUE(audio->generalMIDIReady());
    audio->setMuted(true);
    const auto out = demoCapture(MusicArrangement::generalMIDI, 1.0);
    ASSERT_FALSE(out.empty());
    EXPECT_TRUE(silent(out));
}

// Sends a note straight to the stream, without scheduler or game music, so a failure here points
// at the synthesiser or the device.
TEST_F(SDLAudioCapture, GeneralMIDIReachesTheDeviceAt440Hertz) {
    make(folder.write("sine.sf2", fixtures::sineSoundFont()));
    audio->newGame(GameFolder(game.path()), 100, MusicArrangement::generalMIDI);
    ASSERT_TRUE(audio->isOpen());
    ASSERT_TRUE(audio->generalMIDIReady());
    // The capture is read back as native floats, so any other device format would make the samples
    // meaningless.
    ASSERT_EQ(audio->obtained().format, AUDIO_F32SYS);
    const std::array<std::uint8_t, 3> note{0x90, 69, 100};
    audio->gm()->send(note, 0);
    const auto out = captured(3.0);
    const auto channels = static_cast<std::size_t>(audio->obtained().channels);
    const auto twoSeconds = 2 * static_cast<std::size_t>(audio->obtained().freq) * channels;
    ASSERT_GE(out.size(), twoSeconds);
    // The last two seconds, left channel.
    std::vector<float> left;
    for (std::size_t i = out.size() - twoSeconds; i < out.size(); i += channels) left.push_back(out[i]);
    double power = 0;
    int first = -1, last = -1, crossings = 0;
    for (std::size_t i = 1; i < left.size(); ++i) {
        power += left[i] * left[i];
        // Counts upward crossings only, one for each period of the font's sine.
        if (left[i - 1] < 0 && left[i] >= 0) {
            if (first < 0) first = static_cast<int>(i);
            last = static_cast<int>(i);
            ++crossings;
        }
    }
    EXPECT_GT(10 * std::log10(power / left.size()), -60.0);
    ASSERT_GT(crossings, 1);
    // The periods lie between the crossings, so there is one fewer: 881 crossings spread over
    // 96000 samples at 48000 Hz give 880 * 48000 / 96000 = 440.
    const double hertz = (crossings - 1) * static_cast<double>(audio->obtained().freq) / (last - first);
    EXPECT_NEAR(hertz, 440.0, 4.4);
}

// The mute is set before the device is opened and must hold from the first buffer on, so the whole
// capture is checked and not just its end.
TEST_F(SDLAudioCapture, MutedTheDeviceWritesOnlyZeros) {
    make(folder.write("sine.sf2", fixtures::sineSoundFont()));
    audio->setMuted(true);
    audio->newGame(GameFolder(game.path()), 100, MusicArrangement::generalMIDI);
    ASSERT_TRUE(audio->isOpen());
    ASSERT_TRUE(audio->generalMIDIReady());
    const std::array<std::uint8_t, 3> note{0x90, 69, 100};
    audio->gm()->send(note, 0);
    const auto out = captured(1.0);
    ASSERT_FALSE(out.empty());
    EXPECT_TRUE(silent(out));
}

} // namespace
} // namespace tarnveil
