#!/usr/bin/env bash
# Installs what the build needs, configures, builds and runs every test with ctest.
set -euo pipefail
DUBLORA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$DUBLORA_ROOT/scripts/setup.sh"
dublora_ensure_packages
dublora_build "$DUBLORA_ROOT/build" 2>&1
ctest --test-dir "$DUBLORA_ROOT/build" --output-on-failure -j "$(nproc)" --timeout 600
