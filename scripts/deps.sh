#!/usr/bin/env bash
# Sourced by the scripts: installs the Debian packages that are missing, quietly
# when nothing is, and configures the one build tree they share. Uses sudo when
# not root.

# apt_get ARGUMENTS...: apt-get without questions, through sudo when not root, waiting
# up to ten minutes for another install to release the package lock.
apt_get() {
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@"
}

# need_packages PACKAGE...: installs those of the packages that are not installed.
need_packages() {
  local missing=() package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing ${missing[*]} (if another install holds the package lock, this waits up to 10 minutes for it) ..."
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# add_architecture ARCH: lets dpkg install packages of another architecture beside
# the native ones (for a cross build); the next need_packages reads its package lists.
add_architecture() {
  dpkg --print-foreign-architectures | grep -qx "$1" && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  echo "Adding the $1 architecture to dpkg, for the cross build ..."
  $sudo dpkg --add-architecture "$1"
}

# The SDL 1.2 API: the maintained implementation unless the classic one is there.
sdl_package() {
  if dpkg-query -W -f='${Status}' libsdl1.2-dev 2>/dev/null | grep -q 'install ok installed'; then
    echo libsdl1.2-dev
  else
    echo libsdl1.2-compat-dev
  fi
}

# Xlib's headers for the show programs' dealings with the X server (the SDL 1.2
# implementation over SDL 2 does not bring them; the classic one does).
BUILD_PACKAGES=(g++ make cmake pkg-config "$(sdl_package)" libx11-dev libpng-dev zlib1g-dev)
TEST_PACKAGES=(libgtest-dev libbenchmark-dev ffmpeg appstream desktop-file-utils)

# The tree scripts/run.sh, scripts/test.sh and scripts/golden.sh share. They all
# configure it with the same options (those of a plain `cmake -S . -B build`, tests
# included), so that whichever runs first, the others find it as they need it.
BUILD_DIR=build

# configure_build: installs what the build and the tests need and configures BUILD_DIR.
configure_build() {
  need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
  cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DVELK_BUILD_TESTS=ON >/dev/null
}

# Run rather than sourced, it answers --help only.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  source "$(dirname "$0")/usage.sh"
  script_no_options "$@"
fi
