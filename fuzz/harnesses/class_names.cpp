// The executable is over a megabyte: the fuzzed bytes are laid over the data segment of a built one.
#include "core/save/ClassNames.hpp"
#include "fuzz/Harness.hpp"
#include "demo/GameExeWriter.hpp"

using namespace tarnveil;

namespace class_names_harness {

namespace {

bool run(ByteView input) {
    static const Bytes base = fixtures::gameExecutable();
    Bytes exe = base;
    // First two bytes: how much of the executable's end to cut off (up to 64 KiB), the rest replaces its tail.
    if (input.size() >= 2) {
        const std::size_t cut = static_cast<std::size_t>(input[0]) << 8 | input[1];
        exe.resize(exe.size() - std::min(cut, exe.size()));
        input = input.subspan(2);
    }
    const std::size_t at = static_cast<std::size_t>(ClassNames::dataSegment);
    if (exe.size() < at) exe.resize(at);
    exe.resize(std::max(exe.size(), at + input.size()));
    std::copy(input.begin(), input.end(), exe.begin() + static_cast<std::ptrdiff_t>(at));
    const auto names = ClassNames::fromExe(std::move(exe));
    if (!names) return false;
    for (std::int64_t p : {0, 1, 100, 0x1234, 0x8000, 0xFFFF, 0x10000, -1}) (void)names->name(p);
    return true;
}

std::vector<Bytes> seeds() {
    const Bytes exe = fixtures::gameExecutable();
    Bytes seed{0, 0};
    seed.insert(seed.end(), exe.begin() + ClassNames::dataSegment, exe.end());
    return {seed};
}

} // namespace

TARNVEIL_FUZZ_HARNESS("class_names", run, seeds);

} // namespace class_names_harness
