#!/usr/bin/env bash
# Builds the Debian package from a build folder and checks what it holds:
# its files, its control fields, the desktop entry, the MIME types and the
# manual pages. Exits 77 (skipped) without cpack or dpkg-deb.
#   check-package.sh BUILD_DIR SOURCE_DIR VERSION
set -uo pipefail
build="$1" src="$2" version="$3"
# The package tools come with scripts/install-deps --all; without them the
# package is not built here.
for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate xmllint man groff; do
  command -v "$tool" >/dev/null || { echo "$tool missing (scripts/install-deps --all installs it): skipped"; exit 77; }
done
[ -f /usr/share/bash-completion/bash_completion ] ||
  { echo "bash-completion missing (scripts/install-deps --all installs it): skipped"; exit 77; }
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
         ./usr/share/bash-completion/completions/zmxconv \
         ./usr/share/doc/zmx2vestra/copyright ./usr/share/doc/zmx2vestra/changelog.gz; do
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
# A maintainer whose mail host is a domain, as in the changelog's trailer.
maintainer="$(field Maintainer)"
[[ "$maintainer" =~ ^[^\<]+\ \<[^@\>]+@[^@\>]+\.[^@\>]+\>$ ]] || bad "Maintainer is '$maintainer'"
[[ "$maintainer" == *localhost* ]] && bad "Maintainer at localhost: $maintainer"
description="$(field Description)"
[[ "$description" == "convert ZEMAX lens designs into VESTRA models"* ]] || bad "short description: $description"
[ "$(printf '%s\n' "$description" | wc -l)" -ge 5 ] || bad "no long description"
[[ "$(printf '%s\n' "$description" | sed -n 2p)" == " zmx2vestra reads"* ]] || bad "long description: $description"

dpkg-deb -x "$deb" "$tmp/root"
doc="$tmp/root/usr/share/doc/zmx2vestra"
changelog="$(zcat "$doc/changelog.gz")"
[ "$(printf '%s\n' "$changelog" | head -n1)" = "zmx2vestra ($version) unstable; urgency=medium" ] ||
  bad "changelog begins: $(printf '%s\n' "$changelog" | head -n1)"
[[ "$changelog" == *" -- $maintainer  "* ]] || bad "the changelog's trailer does not name $maintainer"
# The copyright names the licence of each library compiled into the programs.
for part in "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
            "Files: CLI11/*" "License: BSD-3-clause" "Files: nlohmann/*" "License: Expat" \
            "Files: stb/stb_image_write.h" "License: public-domain or Expat"; do
  grep -qxF -- "$part" "$doc/copyright" || bad "copyright lacks '$part'"
done
# Hardened: every symbol bound at start, and the C library's checked calls.
if command -v readelf >/dev/null; then
  for exe in zmxconv zmx2vestra; do
    [[ "$(readelf -W -d "$tmp/root/usr/bin/$exe")" =~ FLAGS.*(BIND_NOW|\ NOW) ]] || bad "$exe is not bound at start (-z now)"
    [[ "$(readelf -W -l "$tmp/root/usr/bin/$exe")" == *GNU_RELRO* ]] || bad "$exe has no RELRO"
  done
  # A checked call of the C library (__snprintf_chk), not the stack protector's.
  readelf -W --dyn-syms "$tmp/root/usr/bin/zmxconv" > "$tmp/syms"
  [[ "$(grep -v __stack_chk_fail "$tmp/syms")" == *_chk@* ]] || bad "zmxconv calls no checked function (_FORTIFY_SOURCE)"
fi
# Archives open in the window as lens files do.
grep -q '<glob pattern="\*.zar"/>' "$tmp/root/usr/share/mime/packages/zmx2vestra.xml" || bad "no MIME type for *.zar"
grep -qx 'MimeType=.*application/x-zemax-zar;.*' "$tmp/root/usr/share/applications/zmx2vestra.desktop" ||
  bad "the desktop entry does not open archives"
if command -v desktop-file-validate >/dev/null; then
  out="$(desktop-file-validate "$tmp/root/usr/share/applications/zmx2vestra.desktop" 2>&1)" || bad "desktop entry: $out"
  [ -z "$out" ] || bad "desktop entry: $out"
else
  bad "desktop-file-validate missing"
fi
if command -v xmllint >/dev/null; then
  xmllint --noout "$tmp/root/usr/share/mime/packages/zmx2vestra.xml" || bad "MIME XML not well formed"
  xmllint --noout "$tmp/root/usr/share/icons/hicolor/scalable/apps/zmx2vestra.svg" || bad "icon not well formed"
else
  bad "xmllint missing"
fi
for page in zmxconv zmx2vestra; do
  gz="$tmp/root/usr/share/man/man1/$page.1.gz"
  warnings="$(zcat "$gz" | groff -k -ww -b -z -man -Tutf8 2>&1)"  # -k: the page's UTF-8
  [ -z "$warnings" ] || bad "$page(1): $warnings"
  text="$(MANWIDTH=80 LC_ALL=C.UTF-8 man -l "$gz" 2>"$tmp/man.err")"  # the Russian words of zmx2vestra(1) need UTF-8
  [ -s "$tmp/man.err" ] && bad "$page(1): $(cat "$tmp/man.err")"
  [[ "$text" == *"$version"* ]] || bad "$page(1) does not give the version"
done
text="$(MANWIDTH=80 LC_ALL=C.UTF-8 man -l "$tmp/root/usr/share/man/man1/zmxconv.1.gz" 2>/dev/null)"
for part in COMMANDS OPTIONS "EXIT STATUS" FILES EXAMPLES convert --glass-dir; do
  [[ "$text" == *"$part"* ]] || bad "zmxconv(1) lacks $part"
done
text="$(MANWIDTH=200 LC_ALL=C.UTF-8 man -l "$tmp/root/usr/share/man/man1/zmx2vestra.1.gz" 2>/dev/null)"
for part in /RECALC_COEFFICIENTS /IGNORE_NO_MATHERIAL /IGNORE_NO_MATERIAL /ALLOW_NO_SEQUENCE /WAVE= /L: \
            /ASPHERE_TOLERANCE= "THE WINDOW" MESSAGES "Для VESTRA" "Открыть" "все" "Закрыть" \
            "Модель успешно сохранена" "Ошибка раскрытия"; do
  [[ "$text" == *"$part"* ]] || bad "zmx2vestra(1) lacks $part"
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
  bad "bash-completion missing"
fi
# lintian, where it is installed (it is no dependency of the build):
# no error and no warning.
if command -v lintian >/dev/null; then
  lintian --fail-on error,warning "$deb" > "$tmp/lintian.log" 2>&1 || bad "lintian: $(grep -E '^[EW]:' "$tmp/lintian.log")"
else
  echo "lintian missing: not run"
fi
# The programs run from the package's tree.
"$tmp/root/usr/bin/zmxconv" --version >/dev/null || bad "zmxconv from the package does not run"
exit $fail
