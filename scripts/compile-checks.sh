#!/usr/bin/env bash
# Checks that the sources compile with the other compilers players build with: clang++ over core/, host/, sdl/
# and demo/, and g++ for 64-bit ARM over core/. Syntax only, no object code. The sources of one folder are
# checked as one file that includes them all (the test build compiles them together the same way), so the
# standard headers are read once a folder, not once a source; JOBS folders at once (every core by default).
# Prints each folder's errors and warnings and fails when any does not compile.
set -euo pipefail
cd "$(dirname "$0")/.."

export CHECK_FLAGS="-std=c++20 -fsyntax-only -Wall -Wextra -ffp-contract=off -I ."
# Only the front end sees SDL and FluidSynth.
CHECK_SDL_FLAGS=$(pkg-config --cflags sdl2 fluidsynth)
# The cross compiler brings its own C library; the outside libraries' headers (nlohmann-json, OpenSSL) are
# found in the machine's own include folders, searched after its own.
CHECK_ARM_FLAGS="-Wno-psabi -idirafter /usr/include -idirafter /usr/include/$(gcc -dumpmachine)"
CHECK_DIR=$(mktemp -d)
trap 'rm -rf "$CHECK_DIR"' EXIT
export CHECK_SDL_FLAGS CHECK_ARM_FLAGS CHECK_DIR

# Sources the build keeps out of its batches (their headers' macros must not reach the others) are checked on
# their own, as the build compiles them.
ALONE=$(sed -n 's/.*set_source_files_properties(${CMAKE_SOURCE_DIR}\/\([^ )]*\) PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON.*/\1/p' \
  CMakeLists.txt)
export ALONE

# Checks a folder's sources but those kept apart, or one source kept apart.
check() {
  local kind=$1 dir=$2 unit out status=0
  unit="$CHECK_DIR/$kind-${dir//\//-}.cpp"
  if [ -f "$dir" ]; then
    printf '#include "%s"\n' "$dir" >"$unit"
  else
    find "$dir" -maxdepth 1 -name '*.cpp' | sort | grep -vxF -e "${ALONE:-/}" | sed 's/.*/#include "&"/' >"$unit"
  fi
  case $kind in
    clang) out=$(clang++ $CHECK_FLAGS $CHECK_SDL_FLAGS "$unit" 2>&1) || status=$? ;;
    aarch64) out=$(aarch64-linux-gnu-g++ $CHECK_FLAGS $CHECK_ARM_FLAGS "$unit" 2>&1) || status=$? ;;
  esac
  [ -z "$out" ] || printf '%s %s:\n%s\n' "$kind" "$dir" "$out" >&2
  return $((status != 0))
}
export -f check

folders() { find "$@" -name '*.cpp' -printf '%h\n' | sort -u; }
alone() { for f in $ALONE; do case $f in "$1"/*) echo "$f" ;; esac; done; }
{
  { folders core host sdl demo; alone core; alone host; alone sdl; alone demo; } | sed 's/^/clang /'
  { folders core; alone core; } | sed 's/^/aarch64 /'
} | xargs -P "${JOBS:-$(nproc)}" -L 1 bash -c 'check "$@"' _ || {
  echo "compile checks: some sources do not compile with clang++ or for aarch64 (see above)" >&2
  exit 1
}
echo "compile checks: clang++ and aarch64-linux-gnu-g++ passed"
