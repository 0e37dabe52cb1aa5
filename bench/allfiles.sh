#!/usr/bin/env bash
# The window's all-files run ("все") beside the command line's serial run
# over the same folder: every corpus lens file copied COPIES times (default
# 10) into one folder, five runs of each in turns. Prints the medians and
# their ratio (window / command line), which should stay below 2.
#   bench/allfiles.sh [BUILD_DIR] [COPIES]
set -euo pipefail
. "$(dirname "$0")/common.sh" allfiles.sh "${1:-}"
copies="${2:-10}"
z="$build/app/cli/zmxconv" w="$build/bench/allfiles_bench"
copy_corpus "$copies" flat
cli=() win=()
for i in 1 2 3 4 5; do
  rm -rf "$tmp/o1" "$tmp/o2" && mkdir "$tmp/o1" "$tmp/o2"
  t0=$(date +%s%N); "$z" convert -q -j 1 --mmk "$tmp/m.MMK" -g "$corpus/agf" -o "$tmp/o1" "$tmp/src" > /dev/null 2>&1 || true
  t1=$(date +%s%N)
  cli+=("$(ms "$t0" "$t1")")
  t0=$(date +%s%N); line=$("$w" "$corpus/agf" "$tmp/m.MMK" "$tmp/src" "$tmp/o2"); t1=$(date +%s%N)
  win+=("$(ms "$t0" "$t1")")
  echo "run $i: zmxconv -j 1 ${cli[-1]} ms; window ${win[-1]} ms ($line)"
done
c=$(median "${cli[@]}") v=$(median "${win[@]}")
echo "$(ls "$tmp/src" | wc -l) lens files; medians: zmxconv -j 1 $c ms, window $v ms;" \
  "ratio window / command line $(awk -v c="$c" -v v="$v" 'BEGIN { printf "%.2f", v / c }')"
