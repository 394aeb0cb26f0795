#!/usr/bin/env bash
# Builds Dublora if needed, then runs the engine `dublora` with the given arguments,
# e.g.  ./run.sh SYNC -s"$HOME/a" -d"$HOME/b" -Fcsdq
set -euo pipefail
DUBLORA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$DUBLORA_ROOT/scripts/setup.sh"
dublora_ensure_packages
log="$DUBLORA_ROOT/build/build.log"
mkdir -p "$DUBLORA_ROOT/build"
if ! dublora_build "$DUBLORA_ROOT/build" >"$log" 2>&1; then
  cat "$log" >&2
  echo "run.sh: the build failed" >&2
  exit 1
fi
exec "$DUBLORA_ROOT/build/dist/dublora" "$@"
