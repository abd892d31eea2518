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
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DTARNVEIL_SANITIZE=ON \
  -DTARNVEIL_BENCH=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}"
checks=0
bash "$root/scripts/compile-checks.sh" || checks=1
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd "$build" && ctest --output-on-failure -j "${JOBS:-$(nproc)}")
exit "$checks"
