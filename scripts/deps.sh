# Sourced by the scripts: installs the Debian packages that are missing, quietly
# when nothing is. Uses sudo when not root.

# need_packages PACKAGE...: installs those of the packages that are not installed.
need_packages() {
  local missing=() package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  echo "Installing ${missing[*]} ..."
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
}

# The SDL 1.2 API: the maintained implementation unless the classic one is there.
sdl_package() {
  if dpkg-query -W -f='${Status}' libsdl1.2-dev 2>/dev/null | grep -q 'install ok installed'; then
    echo libsdl1.2-dev
  else
    echo libsdl1.2-compat-dev
  fi
}

BUILD_PACKAGES=(g++ make cmake pkg-config "$(sdl_package)" libpng-dev)
TEST_PACKAGES=(libgtest-dev libbenchmark-dev)
