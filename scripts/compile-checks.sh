#!/usr/bin/env bash
# Checks that the sources compile with the other compilers players build with: clang++ over core/, host/, sdl/
# and demo/, and g++ for 64-bit ARM over core/. Syntax only, no object code; JOBS files at once (every core by
# default). Prints each file's errors and warnings and fails when any file does not compile.
set -euo pipefail
cd "$(dirname "$0")/.."

export CHECK_FLAGS="-std=c++20 -fsyntax-only -Wall -Wextra -ffp-contract=off -I ."
# Only the front end sees SDL and FluidSynth.
CHECK_SDL_FLAGS=$(pkg-config --cflags sdl2 fluidsynth)
# The cross compiler brings its own C library; the outside libraries' headers (nlohmann-json, OpenSSL) are
# found in the machine's own include folders, searched after its own.
CHECK_ARM_FLAGS="-Wno-psabi -idirafter /usr/include -idirafter /usr/include/$(gcc -dumpmachine)"
export CHECK_SDL_FLAGS CHECK_ARM_FLAGS

check() {
  local kind=$1 file=$2 out
  case $kind in
    clang) out=$(clang++ $CHECK_FLAGS $CHECK_SDL_FLAGS "$file" 2>&1) ;;
    aarch64) out=$(aarch64-linux-gnu-g++ $CHECK_FLAGS $CHECK_ARM_FLAGS "$file" 2>&1) ;;
  esac
  local status=$?
  [ -z "$out" ] || printf '%s %s:\n%s\n' "$kind" "$file" "$out" >&2
  return $((status != 0))
}
export -f check

{
  find core host sdl demo -name '*.cpp' | sort | sed 's/^/clang /'
  find core -name '*.cpp' | sort | sed 's/^/aarch64 /'
} | xargs -P "${JOBS:-$(nproc)}" -L 1 bash -c 'check "$@"' _ || {
  echo "compile checks: some sources do not compile with clang++ or for aarch64 (see above)" >&2
  exit 1
}
echo "compile checks: clang++ and aarch64-linux-gnu-g++ passed"
