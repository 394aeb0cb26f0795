#!/bin/sh
# Checks the desktop integration files: the desktop entries, the AppStream file, the MIME
# type file and the manual pages, and that the manual page of the engine lists every
# switch and flag letter of the engine's usage text.
#
# Usage: packaging/check.sh <dist folder>     the files of packaging/, against the built
#                                             dublora program in <dist folder>
#        packaging/check.sh --installed <root>
#                                             the files as a package installs them under
#                                             <root> (an unpacked package, or /), against
#                                             <root>/opt/dublora/dublora; also that each
#                                             entry's icon is there in every size
# Needs: desktop-file-validate (desktop-file-utils), appstreamcli (appstream), xmllint
# (libxml2-utils), man (man-db, groff-base). Ends with 0 when every check passes, 1 otherwise.
set -u

here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" = "--installed" ]; then
  root=${2:-}
  dist=$root/opt/dublora
  share=$root/usr/share
  desktop_dir=$share/applications
  metainfo=$share/metainfo/org.example.dublora.metainfo.xml
  mime=$share/mime/packages/dublora-task.xml
  man_pages="$share/man/man1/dublora.1.gz $share/man/man1/DubloraShell.1.gz"
  icons=$share/icons/hicolor
else
  dist=${1:-}
  desktop_dir=$here
  metainfo=$here/org.example.dublora.metainfo.xml
  mime=$here/dublora-task.xml
  man_pages="$here/man/dublora.1 $here/man/DubloraShell.1"
  icons=
fi
if [ -z "$dist" ] || [ ! -x "$dist/dublora" ]; then
  echo "usage: $0 <dist folder holding the dublora program> | --installed <root holding opt/dublora>" >&2
  exit 2
fi

failures=0
pass() { echo "ok:   $1"; }
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }

need() {
  if ! command -v "$1" >/dev/null 2>&1; then
    fail "$1 is missing (Debian package $2)"
    return 1
  fi
}

# 1. Desktop entries.
if need desktop-file-validate desktop-file-utils; then
  for f in dublora.desktop DubloraShell.desktop; do
    out=$(desktop-file-validate "$desktop_dir/$f" 2>&1)
    if [ $? -eq 0 ] && [ -z "$out" ]; then pass "desktop-file-validate $f"
    else echo "$out"; fail "desktop-file-validate $f"; fi
  done
fi

# 1a. Installed: the icon each entry names, in every size the package ships.
if [ -n "$icons" ]; then
  for f in dublora.desktop DubloraShell.desktop; do
    icon=$(sed -n 's/^Icon=//p' "$desktop_dir/$f")
    for p in "48x48/apps/$icon.png" "256x256/apps/$icon.png" "scalable/apps/$icon.svg"; do
      if [ -s "$icons/$p" ]; then pass "icon $p"; else fail "icon $p of $f is missing"; fi
    done
  done
fi

# 2. AppStream metadata: no errors (warnings are printed but allowed).
if need appstreamcli appstream; then
  if out=$(appstreamcli validate --no-net "$metainfo" 2>&1); then pass "appstreamcli validate $metainfo"
  else echo "$out"; fail "appstreamcli validate $metainfo"; fi
fi

# 3. MIME type file: well-formed XML.
if need xmllint libxml2-utils; then
  if out=$(xmllint --noout "$mime" 2>&1); then pass "xmllint $mime"
  else echo "$out"; fail "xmllint $mime"; fi
fi

# 4. Manual pages: formatted without a warning.
if need man man-db; then
  for f in $man_pages; do
    out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$f" 2>&1 >/dev/null)
    if [ $? -eq 0 ] && [ -z "$out" ]; then pass "man --warnings $f"
    else echo "$out"; fail "man --warnings $f"; fi
  done
fi

# 5. The switch and flag letters of the usage text against the manual page of the engine.
# The rule: the usage text names a switch as "-L<value>" and a flag as a line " L - meaning" below
# "<flags>:". In man/dublora.1 a switch is an option whose tag line is ".BI \-L value" (upper-case
# letter), and a flag is an option in the "Flag letters" subsection whose tag line is ".B l"
# (lower-case letter). Both directions are checked, so neither list can drift from the other.
usage=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$dist/dublora" '/?' 2>/dev/null | tr -d '\r')
if [ -z "$usage" ]; then
  fail "$dist/dublora '/?' printed no usage text"
else
  set -- $man_pages
  man1=$(mktemp)
  case $1 in *.gz) gzip -dc "$1" ;; *) cat "$1" ;; esac >"$man1"
  usage_switches=$(printf '%s\n' "$usage" | grep -o -- '-[A-Za-z]<' | cut -c2 | tr 'a-z' 'A-Z' | sort -u | tr -d '\n')
  usage_flags=$(printf '%s\n' "$usage" | sed -n '/^<flags>:/,/^[^ ]/p' | sed -n 's/^ \([A-Za-z]\) - .*/\1/p' \
    | tr 'A-Z' 'a-z' | sort -u | tr -d '\n')
  man_switches=$(sed -n 's/^\.BI \\-\([A-Z]\) .*/\1/p' "$man1" | sort -u | tr -d '\n')
  man_flags=$(sed -n '/^\.SS Flag letters/,/^\.S[HS] /p' "$man1" | sed -n 's/^\.B \([a-z]\)$/\1/p' | sort -u | tr -d '\n')
  if [ -z "$usage_switches" ] || [ -z "$usage_flags" ]; then
    fail "no switch or flag letters found in the usage text"
  else
    if [ "$usage_switches" = "$man_switches" ]; then pass "switches of the usage text in dublora.1: $usage_switches"
    else fail "switches: usage text has '$usage_switches', dublora.1 lists '$man_switches'"; fi
    if [ "$usage_flags" = "$man_flags" ]; then pass "flag letters of the usage text in dublora.1: $usage_flags"
    else fail "flag letters: usage text has '$usage_flags', dublora.1 lists '$man_flags'"; fi
  fi
  rm -f "$man1"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all packaging checks passed"
