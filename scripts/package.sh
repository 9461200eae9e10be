#!/usr/bin/env bash
# Builds the Debian package kovantel-mwst_<version>_amd64.deb from this clone and checks it:
#   scripts/package.sh [OUTPUT_FOLDER]      (default: dist/ in the clone)
# On a fresh Debian 12 machine it first installs what the build needs (as root or with
# sudo). The package is built from a copy of the clone's files (committed or not, ignored
# ones left out), so that the clone stays as it was; lintian, desktop-file-validate and
# appstreamcli validate must pass without an error or a warning.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$repo/dist}" && cd "${1:-$repo/dist}" && pwd)
work=${KOVANTEL_PACKAGE_BUILD:-$repo/build-package}

# The tools of the package build and its checks, and debian/control's Build-Depends.
packages=(
  build-essential dpkg-dev debhelper git
  cmake ninja-build pkg-config qt6-base-dev qt6-svg-dev libgl-dev firebird-dev
  lintian desktop-file-utils appstream
)
source "$repo/scripts/lib/packages.sh"
install_missing "${packages[@]}"

version=$(dpkg-parsechangelog -l "$repo/debian/changelog" -S Version)
source_dir=$work/kovantel-mwst-$version
rm -rf "$work"
mkdir -p "$source_dir"
(cd "$repo" && git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' f; do [[ -e $f ]] && printf '%s\0' "$f"; done |
  tar --null -T - -cf -) | tar -xf - -C "$source_dir"

# --version names the commit; one with changes not yet committed says so.
commit=$(git -C "$repo" rev-parse --short=12 HEAD)
if [[ -n $(git -C "$repo" status --porcelain -- . ':!dist' 2>/dev/null) ]]; then
  commit="$commit+"
fi
export KOVANTEL_COMMIT=$commit
export DEB_BUILD_OPTIONS="parallel=${KOVANTEL_PACKAGE_JOBS:-$(nproc)} ${DEB_BUILD_OPTIONS:-}"
if command -v ccache > /dev/null; then
  export KOVANTEL_CMAKE_EXTRA=-DCMAKE_CXX_COMPILER_LAUNCHER=ccache
fi

cd "$source_dir"
dpkg-checkbuilddeps
dpkg-buildpackage -us -uc -b
deb=kovantel-mwst_${version}_amd64.deb
cp "$work/$deb" "$out/"

echo "== lintian"
lintian --fail-on error,warning --tag-display-limit 0 "$work"/kovantel-mwst_"${version}"_amd64.changes
echo "== desktop-file-validate"
desktop-file-validate debian/de.kovantel.mwst.desktop
echo "== appstreamcli validate"
appstreamcli validate --no-net --pedantic debian/de.kovantel.mwst.metainfo.xml
echo "Paket: $out/$deb"
