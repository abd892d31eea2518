#!/usr/bin/env bash
# Installs what is missing, builds the engine (Release) and runs it on the given game folder, or on a small
# demo folder written by the fixture writers when none is given. Without a display it runs 300 frames of the
# smoke-test mode under a virtual X server and prints the result line and the screenshot's path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"

export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
build="$root/build-run"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARNVEIL_TESTS=OFF -DTARNVEIL_BENCH=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target tarnveil tarnveil-demo-game

if [ $# -ge 1 ] && [ -n "$1" ]; then
  game=$(cd "$1" && pwd)
else
  # The game folder and its GAMEDAT start state side by side in a parent of their own, so saving works.
  demo="$build/demo"
  rm -rf "$demo"
  game="$demo/game"
  "$build/tarnveil-demo-game" "$game"
  echo "run: demo game folder $game"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  shot="$build/smoke.bmp"
  rm -f "$shot"
  echo "run: no display; 300 smoke-test frames under a virtual X server"
  # A run without a display is a check, not play: it leaves the sound card alone unless the caller picks a driver.
  SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" TARNVEIL_DATA="$game" TARNVEIL_SDL_SMOKE=300 TARNVEIL_SDL_SHOT="$shot" \
    xvfb-run -a -s "-screen 0 1280x800x24" "$build/tarnveil"
  [ -f "$shot" ] && echo "run: screenshot $shot"
  exit 0
fi
TARNVEIL_DATA="$game" exec "$build/tarnveil"
