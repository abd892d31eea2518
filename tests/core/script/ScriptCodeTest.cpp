/*
 * Checks how a script block becomes a flat list of instructions and how switches in it run. Jump
 * targets are indices into that list. The harness loads the text as block B, and the tests read
 * the compiled code directly or run it and compare the recorded calls and warnings.
 */
#include <gtest/gtest.h>

#include "tests/core/script/VMHarness.hpp"

using namespace tarnveil;
using namespace tarnveil::vmtest;

namespace {

// The instructions of a block as "op[->target] NAME" texts.
std::vector<std::string> listing(const ScriptCode& code) {
    // The names are looked up by the numeric value of Ins::Op, so their order must follow that
    // enum.
    static const char* ops[] = {"end", "jz", "jmp", "switch", "break", "stmt"};
    std::vector<std::string> out;
    for (const Ins& ins : code.ins) {
        std::string line = ops[static_cast<int>(ins.op)];
        if (ins.op == Ins::Op::jz || ins.op == Ins::Op::jmp || ins.op == Ins::Op::breakOp)
            line += "->" + std::to_string(ins.target);
        if (ins.op == Ins::Op::stmt) line += " " + ins.stmt->op;
        out.push_back(line);
    }
    return out;
}

std::vector<std::string> compiled(const std::string& body) {
    VMHarness h;
    h.load("{B\n" + body);
    return listing(*h.vm->code(h.vm->blocks.at("B")));
}

using Listing = std::vector<std::string>;

} // namespace

TEST(ScriptCodeTest, Listings) {
    EXPECT_EQ(compiled(""), (Listing{"end"}));
    EXPECT_EQ(compiled("IF A THEN DEBUG 1\nDEBUG 2"), (Listing{"jz->2", "stmt DEBUG", "stmt DEBUG", "end"}));
    // A zero condition jumps to index 3, the ELSE part; otherwise the jmp at index 2 skips over it
    // to index 4.
    EXPECT_EQ(compiled("IF A\nDEBUG 1\nELSE\nDEBUG 2\nDEBUG 3"),
              (Listing{"jz->3", "stmt DEBUG", "jmp->4", "stmt DEBUG", "stmt DEBUG", "end"}));
    // The ELSE of the inner of two unbraced IFs also serves the outer one.
    EXPECT_EQ(compiled("IF A\nIF B\nDEBUG 1\nELSE\nDEBUG 2"),
              (Listing{"jz->4", "jz->4", "stmt DEBUG", "jmp->5", "stmt DEBUG", "end"}));
    EXPECT_EQ(compiled("IF A THEN {\nIF B\nDEBUG 1\nELSE\nDEBUG 2\n}"),
              (Listing{"jz->5", "jz->4", "stmt DEBUG", "jmp->5", "stmt DEBUG", "end"}));
    EXPECT_EQ(compiled("IF A\nIF B\nIF C\nDEBUG 1\nELSE\nDEBUG 2"),
              (Listing{"jz->5", "jz->5", "jz->5", "stmt DEBUG", "jmp->6", "stmt DEBUG", "end"}));
    // Outside a switch, BREAK, CASE and DEFAULT produce no instruction, and neither do labels and
    // braces.
    EXPECT_EQ(compiled("BREAK\n:L\nCASE 1\nDEFAULT\n{\nDEBUG 1\n}"), (Listing{"stmt DEBUG", "end"}));
    EXPECT_EQ(compiled("SWITCH ~0\n{\nCASE 1\nDEBUG 1\nBREAK\nCASE 2\nDEBUG 2\n}\nDEBUG 3"),
              (Listing{"switch", "stmt DEBUG", "break->4", "stmt DEBUG", "stmt DEBUG", "end"}));
}

TEST(ScriptCodeTest, LabelsSwitchesAndDefinitions) {
    VMHarness h;
    h.load("{B\n:FIRST\nDEBUG 1\n:first\nSWITCH ~0\n{\nCASE 1:\nDEBUG 2\nDEFAULT\nDEBUG 3\nDEFAULT:\nDEBUG 4\n}\n:END");
    const auto code = h.vm->code(h.vm->blocks.at("B"));
    // Labels are stored in upper case and the first one wins; ":first" would have given 1.
    EXPECT_EQ(code->labels.at("FIRST"), 0);
    EXPECT_EQ(code->labels.at("END"), 5);
    const auto& sw = *code->ins[1].sw;
    ASSERT_EQ(sw.cases.size(), 1u);
    EXPECT_EQ(sw.cases[0].second, 2);
    EXPECT_EQ(sw.defaultTarget, 4); // the second DEFAULT wins
    EXPECT_EQ(sw.end, 5);
    // Definitions: B 0, FIRST 1, first 2, "CASE 1:" 3, "DEFAULT:" 4, END 5.
    EXPECT_EQ(code->defidx.at(1), 0);
    EXPECT_EQ(code->defidx.at(3), 2);
    EXPECT_EQ(code->defidx.at(4), 4);
    EXPECT_EQ(code->defidx.at(5), 5);
    EXPECT_EQ(code->defidx.count(0), 0u);
    EXPECT_EQ(h.vm->instructionCount(h.vm->blocks.at("B")), 6);
    EXPECT_EQ(h.vm->code(h.vm->blocks.at("B")), code); // cached
}

TEST(ScriptCodeTest, SwitchMatchesByKindAndValue) {
    VMHarness h;
    h.load("{B\n"
           "SWITCH ~0\n{\nCASE \"1\"\nDEBUG \"text\"\nCASE 1\nDEBUG \"int\"\n}\n"
           "SWITCH (1, 2)\n{\nCASE (1, 2)\nDEBUG \"list\"\nBREAK 1\nDEFAULT\nDEBUG \"other\"\n}\n"
           "SWITCH 9\n{\nCASE 1\nDEBUG \"one\"\n}\n"
           "SWITCH 3\n{\nCASE 3\nBREAK 2\nDEBUG \"after break\"\n}\n"
           "SWITCH 4\n{\nCASE 4\nBREAK\nDEBUG \"plain BREAK goes on\"\n}\n"
           "DEBUG \"done\"");
    // Local 0 holds the number 1, so CASE "1" is passed over for CASE 1. Switches are numbered
    // from 0 in order of appearance: BREAK 1 fits the second one and skips its DEFAULT. BREAK 2
    // stands in number 3, which earns the warning, yet the statement after it is still skipped.
    // The plain BREAK lets the next statement run.
    h.vm->spawn("B", {1}, std::nullopt, true);
    EXPECT_EQ(h.calls(), (std::vector<std::string>{"0 B DEBUG 'int'", "0 B DEBUG 'list'", "0 B DEBUG 'plain BREAK goes on'",
                                        "0 B DEBUG 'done'"}));
    EXPECT_EQ(h.vm->warnings, (std::vector<std::string>{"tick 0: B:25: BREAK 2 != innermost switch index 3"}));
}
