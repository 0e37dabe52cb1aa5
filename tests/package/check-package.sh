#!/usr/bin/env bash
# Builds the Debian package from a build folder and checks what it holds:
# its files, its control fields, the desktop entry, the MIME types and the
# manual pages. Exits 77 (skipped) without cpack or dpkg-deb.
#   check-package.sh BUILD_DIR SOURCE_DIR VERSION
set -uo pipefail
build="$1" src="$2" version="$3"
command -v cpack >/dev/null && command -v dpkg-deb >/dev/null || { echo "cpack or dpkg-deb missing: skipped"; exit 77; }
fail=0
bad() { echo "FAIL: $*"; fail=1; }

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
if ! cpack -G DEB -B "$tmp" --config "$build/CPackConfig.cmake" > "$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log"
  bad "cpack failed"
  exit 1
fi
deb="$(ls "$tmp"/zmx2vestra_*.deb 2>/dev/null | head -n1)"
[ -n "$deb" ] || { bad "no zmx2vestra_*.deb made"; exit 1; }
echo "package: $(basename "$deb")"

dpkg-deb -c "$deb" | awk '{print $6}' > "$tmp/files"
for f in ./usr/bin/zmxconv ./usr/bin/zmx2vestra ./usr/share/applications/zmx2vestra.desktop \
         ./usr/share/icons/hicolor/scalable/apps/zmx2vestra.svg ./usr/share/mime/packages/zmx2vestra.xml \
         ./usr/share/man/man1/zmxconv.1.gz ./usr/share/man/man1/zmx2vestra.1.gz \
         ./usr/share/bash-completion/completions/zmxconv; do
  grep -qx -- "$f" "$tmp/files" || bad "the package lacks $f"
done
# Nothing of the build's own: no tests, benchmarks or helpers.
grep -E '_tests|_bench|screenshot|/include/|\.a$' "$tmp/files" && bad "the package holds build files"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = zmx2vestra ] || bad "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || bad "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || bad "Architecture is '$(field Architecture)'"
depends="$(field Depends)"
for lib in libc6 libstdc++6 libqt6widgets6; do
  [[ "$depends" == *"$lib"* ]] || bad "Depends lacks $lib: $depends"
done
description="$(field Description)"
[[ "$description" == "convert ZEMAX lens designs into VESTRA models"* ]] || bad "short description: $description"
[ "$(printf '%s\n' "$description" | wc -l)" -ge 5 ] || bad "no long description"
[[ "$(printf '%s\n' "$description" | sed -n 2p)" == " zmx2vestra reads"* ]] || bad "long description: $description"

dpkg-deb -x "$deb" "$tmp/root"
if command -v desktop-file-validate >/dev/null; then
  out="$(desktop-file-validate "$tmp/root/usr/share/applications/zmx2vestra.desktop" 2>&1)" || bad "desktop entry: $out"
  [ -z "$out" ] || bad "desktop entry: $out"
else
  bad "desktop-file-validate missing (scripts/install-deps installs it)"
fi
if command -v xmllint >/dev/null; then
  xmllint --noout "$tmp/root/usr/share/mime/packages/zmx2vestra.xml" || bad "MIME XML not well formed"
  xmllint --noout "$tmp/root/usr/share/icons/hicolor/scalable/apps/zmx2vestra.svg" || bad "icon not well formed"
else
  bad "xmllint missing (scripts/install-deps installs it)"
fi
for page in zmxconv zmx2vestra; do
  gz="$tmp/root/usr/share/man/man1/$page.1.gz"
  warnings="$(zcat "$gz" | groff -ww -b -z -man -Tutf8 2>&1)"
  [ -z "$warnings" ] || bad "$page(1): $warnings"
  text="$(MANWIDTH=80 man -l "$gz" 2>"$tmp/man.err")"
  [ -s "$tmp/man.err" ] && bad "$page(1): $(cat "$tmp/man.err")"
  [[ "$text" == *"$version"* ]] || bad "$page(1) does not give the version"
done
text="$(MANWIDTH=80 man -l "$tmp/root/usr/share/man/man1/zmxconv.1.gz" 2>/dev/null)"
for part in COMMANDS OPTIONS "EXIT STATUS" FILES EXAMPLES convert --glass-dir; do
  [[ "$text" == *"$part"* ]] || bad "zmxconv(1) lacks $part"
done
# Completion: subcommands, options, lens files for inputs, folders for -g.
if [ -f /usr/share/bash-completion/bash_completion ]; then
  mkdir -p "$tmp/work/glass" && touch "$tmp/work/Lens.zmx" "$tmp/work/notes.txt"
  got="$(cd "$tmp/work" && bash -c '
    source /usr/share/bash-completion/bash_completion; source "$1"
    t() { COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}; COMPREPLY=()
          _zmxconv; echo "${COMPREPLY[*]}"; }
    t zmxconv con; t zmxconv convert --fo; t zmxconv info ""; t zmxconv convert -g ""' _ \
    "$tmp/root/usr/share/bash-completion/completions/zmxconv")"
  [ "$got" = $'convert\n--format\nLens.zmx glass\nglass' ] || bad "completion gave: $got"
else
  bad "bash-completion missing (scripts/install-deps installs it)"
fi
# The programs run from the package's tree.
"$tmp/root/usr/bin/zmxconv" --version >/dev/null || bad "zmxconv from the package does not run"
exit $fail
