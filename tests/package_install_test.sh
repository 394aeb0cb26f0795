#!/usr/bin/env bash
# The Debian package as its users meet it: built by scripts/package.sh (which runs
# lintian), its files checked as installed, installed with dpkg -i, used by an ordinary
# user from /usr/bin (a mirror with its log in the user's state folder and settings in
# the user's config folder, the manual page, a task list run unattended), and taken
# away again with apt-get remove.
#
# Usage: tests/package_install_test.sh   (as root; ends with 77, "skipped", otherwise,
# and when a dublora package is installed already, which this test leaves alone)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
skipped=77

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: installing a package needs root"
  exit $skipped
fi
installed() { dpkg-query -W -f='${Status}' dublora 2>/dev/null | grep -q "install ok installed"; }
not_installed() { ! installed; }
if installed; then
  echo "skipped: a dublora package is installed on this machine already"
  exit $skipped
fi

work=$(mktemp -d)
chmod 755 "$work"
ours=0
cleanup() {
  if [ $ours -eq 1 ] && installed; then apt-get remove -y -qq dublora >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
pass() { echo "ok:   $1"; }
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }
check() { # check "what" command...
  local what=$1; shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

# 1. Build the package; package.sh fails on a lintian error or warning.
deb=$("$root/scripts/package.sh" | tail -n 1)
[ -f "$deb" ] || { echo "FAIL: scripts/package.sh made no package"; exit 1; }
pass "package built and lintian-clean: $deb"

# 2. What the package holds passes the desktop checks.
dpkg-deb -x "$deb" "$work/unpacked"
check "desktop entries, icons, AppStream, MIME type and manual pages as packaged" \
  "$root/packaging/check.sh" --installed "$work/unpacked"

# 3. Install.
ours=1
DEBIAN_FRONTEND=noninteractive dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; exit 1; }
check "/usr/bin/dublora leads to the installed engine" test "$(readlink -f /usr/bin/dublora)" = /opt/dublora/dublora
check "/usr/bin/DubloraShell leads to the installed shell" \
  test "$(readlink -f /usr/bin/DubloraShell)" = /opt/dublora/DubloraShell
if command -v update-desktop-database >/dev/null 2>&1; then
  check "opening a .task file starts DubloraShell" \
    grep -q '^application/x-dublora-task=.*DubloraShell.desktop' /usr/share/applications/mimeinfo.cache
fi

# 4. An ordinary user (uid 65534), with a home of its own and no display.
home=$work/home
mkdir -p "$home" "$work/src/sub" "$work/out"
printf 'first\n' >"$work/src/a.txt"
printf 'second\n' >"$work/src/sub/b.txt"
chown -R 65534:65534 "$home" "$work/src" "$work/out"
as_user() {
  (cd "$work" && setpriv --reuid=65534 --regid=65534 --clear-groups \
    env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 "$@")
}
# user_prints PATTERN command...: what the command prints as the user holds PATTERN.
user_prints() {
  local pattern=$1; shift
  as_user "$@" 2>&1 | grep -q -- "$pattern"
}

code=0
as_user dublora SYNC -s"$work/src" -d"$work/out/mirror" -Fcsdhq >"$work/run.out" 2>&1 || code=$?
check "dublora SYNC as the user ends with 0 (got $code)" test $code -eq 0
check "the mirror equals the source" diff -r "$work/src" "$work/out/mirror"
log=$home/.local/state/dublora/dublora.log
check "the log is in the user's state folder" grep -q "Completed\." "$log"
check "no log beside the installed programs" test ! -e /opt/dublora/dublora.log

# The user's own settings are read before the ones beside the programs: with English
# chosen, a start check's message is the English one.
mkdir -p "$home/.config/dublora"
printf '[Main]\nLanguage=english\n' >"$home/.config/dublora/config.ini"
chown -R 65534:65534 "$home/.config"
code=0
as_user dublora SYNC -s"$work/missing" -d"$work/out/none" -Fcsdhq >/dev/null 2>&1 || code=$?
check "a missing source ends with 3 (got $code)" test $code -eq 3
check "the user's config.ini chooses the language" grep -q "The source folder is not available" "$log"
check "the config.ini beside the programs is unchanged" cmp -s /opt/dublora/config.ini "$root/dist/config.ini"

check "man dublora shows the page" user_prints 'SYNOPSIS' man -P cat dublora
check "man DubloraShell shows the page" user_prints 'SYNOPSIS' man -P cat DubloraShell

# A task list with one task, run unattended by the shell. The file is the count, the
# 1024-byte records and the "overwrite the log" byte.
python3 - "$work/list.task" "$work/src" "$work/out/listed" <<'EOF'
import struct, sys
path, src, dst = sys.argv[1:4]
def field(text, width):
    b = text.encode()
    return bytes([len(b)]) + b + bytes(width - 1 - len(b))
rec = (field("Nightly", 251) + field(src, 251) + field(dst, 251) + field("*.*", 126) + field("", 126)
       + bytes(3) + struct.pack("<i", 1) + bytes([1, 1, 1, 1, 0, 0, 1, 0, 0]) + bytes(3))
assert len(rec) == 1024
open(path, "wb").write(struct.pack("<i", 1) + rec + bytes([0]))
EOF
chown 65534:65534 "$work/list.task"
code=0
as_user DubloraShell "$work/list.task" >"$work/shell.out" 2>&1 || code=$?
check "DubloraShell list.task as the user ends with 0 (got $code)" test $code -eq 0
check "the task's mirror equals the source" diff -r "$work/src" "$work/out/listed"
check "the task's outcome is in the user's log" grep -q "Task 1 (Nightly): completed" "$log"

# 5. Remove: nothing of the package stays.
apt-get remove -y -qq dublora >"$work/remove.log" 2>&1 || { cat "$work/remove.log"; exit 1; }
ours=0
check "apt-get remove took the package away" not_installed
for p in /usr/bin/dublora /usr/bin/DubloraShell /opt/dublora /usr/share/man/man1/dublora.1.gz \
  /usr/share/applications/dublora.desktop /usr/share/doc/dublora; do
  check "$p is gone" test ! -e "$p"
done

if [ $failures -ne 0 ]; then
  for f in run.out shell.out; do echo "--- $f"; cat "$work/$f"; done
  [ -f "$log" ] && { echo "--- user's log"; cat "$log"; }
  echo "$failures check(s) failed"
  exit 1
fi
echo "the package installs, works for an ordinary user and goes away again"
