// The cosine table lies past the first megabyte of the executable: the fuzzed bytes are laid from just before it.
#include <algorithm>

#include "core/data/FormatError.hpp"
#include "core/render/CosTable.hpp"
#include "fuzz/Harness.hpp"
#include "demo/ExecutableWriter.hpp"

using namespace tarnveil;

namespace cos_table_harness {

namespace {

constexpr std::int64_t kFrom = kCosTableOffset - 16;

bool run(ByteView input) {
    Bytes exe(static_cast<std::size_t>(kFrom) + input.size(), 0x90);
    std::copy(input.begin(), input.end(), exe.begin() + kFrom);
    try {
        const CosTable table = readCosTable(exe);
        IMat3 m = kIntegerIdentity;
        for (std::int64_t angle : {0LL, 55LL, 56LL, 23040LL, 46080LL, 92159LL, -92160LL, 1LL << 40}) {
            (void)tableCos(table, angle);
            (void)tableSin(table, angle);
            rotateRows(table, m, angle, 0, 1, 1);
        }
        rotateLimbRows(table, m, IVec3{1000, -2000, 300000});
    } catch (const FormatError&) {
        return false;
    }
    return true;
}

std::vector<Bytes> seeds() {
    const Bytes exe = fixtures::executableWithCosTable();
    return {Bytes(exe.begin() + kFrom, exe.end())};
}

} // namespace

TARNVEIL_FUZZ_HARNESS("cos_table", run, seeds);

} // namespace cos_table_harness
