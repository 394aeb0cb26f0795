# Sourced by run.sh and test.sh: installs the Debian packages the build, the tests
# and the benchmark need, when any is missing, and builds into build/.
# Safe to run again: nothing is installed or configured twice.

DUBLORA_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libicu-dev libglib2.0-dev libasound2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  rsync time fonts-dejavu-core qt6-translations-l10n
  xvfb x11-utils python3
  desktop-file-utils appstream libxml2-utils man-db groff-base librsvg2-bin
)

# What scripts/package.sh needs beyond the build: the Debian packaging tools.
DUBLORA_PACKAGING_PACKAGES=(debhelper dpkg-dev fakeroot lintian)

# dublora_ensure_packages [package...]   (by default DUBLORA_PACKAGES)
dublora_ensure_packages() {
  local wanted=("$@")
  [ ${#wanted[@]} -eq 0 ] && wanted=("${DUBLORA_PACKAGES[@]}")
  local missing=()
  local p
  for p in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing Debian packages: ${missing[*]}" >&2
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# dublora_build DIR [extra cmake args...]
dublora_build() {
  local dir=$1; shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$DUBLORA_ROOT" -B "$dir" -G Ninja "$@" >&2
  fi
  cmake --build "$dir" -j "$(nproc)" >&2
}
