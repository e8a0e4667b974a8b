#!/usr/bin/env bash
# Builds the Debian package of the three programs into build-package/.
# With --check it also installs the package with apt-get and runs the installed
# capture tool, and validates the desktop entries.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
need_packages "${BUILD_PACKAGES[@]}" dpkg-dev

cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DVELK_BUILD_TESTS=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build build-package -j"$(nproc)" >/dev/null
(cd build-package && cpack -G DEB >/dev/null)
deb=$(ls build-package/velk7130_*.deb)
echo "Built $deb"

[ "${1:-}" = "--check" ] || exit 0
need_packages desktop-file-utils
sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --reinstall "./$deb" >/dev/null
desktop-file-validate /usr/share/applications/velk7130.desktop /usr/share/applications/velk7130w.desktop
for size in 64 128 256; do
  test -s "/usr/share/icons/hicolor/${size}x${size}/apps/velk7130.png"
done
ls /usr/share/man/man6/velk7130.6* >/dev/null
shots=$(mktemp -d)
velk7130-capture --frames 100 --png "$shots" --every 50 --quiet
count=$(ls "$shots"/*.png | wc -l)
rm -rf "$shots"
[ "$count" -ge 2 ] || { echo "package check: expected PNG frames, got $count"; exit 1; }
echo "package check: PASS ($deb installs; desktop entries valid; capture wrote $count PNGs)"
