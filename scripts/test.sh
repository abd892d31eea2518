#!/usr/bin/env bash
# Builds everything but the benchmarks with AddressSanitizer and UndefinedBehaviorSanitizer, checks that the
# sources compile with clang++ and for 64-bit ARM, and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"

export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
build="$root/build-test"
# Line tables are all the sanitizers' reports need. The benchmarks are built and measured in Release, not here.
# Sources are compiled several to a file (a unity build): the headers and the code they instantiate are compiled
# once for a batch instead of once a source, which halves the cold build. The run command's build compiles each
# source on its own, so a source that misses an include of its own still shows there.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DTARNVEIL_SANITIZE=ON \
  -DTARNVEIL_BENCH=OFF -DCMAKE_UNITY_BUILD=ON >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}"
checks=0
bash "$root/scripts/compile-checks.sh" || checks=1
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd "$build" && ctest --output-on-failure -j "${JOBS:-$(nproc)}")
exit "$checks"
