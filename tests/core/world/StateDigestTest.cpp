#include "core/world/StateDigest.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/script/ScriptVM.hpp"
#include "core/world/World.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // The newline is left out of the stored line, and text that ends in one yields no extra
        // empty line.
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> linesStarting(const std::string& text, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& line : linesOf(text)) {
        // rfind from position 0 can match only at the start of the line, which makes this a prefix
        // test.
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    }
    return out;
}

} // namespace

TEST(StateDigestTest, DoublesAreWrittenAsPythonReprWritesThem) {
    // Generated once with Python 3: repr(v).
    const std::vector<std::pair<double, std::string>> cases = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {12.0, "12.0"},
        {-3.25, "-3.25"},
        {100.5, "100.5"},
        {0.1, "0.1"},
        {0.30000000000000004, "0.30000000000000004"},
        {0.3333333333333333, "0.3333333333333333"},
        {-0.6666666666666666, "-0.6666666666666666"},
        {0.0001, "0.0001"},
        {0.00011, "0.00011"},
        {-0.0001, "-0.0001"},
        {0.00030000000000000003, "0.00030000000000000003"},
        {9007199254740992.0, "9007199254740992.0"},
        {9007199254740994.0, "9007199254740994.0"},
        {123456789.125, "123456789.125"},
        {1000000000000000.0, "1000000000000000.0"},
        {9999999999999998.0, "9999999999999998.0"},
        {3.141592653589793, "3.141592653589793"},
        {1024.0, "1024.0"},
        {-56.5, "-56.5"},
        {299792.458, "299792.458"},
        // Outside the plain range the exponent form, as Python has it too.
        {1e-05, "1e-05"},
        {1.5e-07, "1.5e-07"},
        {6.103515625e-05, "6.103515625e-05"},
        {1e+16, "1e+16"},
        {-1e+16, "-1e+16"},
        {5e-324, "5e-324"},
        {1.7976931348623157e+308, "1.7976931348623157e+308"},
    };
    // Each value has the fewest digits that read back as the same double, so 0.1 stays short while
    // 0.30000000000000004 needs 17 digits. The plain form covers sizes from 0.0001 to just below
    // 1e16, and zero, whose sign is kept.
    for (const auto& [value, text] : cases) EXPECT_EQ(StateText::number(value), text) << text;

    EXPECT_EQ(StateText::number(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(StateText::number(-std::numeric_limits<double>::infinity()), "-inf");
    EXPECT_EQ(StateText::number(std::nan("")), "nan");
    // The sign of a NaN is dropped, so it cannot make two texts differ.
    EXPECT_EQ(StateText::number(-std::nan("")), "nan");
}

TEST(StateDigestTest, ScriptValuesAndTextsHaveTheirFixedForms) {
    // Values inside a list carry the full type prefix, while the outermost one does not. Quotes,
    // apostrophes and backslashes are escaped, bytes 01 and 7f become hex without leading zeros,
    // and byte e9 passes through unchanged.
    const std::vector<std::pair<ScriptValue, std::string>> cases = {
        {ScriptValue(3), "int(3)"},
        {ScriptValue(-9), "int(-9)"},
        {ScriptValue("AB"), "str(\"AB\")"},
        {ScriptValue("A\"B"), "str(\"A\\\"B\")"},
        {ScriptValue("it's\\\t\n\r"), "str(\"it\\'s\\\\\\t\\n\\r\")"},
        {ScriptValue(std::string("\x01\x7f\xe9", 3)), "str(\"\\u{1}\\u{7f}\xe9\")"},
        {ScriptValue::list({1, 2}),
         "list([TarnveilCore.ScriptValue.int(1), TarnveilCore.ScriptValue.int(2)])"},
        {ScriptValue::list({ScriptValue::list({1}), "x"}),
         "list([TarnveilCore.ScriptValue.list([TarnveilCore.ScriptValue.int(1)]), TarnveilCore.ScriptValue.str(\"x\")])"},
        {ScriptValue::list({}), "list([])"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(StateText::plain(value), text);
}

TEST(StateDigestTest, WorldWithoutInterpreterHasHeadFigureAndItemLinesOnly) {
    auto game = RunningGame::start(GameBuilder::smallGame(), "TITLE", false);
    World& world = *game.world;
    world.rng = PyRandom(0);
    const auto lines = linesOf(StateText::of(world));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0].substr(0, 52), "frames 0 tick 0 level TITLE camera - player - rng 62");
    EXPECT_EQ(lines[0].substr(lines[0].size() - 1), "]");
    // 623 commas separate 624 numbers, the state size of the Mersenne Twister behind Python's
    // random module.
    EXPECT_EQ(std::count(lines[0].begin(), lines[0].end(), ','), 623);
    EXPECT_EQ(lines[1], "F GUARD1 GUARD SIMD3<Double>(300.0, 0.0, 0.0) 180.0 STAND 0 0 true false false false false "
                        "true false false false false 0 0 0 0 [0, 0, 0] -");
    EXPECT_EQ(lines[2].substr(0, 34), "F GUARD2 GUARD SIMD3<Double>(-300.");
    // A dash stands for a value that is not set. SWORD has a position but neither of the two
    // fields before it; KEY has GUARD1 and RTHAND there and no position.
    EXPECT_EQ(lines[3], "I SWORD SWORD - - SIMD3<Double>(10.0, 20.0, 0.0) false [0, 0, 0]");
    EXPECT_EQ(lines[4], "I KEY KEY GUARD1 RTHAND - false [0, 0, 0]");
    EXPECT_EQ(lines[5].substr(0, 18), "I SPAREKEY KEY - -");

    // This refers to the live figure in the world, so the edits below show up in the next text:
    // the cleared position and motion as dashes, the heading as nan.
    Figure& guard = **world.figures.find("GUARD1");
    guard.pos.reset();
    guard.motion.reset();
    guard.enemy = "GUARD2";
    guard.step = {1, -2, 3};
    guard.heading = std::nan("");
    world.setGodMode(true);
    world.setPlayerName("GUARD1");
    world.camera = "CAM2";
    world.frames = 12;
    const auto changed = linesOf(StateText::of(world));
    EXPECT_EQ(changed[0].substr(0, 55), "frames 12 tick 0 level TITLE camera CAM2 player GUARD1 ");
    // The god mark follows the closing bracket; without god mode the line ends at the bracket, as
    // checked earlier.
    EXPECT_EQ(changed[0].substr(changed[0].size() - 5), "] god");
    EXPECT_EQ(changed[1], "F GUARD1 GUARD - nan - 0 0 true false false false false "
                          "true false false false false 0 0 0 0 [1, -2, 3] GUARD2");
}

TEST(StateDigestTest, InterpreterStateIsListedSortedAndInTableOrder) {
    auto game = RunningGame::start();
    ScriptVM& vm = *game.vm;
    vm.globals.clear();
    vm.objects.clear();
    // zeta goes in before alpha, so the expected order below can come only from sorting.
    vm.globals["zeta"] = ScriptValue("AB");
    vm.globals["alpha"] = ScriptValue::list({1, 2});
    vm.objects["KEY"] = {7, ScriptValue("x")};
    vm.loadLevel("TITLE", game.resources->library());
    const auto second = vm.spawn(ScriptValue("TITLE_LOAD"));
    ASSERT_TRUE(second);
    second->locals[1] = 5;
    vm.tick = 4;
    const std::string text = StateText::of(*game.world);
    EXPECT_EQ(linesOf(text)[0].substr(0, 16), "frames 0 tick 4 ");
    EXPECT_EQ(linesStarting(text, "G "),
              (std::vector<std::string>{
                  "G alpha list([TarnveilCore.ScriptValue.int(1), TarnveilCore.ScriptValue.int(2)])",
                  "G zeta str(\"AB\")"}));
    EXPECT_EQ(linesStarting(text, "O "),
              (std::vector<std::string>{"O KEY [TarnveilCore.ScriptValue.int(7), TarnveilCore.ScriptValue.str(\"x\")]"}));
    const auto procs = linesStarting(text, "P ");
    ASSERT_EQ(procs.size(), 1u);
    // Ten locals are listed, each int 0 except index 1, which was set to 5 above.
    std::string locals = "[";
    for (int k = 0; k < 10; ++k) locals += std::string(k ? ", " : "") + "TarnveilCore.ScriptValue.int(" + (k == 1 ? "5" : "0") + ")";
    // Handle, pc and wake are read from the process itself, so the test fixes their places in the
    // line and not their values.
    EXPECT_EQ(procs[0], "P " + std::to_string(second->handle) + " TITLE_LOAD " + std::to_string(second->pc) + " " +
                            std::to_string(second->wake) + " " + locals + "]");
}

TEST(StateDigestTest, DigestIsTheHashOfTheTextAndFollowsOrderRules) {
    auto a = RunningGame::start();
    auto b = RunningGame::start();
    const std::string digest = a.world->stateDigest();
    ASSERT_EQ(digest.size(), 64u);
    EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
    // Two games started separately must agree, so nothing that differs between runs, such as a
    // memory address, may enter the text.
    EXPECT_EQ(digest, b.world->stateDigest());
    EXPECT_EQ(digest, a.world->stateDigest()); // no effect on the state

    // Globals inserted in another order give the same digest.
    a.vm->globals.clear();
    b.vm->globals.clear();
    a.vm->setGlobal("one", 1);
    a.vm->setGlobal("two", 2);
    b.vm->setGlobal("two", 2);
    b.vm->setGlobal("one", 1);
    EXPECT_EQ(a.world->stateDigest(), b.world->stateDigest());

    // Figures inserted in another order do not.
    const auto g1 = *b.world->figures.find("GUARD1");
    // Taking GUARD1 out and adding it again puts it behind GUARD2: the same figures in another
    // order, and so another digest.
    b.world->figures.setValue(std::nullopt, "GUARD1");
    b.world->figures.setValue(g1, "GUARD1");
    EXPECT_NE(a.world->stateDigest(), b.world->stateDigest());

    // A NaN or an infinity anywhere still digests.
    (**a.world->figures.find("GUARD1")).pos = Vec3{std::nan(""), std::numeric_limits<double>::infinity(), 0};
    EXPECT_EQ(a.world->stateDigest().size(), 64u);

    // A game text byte outside ASCII is hashed as UTF-8 and differs from its neighbours.
    a.vm->globals["name"] = ScriptValue(std::string("\xe9"));
    // Only this global changes between the two digests. If both bytes were turned into one common
    // replacement character, the digests would be equal.
    const std::string e1 = a.world->stateDigest();
    a.vm->globals["name"] = ScriptValue(std::string("\xe8"));
    EXPECT_NE(e1, a.world->stateDigest());
}
