#!/usr/bin/env bash
# Builds the Debian package of the show into build-package/ and checks it with lintian:
# a Release build with the hardening flags of dpkg-buildflags, installed into a
# staging tree, stripped as Debian strips, its Depends computed by dpkg-shlibdeps
# and its control file made by dpkg-gencontrol from packaging/debian/.
# With --check it also installs the package with apt-get, validates the installed
# desktop entries and AppStream metadata, starts the installed show with no display
# and compares the installed capture tool's output with the plain build's.
# VELK_JOBS sets the build's parallel jobs (default: every processor).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/usage.sh
script_flag --check "$@"
check=$script_flagged
source scripts/deps.sh
need_packages "${BUILD_PACKAGES[@]}" dpkg-dev gzip lintian

out=build-package
root=$out/deb
stage=$root/debian/velk7130

# Debian's hardening: stack protector, fortified C library calls, read-only
# relocations bound at start. The project's -O3 of Release comes after the -O2
# of the flags and wins; the show's output is the same bits either way.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=Release -DVELK_BUILD_TESTS=OFF -DVELK_BUILD_BENCH=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
  >/dev/null
cmake --build "$out" -j"${VELK_JOBS:-$(nproc)}" >/dev/null

# The package's version is the project's with a Debian revision.
version=$(dpkg-parsechangelog -l packaging/debian/changelog -S Version)
project_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/CMakeCache.txt")
if [ "${version%-*}" != "$project_version" ]; then
  echo "package: packaging/debian/changelog is at $version, the project at $project_version" >&2
  exit 1
fi

