/*
 * Generates a big level in memory from fixed loops, one for each kind of record. Names and
 * positions follow from the loop index alone, so repeated calls describe the same level and
 * benchmark runs stay comparable.
 */
#include "tests/support/LargeLevel.hpp"

#include <string>

#include "demo/ObjRecWriter.hpp"
#include "core/data/GameText.hpp"

namespace tarnveil::fixtures {

namespace {

std::string numbered(const char* prefix, int i) { return GameText::concat({prefix, std::to_string(i)}); }

} // namespace

LevelFileWriter largeLevel() {
    LevelFileWriter f;
    for (int i = 0; i < 20; ++i) {
        LevelFileWriter::CameraRecord c;
        c.name = numbered("C", i);
        c.pos = {i * 100, -500, 100};
        f.camera(c);
    }
    // Boxes are 400 wide but start 50 apart, so they overlap heavily: B0 spans 0 to 400 and B7
    // already starts at 350.
    for (int i = 0; i < 200; ++i) f.object("PHYS", numbered("B", i), {i * 50, 0, 0}, {i * 50 + 400, 400, 300}, 60);
    // Triggers are 100 wide and start 150 apart, which leaves gaps of 50 between them.
    for (int i = 0; i < 60; ++i) f.object("IMAG", numbered("T", i), {i * 150, 0, 0}, {i * 150 + 100, 100, 200}, 60);
    for (int i = 0; i < 40; ++i) f.object("WAYP", numbered("W", i), {i * 10, i * 20, 0}, {i * 10, i * 20, 0});
    for (int i = 0; i < 30; ++i) {
        ObjRecWriter fig = ObjRecWriter::figure("GUARD", numbered("G", i));
        fig.pos = {i * 30, 0, 0};
        // These names must match cameras made by the first loop.
        fig.viewCams = {"C1", "C2"};
        fig.aiName = "GUARD";
        f.add("FIGR", fig.build());
    }
    for (int i = 0; i < 100; ++i) {
        // The remainder spreads 100 items over ten names, ten each: THING3 comes from i = 3, 13
        // and so on up to 93.
        ObjRecWriter item = ObjRecWriter::item(numbered("THING", i % 10));
        item.pos = {i, i, 0};
        f.add("ITEM", item.build());
    }
    return f;
}

} // namespace tarnveil::fixtures
