#!/usr/bin/env bash
# The window's start and selection times over the corpus, through a Wine
# prefix made for the run whose ZEMAX holds the corpus catalogs as GlassCat
# and the corpus lens files as Samples.
#   bench/window.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${1:-$root/build}")"
corpus="$root/../shared/corpus"
[ -d "$corpus/agf" ] || { echo "window.sh: $corpus is not there" >&2; exit 0; }
bench="$build/bench/window_bench"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
zemax="$tmp/wine/drive_c/ZEMAX"
mkdir -p "$zemax" "$tmp/wine/dosdevices" "$tmp/data"
ln -s ../drive_c "$tmp/wine/dosdevices/c:"
printf 'MZ' > "$zemax/ZEMAX.EXE"
ln -s "$(realpath "$corpus/agf")" "$zemax/GlassCat"
ln -s "$(realpath "$corpus/zmx")" "$zemax/Samples"
printf 'WINE REGISTRY Version 2\n\n[Software\\\\Classes\\\\.zmx\\\\Shell\\\\Open\\\\Command] 1\n@="C:\\\\ZEMAX\\\\ZEMAX.EXE %%1"\n' > "$tmp/wine/system.reg"
export WINEPREFIX="$tmp/wine" XDG_DATA_HOME="$tmp/data" XDG_RUNTIME_DIR="$tmp"
cd "$tmp"
# The first start fits and writes the coefficient file; the timed ones read it.
rm -f "$build/bench/window_bench.MMK"
"$bench" start > /dev/null
for i in 1 2 3 4 5; do
  t0=$(date +%s%N)
  line=$("$bench" start)
  t1=$(date +%s%N)
  echo "run $i: $line; whole process $(( (t1 - t0) / 1000000 )) ms"
done
"$bench" select