rm -rf "$root" "$out"/velk7130_*.deb
mkdir -p "$root/debian"
cp packaging/debian/control packaging/debian/changelog "$root/debian/"
DESTDIR="$PWD/$stage" cmake --install "$out" >/dev/null
mkdir -p "$stage/DEBIAN"
for program in "$stage"/usr/games/*; do
  strip --remove-section=.comment --remove-section=.note "$program"
done
doc=$stage/usr/share/doc/velk7130
mkdir -p "$doc"
# The machine-readable copyright file: the header, then the licence's own words.
{ cat packaging/debian/copyright-header; sed -n '/^Permission/,$ { s/^$/./; s/^/ /; p }' LICENSE; } > "$doc/copyright"
# lintian reads little of it: every paragraph must parse, the last being the
# licence's own with its text.
perl -MDpkg::Control::HashCore -e '
  open(my $in, "<", $ARGV[0]) or die "cannot read $ARGV[0]\n";
  my ($count, $last) = (0);
  while (1) {
    my $p = Dpkg::Control::HashCore->new;
    last unless $p->parse($in, $ARGV[0]);
    ($count, $last) = ($count + 1, $p);
  }
  die "package: malformed $ARGV[0]\n"
    unless $count == 3 && ($last->{License} // "") =~ /^Expat\n.*Permission is hereby granted/s;
' "$doc/copyright"
gzip -9nc packaging/debian/changelog > "$doc/changelog.Debian.gz"
mkdir -p "$stage/usr/share/lintian/overrides"
cp packaging/debian/lintian-overrides "$stage/usr/share/lintian/overrides/velk7130"
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
chmod 0755 "$stage"/usr/games/*

(
  cd "$root"
  dpkg-shlibdeps -Tdebian/velk7130.substvars debian/velk7130/usr/games/*
  dpkg-gencontrol -pvelk7130 -Tdebian/velk7130.substvars -Pdebian/velk7130
  cd debian/velk7130
  find . -type f ! -path './DEBIAN/*' -printf '%P\0' | LC_ALL=C sort -z | xargs -0 md5sum >DEBIAN/md5sums
  chmod 0644 DEBIAN/md5sums
)
# File times from the changelog's entry, so that the same sources give the same package.
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l packaging/debian/changelog -S Timestamp)
export SOURCE_DATE_EPOCH
dpkg-deb --root-owner-group --build "$stage" "$out" >/dev/null
deb=$(ls "$out"/velk7130_*.deb)
echo "Built $deb"
# The capture's MP4, GIF and WebM go through ffmpeg, which the package recommends.
if [ "$(dpkg-deb -f "$deb" Recommends)" != ffmpeg ]; then
  echo "package: $deb does not recommend ffmpeg" >&2
  exit 1
fi

# Errors and warnings fail; informational and pedantic tags are listed too.
status=0
report=$(lintian --display-info --pedantic --fail-on error,warning "$deb" 2>&1) || status=$?
grep -v 'running with root privileges' <<<"$report" || true
if [ "$status" -ne 0 ]; then
  echo "package: lintian reports errors or warnings (status $status)" >&2
  exit 1
fi
echo "lintian: no error or warning"

[ $check -eq 1 ] || exit 0
need_packages desktop-file-utils appstream
echo "Installing $deb (if another install holds the package lock, this waits up to 10 minutes for it) ..."
apt_get install -y -qq --reinstall "./$deb" >/dev/null
desktop-file-validate /usr/share/applications/velk7130.desktop /usr/share/applications/velk7130w.desktop
appstreamcli validate --no-net /usr/share/metainfo/org.example.velk7130.metainfo.xml >/dev/null
for size in 16 32 48 64 128 256; do
  test -s "/usr/share/icons/hicolor/${size}x${size}/apps/velk7130.png"
done
test -s /usr/share/icons/hicolor/scalable/apps/velk7130.svg
for page in velk7130 velk7130w velk7130-capture velk7130-sheet; do
  gzip -t "/usr/share/man/man6/$page.6.gz"
done
for program in velk7130 velk7130w velk7130-capture velk7130-sheet; do
  test -x "/usr/games/$program"
done
# The installed show, started with no display, says so and stops.
status=0
line=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy \
  timeout 10 /usr/games/velk7130w 2>&1 >/dev/null | tail -n 1) || status=$?
if [ "$status" -ne 1 ] || [ "${line#velk7130: cannot start: no display}" = "$line" ]; then
  echo "package check: velk7130w with no display: status $status, said: $line" >&2
  exit 1
fi
# Both installed show programs answer --help with their keys, opening no display.
for program in velk7130 velk7130w; do
  if ! env -u DISPLAY -u WAYLAND_DISPLAY timeout 10 "/usr/games/$program" --help 2>&1 |
    grep -q "^  Space  *next scene$"; then
    echo "package check: /usr/games/$program --help does not list the keys" >&2
    exit 1
  fi
done

# The installed capture, built with the package's flags, makes the very bytes of the
# project's plain build (whose output the golden tests hold): a stretch of the cycle
# with keys, the video through a pipe into sha256sum.
capture_hash() {
  local work
  work=$(mktemp -d)
  mkfifo "$work/v.y4m"
  sha256sum <"$work/v.y4m" >"$work/v.sum" &
  "$1" --frames 1600 --keys 100:g,300:b,600:space,900:m,1200:8,1400:r --quiet \
    --video "$work/v.y4m" --wav "$work/a.wav"
  wait
  echo "$(cut -d' ' -f1 "$work/v.sum") $(sha256sum "$work/a.wav" | cut -d' ' -f1)"
  rm -rf "$work"
}
configure_build
cmake --build "$BUILD_DIR" -j"${VELK_JOBS:-$(nproc)}" --target velk7130-capture >/dev/null
installed=$(capture_hash /usr/games/velk7130-capture)
plain=$(capture_hash "$BUILD_DIR/velk7130-capture")
if [ "$installed" != "$plain" ]; then
  echo "package check: the installed capture differs from the plain build ($installed, $plain)" >&2
  exit 1
fi
echo "package check: PASS ($deb installs; desktop entries and metadata valid; no display refused; the installed capture matches the plain build)"
