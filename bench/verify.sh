#!/usr/bin/env bash
# What proving every model costs a batch: zmxconv convert over the corpus
# lens files copied COPIES times (default 9: 522 files), beside the same
# run with --verify (each model read back and traced against its design),
# five times each in turns, in parallel and with -j 1. Prints the medians
# and their ratio (verifying / converting).
#   bench/verify.sh [BUILD_DIR] [COPIES]
set -euo pipefail
. "$(dirname "$0")/common.sh" verify.sh "${1:-}"
copies="${2:-9}"
z="$build/app/cli/zmxconv"
copy_corpus "$copies"
files=$(find "$tmp/src" -type f | wc -l)
# The aspheres are written as their conics, so that they are proven too.
run() { rm -rf "$tmp/out"; "$z" convert -q -r --mkdir --asphere-tolerance 0.01 --mmk "$tmp/m.MMK" -g "$corpus/agf" \
          -o "$tmp/out" "$@" "$tmp/src" > /dev/null 2>&1 || true; }
run  # the page cache warm
plain=() proven=() plain1=() proven1=()
for i in 1 2 3 4 5; do
  t0=$(date +%s%N); run; t1=$(date +%s%N); plain+=("$(ms "$t0" "$t1")")
  t0=$(date +%s%N); run --verify; t1=$(date +%s%N); proven+=("$(ms "$t0" "$t1")")
  t0=$(date +%s%N); run -j 1; t1=$(date +%s%N); plain1+=("$(ms "$t0" "$t1")")
  t0=$(date +%s%N); run -j 1 --verify; t1=$(date +%s%N); proven1+=("$(ms "$t0" "$t1")")
  echo "run $i: convert ${plain[-1]} ms, --verify ${proven[-1]} ms; -j 1: ${plain1[-1]} ms, --verify ${proven1[-1]} ms"
done
models=$(find "$tmp/out" -type f | wc -l)
p=$(median "${plain[@]}") v=$(median "${proven[@]}") p1=$(median "${plain1[@]}") v1=$(median "${proven1[@]}")
echo "$files lens files ($copies copies), $models models, $(nproc) processors"
echo "medians: convert $p ms, --verify $v ms; -j 1: convert $p1 ms, --verify $v1 ms"
echo "ratio --verify / convert: $(awk -v a="$v" -v b="$p" 'BEGIN { printf "%.2f", a / b }')" \
  "(-j 1: $(awk -v a="$v1" -v b="$p1" 'BEGIN { printf "%.2f", a / b }'))"
