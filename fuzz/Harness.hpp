#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/data/Bytes.hpp"

namespace tarnveil::fuzz {

// One entry point that reads outside bytes: what it does with an input, and valid inputs to start from.
// `run` catches only the errors the reader documents, and answers whether the reader took the input as a
// sound file; anything else escapes and crashes the harness.
struct Harness {
    std::string name;
    std::function<bool(ByteView)> run;
    std::function<std::vector<Bytes>()> seeds; // written by the fixture kit
};

std::vector<Harness>& registry();

struct Registration {
    Registration(std::string name, std::function<bool(ByteView)> run, std::function<std::vector<Bytes>()> seeds);
};

// Several files in one input, separated by this marker; the fuzzer learns it from the seeds.
inline const std::string kPartMarker = "\n%%FZ%%\n";
std::vector<ByteView> splitParts(ByteView input, std::size_t most);
Bytes joinParts(const std::vector<Bytes>& parts);

} // namespace tarnveil::fuzz

#define TARNVEIL_FUZZ_CONCAT2(a, b) a##b
#define TARNVEIL_FUZZ_CONCAT(a, b) TARNVEIL_FUZZ_CONCAT2(a, b)
// Registers a harness from a run function and a seed function of this file.
#define TARNVEIL_FUZZ_HARNESS(name, run, seeds) \
    static const ::tarnveil::fuzz::Registration TARNVEIL_FUZZ_CONCAT(registration_, __LINE__)(name, run, seeds)
