#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the run command need; a machine that has them all makes
# no network call. Another install holding the package manager's lock is waited for, not failed on.
set -euo pipefail

packages=(
  g++ cmake make pkg-config ccache
  # the other compilers the test command checks the sources with: clang, and g++ for 64-bit ARM
  clang g++-aarch64-linux-gnu
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libssl-dev
  # the desktop front end: window, events, audio device; the General MIDI synthesiser and its SoundFont
  libsdl2-dev libfluidsynth-dev timgm6mb-soundfont
  # Xlib, for the window manager's aspect-ratio hints
  libx11-dev
  # the folder dialog that asks the player for the game folder
  zenity
  # a display for runs without one (the front end's end-to-end test, the run command on a server), and the tools
  # that read a window's title back from the display
  xvfb xauth x11-utils
  # tools the tests compare our readers against; tests skip without them
  sox netpbm ffmpeg wildmidi
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# apt-get waits up to the timeout for dpkg's lock; a lock held by a concurrent update is retried here.
apt() {
  local try out
  for try in $(seq 1 60); do
    if out=$(apt-get -o DPkg::Lock::Timeout=600 "$@" 2>&1); then return 0; fi
    if ! grep -qiE "could not get lock|unable to (acquire|lock)|another process" <<<"$out"; then
      echo "$out" >&2
      return 1
    fi
    echo "setup: waiting for another package install to finish"
    sleep 10
  done
  echo "$out" >&2
  return 1
}

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt update -qq
  apt install -y -qq --no-install-recommends "${missing[@]}"
fi
