#!/usr/bin/env bash
# The window's start and selection times over the corpus, through a Wine
# prefix made for the run whose ZEMAX holds the corpus catalogs as GlassCat
# and the corpus lens files as Samples.
#   bench/window.sh [BUILD_DIR]
set -euo pipefail
. "$(dirname "$0")/common.sh" window.sh "${1:-}"
bench="$build/bench/window_bench"
fake_zemax_prefix "$tmp/wine"
mkdir -p "$tmp/data"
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
