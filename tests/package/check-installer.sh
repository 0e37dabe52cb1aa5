#!/usr/bin/env bash
# The Windows installer, tried as a new Windows user would: made by
# "cpack -G NSIS" from the Windows build, installed silently (/S) into a
# fresh Wine prefix where ZEMAX already owns .zmx files, its files, Start-menu
# shortcut, "Open with" entries and uninstall key checked, .zmx still opening
# with ZEMAX, the installed window started (a picture of the screen taken),
# then uninstalled silently, leaving no file or key of ours.
#   tests/package/check-installer.sh WINDOWS_BUILD_DIR [PICTURE.png]
# Needs an X display (scripts/windows runs it under Xvfb), Wine and makensis.
set -euo pipefail
build="$(realpath "$1")"
picture="${2:-}"
root="$(cd "$(dirname "$0")/../.." && pwd)"
fail() { echo "check-installer: $*" >&2; exit 1; }
for tool in makensis wine; do
  command -v "$tool" >/dev/null || fail "$tool is missing; run scripts/install-deps --all"
done
[ -n "${DISPLAY:-}" ] || fail "no X display (run it under xvfb-run)"
wine=(wine)
if setarch x86_64 -R true 2>/dev/null; then wine=(setarch x86_64 -R wine); fi

version="$(sed -n 's/^project(zmx2vestra VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
(cd "$build" && cpack -G NSIS > cpack-nsis.log 2>&1) || { cat "$build/cpack-nsis.log" >&2; fail "cpack -G NSIS failed"; }
installer="$build/zmx2vestra-$version-win64.exe"
[ -s "$installer" ] || fail "cpack made no $installer"
# A 64-bit installer: Debian's Wine runs no 32-bit program.
format="$(x86_64-w64-mingw32-objdump -f "$installer")"
grep -q 'pei-x86-64' <<< "$format" || fail "the installer is not a 64-bit program"

