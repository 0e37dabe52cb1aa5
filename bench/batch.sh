#!/usr/bin/env bash
# A batch at the speed of the disk: zmxconv convert over every corpus lens
# file copied COPIES times (default 20), beside cp -r of the same files and
# one sync of the copies, five times each in turns. Prints the medians and
# their ratio (copying / converting: 1.0 or more means that converting takes
# no longer than copying), the serial run's median beside them, and the peak
# memory of the largest process of a run (the parent or one worker: the
# workers share the pages of the catalogs they were forked with).
#   bench/batch.sh [BUILD_DIR] [COPIES]
set -euo pipefail
. "$(dirname "$0")/common.sh" batch.sh "${1:-}"
copies="${2:-20}"
z="$build/app/cli/zmxconv"
copy_corpus "$copies"
files=$(find "$tmp/src" -type f | wc -l)
run() { "$z" convert -q -r --mkdir --mmk "$tmp/m.MMK" -g "$corpus/agf" -o "$tmp/out" "$@" "$tmp/src" > /dev/null 2>&1 || true; }
run  # the coefficient file fitted once over these catalogs; the page cache warm
copy=() conv=() serial=() peak=0
for i in 1 2 3 4 5; do
  rm -rf "$tmp/dst" "$tmp/out"
  sync
  t0=$(date +%s%N); cp -r "$tmp/src" "$tmp/dst" && sync -f "$tmp/dst"; t1=$(date +%s%N)
  copy+=("$(ms "$t0" "$t1")")
  rm -rf "$tmp/out"
  sync
  t0=$(date +%s%N); /usr/bin/time -f %M -o "$tmp/rss" "$z" convert -q -r --mkdir --mmk "$tmp/m.MMK" -g "$corpus/agf" \
    -o "$tmp/out" "$tmp/src" > /dev/null 2>&1 || true; t1=$(date +%s%N)
  conv+=("$(ms "$t0" "$t1")")
  rss=$(tail -1 "$tmp/rss"); (( rss > peak )) && peak=$rss
  rm -rf "$tmp/out"
  sync
  t0=$(date +%s%N); run -j 1; t1=$(date +%s%N)
  serial+=("$(ms "$t0" "$t1")")
  echo "run $i: cp -r + sync ${copy[-1]} ms; convert ${conv[-1]} ms; convert -j 1 ${serial[-1]} ms"
done
models=$(find "$tmp/out" -type f | wc -l)
c=$(median "${copy[@]}") v=$(median "${conv[@]}") s=$(median "${serial[@]}")
echo "$files lens files ($copies copies), $models models, $(nproc) processors"
echo "medians: cp -r + sync $c ms; convert $v ms; convert -j 1 $s ms"
echo "ratio copy / convert: $(awk -v c="$c" -v v="$v" 'BEGIN { printf "%.2f", c / v }')" \
  "(-j 1: $(awk -v c="$c" -v s="$s" 'BEGIN { printf "%.2f", c / s }'))"
echo "peak memory of one process of the run: $(( peak / 1024 )) MiB"
