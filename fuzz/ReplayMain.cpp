// Replays every harness's seeds, and the inputs kept under fuzz/regressions/<harness>/, through the same
// harness code the fuzzer runs; with --write-seeds it writes the seeds as starting corpora instead.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/data/GameFolder.hpp"
#include "fuzz/Harness.hpp"

using namespace tarnveil;
namespace fs = std::filesystem;

namespace {

// Status 2 marks a bad command line; failed checks on seeds or regression folders return 1.
int usage() {
    std::fprintf(stderr, "usage: tarnveil_fuzz_replay [--regressions DIR] [--write-seeds DIR] [--list] [harness...]\n");
    return 2;
}

// Lists the regular files directly inside a folder, without descending. A missing folder gives an
// empty list, so a harness needs no regression folder of its own.
std::vector<fs::path> filesIn(const fs::path& dir) {
    std::vector<fs::path> files;
    if (!fs::is_directory(dir)) return files;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file()) files.push_back(entry.path());
    // Directory iteration has no specified order; sorting makes replays repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

// Works in stages: parse the arguments, check the names, then write or replay the seeds of each
// selected harness. Exceptions that escape a harness are not caught here, so they end the program
// just as they would end a fuzz run.
int main(int argc, char** argv) {
    std::optional<fs::path> regressions;
    std::optional<fs::path> seedsOut;
    bool list = false;
    std::set<std::string> wanted;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option given last without its value fails this test and falls through to the dash
        // check, which prints the usage.
        if (arg == "--regressions" && i + 1 < argc)
            regressions = argv[++i];
        else if (arg == "--write-seeds" && i + 1 < argc)
            seedsOut = argv[++i];
        else if (arg == "--list")
            list = true;
        else if (!arg.empty() && arg[0] == '-')
            return usage();
        else
            wanted.insert(arg);
    }

    auto& harnesses = fuzz::registry();
    // Registration order depends on how the program was linked; sorting the shared registry by
    // name fixes the order of listing and running.
    std::sort(harnesses.begin(), harnesses.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    std::set<std::string> names;
    for (const auto& h : harnesses) names.insert(h.name);
    // Names are checked before anything runs, so a mistyped one stops the program instead of
    // selecting nothing.
    for (const auto& w : wanted) {
        if (!names.count(w)) {
            std::fprintf(stderr, "no harness named %s\n", w.c_str());
            return 2;
        }
    }
    if (list) {
        for (const auto& h : harnesses) std::printf("%s\n", h.name.c_str());
        return 0;
    }
    // A folder of regression inputs must belong to a harness, or its inputs would silently never run.
    if (regressions && fs::is_directory(*regressions)) {
        for (const auto& entry : fs::directory_iterator(*regressions)) {
            const std::string name = entry.path().filename().string();
            // This looks at every registered name, not just the wanted ones, so replaying a single
            // harness still reports a stray folder. Loose files at this level are passed over.
            if (entry.is_directory() && !names.count(name)) {
                std::fprintf(stderr, "regressions/%s: no harness of that name\n", name.c_str());
                return 1;
            }
        }
    }

    for (const auto& h : harnesses) {
        // An empty selection means all harnesses.
        if (!wanted.empty() && !wanted.count(h.name)) continue;
        const std::vector<Bytes> seeds = h.seeds();
        if (seedsOut) {
            const fs::path dir = *seedsOut / h.name;
            fs::create_directories(dir);
            for (std::size_t i = 0; i < seeds.size(); ++i) {
                std::ofstream out(dir / ("seed-" + std::to_string(i)), std::ios::binary);
                out.write(reinterpret_cast<const char*>(seeds[i].data()), static_cast<std::streamsize>(seeds[i].size()));
            }
            std::printf("%s: %zu seeds written\n", h.name.c_str(), seeds.size());
            // Writing seeds replaces replaying: neither the seeds nor the regression inputs are
            // run in this mode.
            continue;
        }
        std::size_t runs = 0;
        for (std::size_t i = 0; i < seeds.size(); ++i) {
            const Bytes& seed = seeds[i];
            // A seed the reader refuses would leave the fuzzer starting from nothing.
            if (!h.run(seed)) {
                std::fprintf(stderr, "%s: seed %zu is refused by its reader\n", h.name.c_str(), i);
                return 1;
            }
            // The seed cut short: every reader meets truncated files.
            for (const std::size_t cut : {seed.size() / 2, seed.size() > 0 ? seed.size() - 1 : 0})
                (void)h.run(ByteView(seed.data(), cut));
            // Counts the whole seed and its two cuts: a 10-byte seed runs at 10, 5 and 9 bytes.
            // The answers for the cuts are ignored, since a reader may refuse or accept them.
            runs += 3;
        }
        std::size_t kept = 0;
        if (regressions) {
            // Regression inputs may be refused as well; what matters is that the harness returns
            // at all.
            for (const fs::path& file : filesIn(*regressions / h.name)) {
                (void)h.run(readWholeFile(file));
                ++kept;
            }
        }
        std::printf("%s: %zu seed runs, %zu regression inputs\n", h.name.c_str(), runs, kept);
        // An abort in the next harness could lose buffered output, so each result line is pushed
        // out first.
        std::fflush(stdout);
    }
    return 0;
}