tmp="$(mktemp -d)"
export WINEPREFIX="$tmp/wine" WINEDEBUG=-all
trap 'wineserver -k 2>/dev/null || true; rm -rf "$tmp"' EXIT
mkdir -p "$WINEPREFIX"
"${wine[@]}" cmd /c exit > /dev/null 2>&1 || true
reg() { "${wine[@]}" reg "$@" > "$tmp/reg.out" 2>&1; }
has_key() { reg query "$1"; }
has_value() { reg query "$1" /v "$2"; }
winvar() { "${wine[@]}" cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'; }

# ZEMAX, installed before us: its program, its catalogs, .zmx its own.
zemax="$WINEPREFIX/drive_c/Program Files/ZEMAX"
mkdir -p "$zemax"
printf 'MZ' > "$zemax/ZEMAX.EXE"
ln -s "$root/samples" "$zemax/Samples"
ln -s "$root/samples/glass" "$zemax/GlassCat"
reg add 'HKCU\Software\Classes\.zmx' /ve /d Zemax.Document /f
reg add 'HKCU\Software\Classes\Zemax.Document\Shell\Open\Command' /ve /d '"C:\Program Files\ZEMAX\ZEMAX.EXE" "%1"' /f
zmx_default() { reg query 'HKCU\Software\Classes\.zmx' /ve && grep -q 'Zemax.Document' "$tmp/reg.out"; }
zmx_default || fail "the fake ZEMAX association was not made"

local_app="$(winepath -u "$(winvar LOCALAPPDATA)")"
app_data="$(winepath -u "$(winvar APPDATA)")"
inst="$local_app/Programs/zmx2vestra"
shortcut="$app_data/Microsoft/Windows/Start Menu/Programs/zmx2vestra.lnk"

# --- install ------------------------------------------------------------------
"${wine[@]}" "$installer" /S
wineserver -w
for f in zmx2vestra.exe zmxconv.exe Uninstall.exe copyright.txt; do
  [ -f "$inst/$f" ] || fail "no $f in $inst"
done
[ -f "$shortcut" ] || fail "no Start-menu shortcut at $shortcut"
for ext in .zmx .zmf .zar; do
  has_value "HKCU\\Software\\Classes\\$ext\\OpenWithProgids" zmx2vestra.LensFile || fail "no Open with entry for $ext"
  has_value 'HKCU\Software\Classes\Applications\zmx2vestra.exe\SupportedTypes' "$ext" || fail "$ext is not among the supported types"
done
reg query 'HKCU\Software\Classes\Applications\zmx2vestra.exe\shell\open\command' /ve
grep -q 'zmx2vestra.exe" "%1"' "$tmp/reg.out" || fail "no open command for zmx2vestra.exe: $(cat "$tmp/reg.out")"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\zmx2vestra'
for v in DisplayName DisplayVersion UninstallString QuietUninstallString InstallLocation; do
  has_value "$key" "$v" || fail "the uninstall key has no $v"
done
reg query "$key" /v DisplayVersion
grep -q "$version" "$tmp/reg.out" || fail "the uninstall key's version is not $version"
# Installed for this user alone: nothing machine-wide.
! has_key 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\zmx2vestra' || fail "installed for all users"
# .zmx still opens with ZEMAX.
zmx_default || fail "the installer changed the default program of .zmx: $(cat "$tmp/reg.out")"
echo "check-installer: installed silently into $(winvar LOCALAPPDATA)\\Programs\\zmx2vestra; .zmx still opens with ZEMAX"

# --- the installed window ------------------------------------------------------
(cd "$tmp" && "${wine[@]}" "$inst/zmx2vestra.exe" > "$tmp/window.out" 2>&1) &
window=$!
started=false
for _ in $(seq 1 60); do
  sleep 0.5
  # Started: it found ZEMAX's catalogs and wrote the coefficient file into
  # the user's data folder, not into its own folder.
  if [ -f "$app_data/zmx2vestra/zmx2vestra.MMK" ]; then started=true; break; fi
done
sleep 1
kill -0 "$window" 2>/dev/null || fail "the installed window ended at once: $(cat "$tmp/window.out")"
$started || fail "the installed window wrote no coefficient file into $app_data/zmx2vestra"
[ ! -e "$inst/zmx2vestra.MMK" ] || fail "the installed window wrote its coefficient file into its own folder"
if [ -n "$picture" ] && command -v import >/dev/null; then
  import -window root "$picture"
  echo "check-installer: the installed window on the screen: $picture"
fi
"${wine[@]}" taskkill /IM zmx2vestra.exe > /dev/null 2>&1 || true
wait "$window" 2>/dev/null || true
wineserver -w

# --- uninstall -----------------------------------------------------------------
"${wine[@]}" "$inst/Uninstall.exe" /S
wineserver -w
[ ! -e "$inst" ] || fail "left behind: $(find "$inst" | head)"
[ ! -e "$shortcut" ] || fail "the Start-menu shortcut is left"
[ ! -e "$app_data/zmx2vestra" ] || fail "left in the data folder: $(ls "$app_data/zmx2vestra")"
for k in 'HKCU\Software\Classes\zmx2vestra.LensFile' 'HKCU\Software\Classes\Applications\zmx2vestra.exe' \
         "$key" 'HKCU\Software\zmx2vestra' 'HKCU\Software\Classes\.zmf' 'HKCU\Software\Classes\.zar' \
         'HKCU\Software\Classes\.zmx\OpenWithProgids'; do
  ! has_key "$k" || fail "the key $k is left"
done
zmx_default || fail "the uninstaller changed the default program of .zmx"
has_key 'HKCU\Software\Classes\Zemax.Document\Shell\Open\Command' || fail "the uninstaller removed ZEMAX's own key"
[ -f "$zemax/ZEMAX.EXE" ] || fail "the uninstaller removed ZEMAX"
echo "check-installer: uninstalled silently, nothing of ours left; .zmx still opens with ZEMAX"
