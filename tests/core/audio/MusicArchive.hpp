#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/audio/MusicLibrary.hpp"
#include "tests/support/ErrorText.hpp"
#include "demo/MusicFlxWriter.hpp"
#include "demo/XMIDIWriter.hpp"

namespace tarnveil::audiotest {

// A music archive of 262 entries: General MIDI songs 0-48 (by default one 10-tick note whose key is the song
// number), the music table in entry 261, the other entries as MusicFlxWriter leaves them unless given.
struct MusicArchive {
    std::map<int, Bytes> entries;
    std::vector<std::string> rows; // "file unused measures loopMeasure"
    std::string extraTable;        // transition lines after the song rows

    MusicArchive() {
        for (int i = 0; i < 49; ++i) {
            entries[i] = song(std::uint8_t(i)).file();
            rows.push_back("song" + std::to_string(i) + ".xmi x " + std::to_string(i + 1) + " 0");
        }
    }
    static fixtures::XMIDIWriter song(std::uint8_t key) {
        fixtures::XMIDIWriter w;
        w.note(0, key, 100, 10);
        return w;
    }
    void setSong(int i, const fixtures::XMIDIWriter& w, int loopMeasure = 0) {
        entries[i] = w.file();
        rows[std::size_t(i)] = "song" + std::to_string(i) + ".xmi x 4 " + std::to_string(loopMeasure);
    }
    std::string table() const {
        std::string text;
        for (const auto& row : rows) text += row + "\n";
        return text + extraTable;
    }
    Bytes build(int count = 262) const {
        fixtures::MusicFlxWriter flx;
        flx.entries = entries;
        const std::string t = table();
        flx.entries[261] = Bytes(t.begin(), t.end());
        flx.entryCount = count;
        return flx.build();
    }
    std::shared_ptr<MusicLibrary>
    library(MusicArrangement arrangement = MusicArrangement::generalMIDI) const {
        return MusicLibrary::fromData(build(), arrangement);
    }
    std::string error(MusicArrangement arrangement = MusicArrangement::generalMIDI) const {
        return fixtures::errorOf([&] { MusicLibrary::fromData(build(), arrangement); });
    }
};

} // namespace tarnveil::audiotest
