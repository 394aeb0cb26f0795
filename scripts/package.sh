#!/usr/bin/env bash
# Builds the Debian package of Dublora and checks it with lintian.
#
#   scripts/package.sh            -> build/package/dublora_<version>_<arch>.deb
#
# The package holds the portable folder under /opt/dublora, the commands dublora and
# DubloraShell in /usr/bin (links), the menu entries, icons, task-list file type,
# AppStream record, manual pages and the examples for scheduled runs. Its dependencies
# are computed from the programs' libraries. The build runs on a copy of the sources in
# build/package/, so the work tree gets no build files. Installs the packaging tools it
# needs with apt-get. Ends with 1 when the build fails or lintian finds an error or a
# warning that debian/dublora.lintian-overrides does not explain.
set -euo pipefail
DUBLORA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$DUBLORA_ROOT/scripts/setup.sh"
dublora_ensure_packages "${DUBLORA_PACKAGES[@]}" "${DUBLORA_PACKAGING_PACKAGES[@]}"

out="$DUBLORA_ROOT/build/package"
version=$(dpkg-parsechangelog -l "$DUBLORA_ROOT/debian/changelog" -S Version)
project_version=$(sed -n 's/^project(Dublora VERSION \([0-9.]*\).*/\1/p' "$DUBLORA_ROOT/CMakeLists.txt")
if [ "$version" != "$project_version" ]; then
  echo "package.sh: debian/changelog says $version, CMakeLists.txt says $project_version" >&2
  exit 1
fi
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
deb="$out/dublora_${version}_${arch}.deb"

# A fresh copy of the sources each time: a stale build stamp in it would make the
# packaging tools skip the build.
src="$out/dublora-$version"
rm -rf "$src" "$out"/dublora_* "$out"/dublora-dbgsym_*
mkdir -p "$src"
tar -C "$DUBLORA_ROOT" --exclude=./.git --exclude='./build' --exclude='./build-*' -cf - . | tar -C "$src" -xf -

export DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-parallel=$(nproc)}
echo "Building $deb" >&2
(cd "$src" && dpkg-buildpackage -b -us -uc) >"$out/build.log" 2>&1 || {
  tail -n 60 "$out/build.log" >&2
  echo "package.sh: the package build failed; the whole output is in $out/build.log" >&2
  exit 1
}
rm -rf "$src"

echo "lintian $deb" >&2
lintian --fail-on error,warning --display-info "$deb" >&2 || {
  echo "package.sh: lintian found errors or warnings" >&2
  exit 1
}
echo "$deb"
