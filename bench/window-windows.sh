#!/usr/bin/env bash
# The Windows window's start and selection under Wine beside the Qt
# window's (bench/window.sh), over the same corpus: every corpus catalog as
# ZEMAX's GlassCat, the corpus lens files as its Samples, .zmx registered to
# it. Each start is timed five times in turns, in the process (main to the
# first paint) and whole (from the command to its end, Wine's start included
# for the Windows one), both windows shown on one Xvfb; then a click on the
# largest lens file that gives a system, to its profile painted, 50 times;
# the medians and their ratios (Windows over Qt).
#   bench/window-windows.sh [BUILD_DIR] [WINDOWS_BUILD_DIR]
set -euo pipefail
if [ -z "${ZMX_UNDER_XVFB:-}" ]; then
  ZMX_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
# After the exec, so that its folder belongs to the run under Xvfb.
. "$(dirname "$0")/common.sh" window-windows.sh "${1:-}"
winbuild="$(realpath -m "${2:-$root/build-win}")"
qt="$build/bench/window_bench"
win="$winbuild/bench/window_bench_win32.exe"
for p in "$qt" "$win"; do [ -f "$p" ] || { echo "window-windows.sh: $p is not built" >&2; exit 1; }; done
wine=(wine)
if setarch x86_64 -R true 2>/dev/null; then wine=(setarch x86_64 -R wine); fi
trap 'WINEPREFIX="$tmp/win" wineserver -k 2>/dev/null || true; rm -rf "$tmp"' EXIT

# The Qt window's prefix: registry files written by hand, as bench/window.sh has it.
fake_zemax_prefix "$tmp/qt"
mkdir -p "$tmp/data"
# The Windows window's: a real prefix, its registry written by Wine.
export WINEDEBUG=-all
WINEPREFIX="$tmp/win" "${wine[@]}" cmd /c exit > /dev/null 2>&1 || true
zemaxw="$tmp/win/drive_c/ZEMAX"
mkdir -p "$zemaxw"
printf 'MZ' > "$zemaxw/ZEMAX.EXE"
ln -s "$(realpath "$corpus/agf")" "$zemaxw/GlassCat"
ln -s "$(realpath "$corpus/zmx")" "$zemaxw/Samples"
WINEPREFIX="$tmp/win" "${wine[@]}" reg add 'HKCU\Software\Classes\.zmx\Shell\Open\Command' /ve /d 'C:\ZEMAX\ZEMAX.EXE %1' /f > /dev/null 2>&1
# One Wine server for the runs, as a desktop session has: the one that made
# the prefix ends first.
WINEPREFIX="$tmp/win" wineserver -w
WINEPREFIX="$tmp/win" wineserver -p

# Both windows on the same X server (Xvfb): Qt's on xcb, not offscreen.
runqt() { (cd "$tmp" && WINEPREFIX="$tmp/qt" XDG_DATA_HOME="$tmp/data" XDG_RUNTIME_DIR="$tmp" QT_QPA_PLATFORM=xcb "$qt" "$@"); }
runwin() { (cd "$tmp" && WINEPREFIX="$tmp/win" "${wine[@]}" "$win" "$@" | tr -d '\r'); }
# The first starts fit and write the coefficient files; the timed ones read them.
rm -f "$build/bench/window_bench.MMK" "$winbuild/bench/window_bench_win32.MMK"
runqt start > /dev/null
runwin start > /dev/null

since() { ms "$1" "$(date +%s%N)"; }
: > "$tmp/qt.in"; : > "$tmp/qt.whole"; : > "$tmp/win.in"; : > "$tmp/win.whole"
for i in 1 2 3 4 5; do
  t=$(date +%s%N); line=$(runqt start); echo "$(since "$t")" >> "$tmp/qt.whole"
  echo "$line" | sed -n 's/^first paint \([0-9.]*\) ms.*/\1/p' >> "$tmp/qt.in"
  echo "qt      run $i: $line"
  t=$(date +%s%N); line=$(runwin start); echo "$(since "$t")" >> "$tmp/win.whole"
  echo "$line" | sed -n 's/^first paint \([0-9.]*\) ms.*/\1/p' >> "$tmp/win.in"
  echo "windows run $i: $line"
done
qs=$(runqt select); ws=$(runwin select)
echo "qt      $qs"
echo "windows $ws"
qin=$(median $(cat "$tmp/qt.in")); win_in=$(median $(cat "$tmp/win.in"))
qwh=$(median $(cat "$tmp/qt.whole")); wwh=$(median $(cat "$tmp/win.whole"))
qsel=$(echo "$qs" | sed -n 's/.*painted: median \([0-9.]*\) ms.*/\1/p'); wsel=$(echo "$ws" | sed -n 's/.*painted: median \([0-9.]*\) ms.*/\1/p')
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
echo "start, main to first paint: qt $qin ms, windows $win_in ms, ratio $(ratio "$win_in" "$qin")"
echo "start, whole process:       qt $qwh ms, windows $wwh ms, ratio $(ratio "$wwh" "$qwh")"
echo "selection to its profile:   qt $qsel ms, windows $wsel ms, ratio $(ratio "$wsel" "$qsel")"
