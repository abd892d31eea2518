#include "demo/DemoGame.hpp"

#include <stdexcept>

#include "core/data/GameFolder.hpp"
#include "demo/MusicFlxWriter.hpp"
#include "demo/SaveGameBuilder.hpp"
#include "demo/XMIDIWriter.hpp"

namespace tarnveil::fixtures {

namespace {

// Entry i is (5i, 5i + 21, 5i + 42) modulo 64: the three levels always differ.
CAMWriter patternRoom(std::size_t shift) {
    CAMWriter cam;
    cam.palette = Bytes(768, 0);
    for (std::size_t i = 0; i < 256; ++i)
        for (std::size_t c = 0; c < 3; ++c) cam.palette[3 * i + c] = static_cast<std::uint8_t>((5 * i + 21 * c) % 64);
    cam.entrySize = 21;
    CAMFrame frame = CAMWriter::solid(320, 200, 0);
    for (std::size_t y = 0; y < 200; ++y)
        for (std::size_t x = 0; x < 320; ++x)
            frame.pixels[y * 320 + x] = static_cast<std::uint8_t>((3 * x + 7 * y + (x / 16) * (y / 16) + shift) % 256);
    cam.add({frame}, "BACK");
    return cam;
}

// Every song is one A (key 69) held for ten minutes, played on General MIDI's piano or AdLib's timbre 0, a sine.
Bytes demoMusic() {
    XMIDIWriter song;
    song.program(1, 0).note(1, 69, 100, 120 * 600); // AdLib plays MIDI channels 1 to 9
    const Bytes file = song.file();
    // The AdLib arrangement names the timbre it plays (program 0 of bank 0).
    const Bytes timb{1, 0, 0, 0};
    const Bytes adlib = song.form(timb).build();
    MusicFlxWriter flx;
    std::string table;
    for (int i = 0; i < 49; ++i) {
        flx.entries[i] = file;
        flx.entries[128 + i] = adlib;
        table += "song" + std::to_string(i) + ".xmi x 1000 0\n";
    }
    flx.entries[261] = Bytes(table.begin(), table.end());
    flx.timbre(0, 0, AdLibTimbreRecord{}.build());
    return flx.build();
}

} // namespace

GameBuilder demoGame() {
    GameBuilder g = GameBuilder::smallGame();
    g.rooms["CAM1"] = patternRoom(0);
    g.rooms["CAM2"] = patternRoom(85);
    g.rooms["CAM3"] = patternRoom(170);
    g.files["MUSIC/MUSIC.FLX"] = demoMusic();
    std::string& title = g.scripts["TITLE.SCP"];
    const std::string load = "{TITLE_LOAD\n";
    title.insert(title.find(load) + load.size(), "MUSIC 0\n");
    return g;
}

void writeDemoGame(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    fs::path target = fs::absolute(folder).lexically_normal();
    if (!target.has_filename()) target = target.parent_path();
    if (const auto existing = GameFolder(target).gamedat())
        throw std::runtime_error(existing->string() + " already exists: write the demo game into a folder of its own");
    // The writers fill a temporary folder; the finished folder is copied to its place.
    const auto built = demoGame().build();
    fs::create_directories(target);
    fs::copy(built->path(), target, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    SaveGameBuilder::startState().write(target.parent_path() / "GAMEDAT");
}

} // namespace tarnveil::fixtures
