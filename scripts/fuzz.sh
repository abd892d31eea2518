#!/usr/bin/env bash
# Fuzzes the readers of outside input: scripts/fuzz.sh [seconds per harness] [harness...]
# Builds the libFuzzer harnesses with clang into build-fuzz/, writes each harness's seeds with the fixture kit,
# then runs each harness for the given time (60 s by default; all harnesses when none is named) and prints its
# executions. The corpus grows in build-fuzz/corpus/<harness>; inputs that fail land in build-fuzz/artifacts/<harness>/:
# keep a small one under fuzz/regressions/<harness>/ once the fault is mended. FUZZ_JOBS harnesses run at once (1);
# FUZZ_RUNS stops a harness after that many executions when it gets there before the time is up.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
build="$root/build-fuzz"
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER="${FUZZ_CXX:-clang++}" -DCMAKE_BUILD_TYPE=Fuzz -DCMAKE_CXX_FLAGS_FUZZ="-O1 -gline-tables-only" \
  -DTARNVEIL_FUZZ=ON -DTARNVEIL_TESTS=OFF -DTARNVEIL_BENCH=OFF >/dev/null
harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  for src in "$root"/fuzz/harnesses/*.cpp; do harnesses+=("$(basename "$src" .cpp)"); done
fi
targets=()
for h in "${harnesses[@]}"; do targets+=("fuzz_$h"); done
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target "${targets[@]}"

for h in "${harnesses[@]}"; do
  rm -rf "$build/seeds/$h"
  TARNVEIL_FUZZ_SEEDS="$build/seeds/$h" "$build/fuzz_$h"
done

run_one() {
  local h=$1
  local corpus="$build/corpus/$h" artifacts="$build/artifacts/$h" log="$build/logs/$h.log"
  mkdir -p "$corpus" "$artifacts" "$build/logs"
  local dirs=("$corpus" "$build/seeds/$h")
  [ -d "$root/fuzz/regressions/$h" ] && dirs+=("$root/fuzz/regressions/$h")
  local status=ok
  "$build/fuzz_$h" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    ${FUZZ_RUNS:+-runs="$FUZZ_RUNS"} \
    -artifact_prefix="$artifacts/" "${dirs[@]}" >"$log" 2>&1 || status="FAILED (see $log)"
  local execs rate
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  printf '%-16s %12s executions %8s exec/s  %s\n' "$h" "${execs:-?}" "${rate:-?}" "$status"
}

jobs_at_once=${FUZZ_JOBS:-1}
for h in "${harnesses[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_at_once" ]; do wait -n || true; done
  run_one "$h" &
done
wait
